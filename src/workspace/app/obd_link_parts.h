#pragma once
// The window's side of the "ELM327" profile: "Leer códigos" of the DIAGNÓSTICO tab asks the live
// link for a diagnosis, the link polls only the channels that are shown or logged, and the
// adapter's identity and the protocol it found reach the status line and the quick-status box.

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class DiagnosisTab;
class LivePanel;
class LogTab;
class StatusLines;
class TelemetrySession;

class ObdLinkParts : public QObject {
    Q_OBJECT
public:
    ObdLinkParts(TelemetrySession& session, DiagnosisTab& tab, LivePanel& live, const LogTab& log,
                 StatusLines& lines, QObject* parent = nullptr);

    // What the tab says when "Leer códigos" finds no adapter being polled.
    static constexpr const char* NO_LINK_TEXT =
        "No hay ningún adaptador OBD-II conectado: elige el perfil «ELM327», conecta con el "
        "puerto del adaptador (contacto puesto) y pulsa «Leer códigos».";

    // The adapter's quantities as the window's channels, in the order of Sample::extra: keys
    // ("rpm", "PID_10") for the gauges, graph and log columns; Spanish titles for CANALES.
    struct Channels {
        std::vector<std::string> keys;
        std::vector<std::string> titles;
        std::vector<std::string> units;
        std::vector<int> decimals;
    };
    static const Channels& channels();

    // The keys shown or logged now: the value cards', the gauges', the graph curves' and, while a
    // log runs, its channels (every channel when its profile names none).
    std::vector<std::string> shown_channels() const;
    // Hands shown_channels() to the link when they changed since last handed; it takes them
    // between two poll rounds.
    void update_polled();

private:
    void read_codes();
    void show_link(const QString& port);
    // The link closed or another one opens: the diagnosis shown, and any still being read, were
    // the old link's.
    void forget_diagnosis();
    // Another vehicle answers on the same link (other units): its diagnosis is not the shown one.
    void check_vehicle();

    TelemetrySession& session_;
    DiagnosisTab& tab_;
    LivePanel& live_;
    const LogTab& log_;
    StatusLines& lines_;
    std::vector<std::string> polled_;  // as last handed to the link
    // Counts the links: a diagnosis answered for an earlier one is dropped.
    std::uint64_t link_number_ = 0;
    std::uint64_t asked_on_link_ = 0;
    bool one_pid_shown_ = false;  // the status line says the car takes one PID a request
};

}  // namespace qz

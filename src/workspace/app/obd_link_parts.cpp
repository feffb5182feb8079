/*
 * Connects the telemetry session's signals to the diagnosis tab, the live panel, the log recorder
 * and the status lines. When a link is about to open, the old diagnosis is dropped and the list of
 * channels to poll is handed over; each tick then compares that list and the answering vehicle
 * again. A request for codes is stamped with the current link number, and its answer is shown only
 * while that number still holds. The adapter's details are written to the status lines on opening,
 * on reconnecting, and when the car turns out to take one parameter a request.
 */
#include "workspace/app/obd_link_parts.h"

#include <algorithm>

#include "telemetry/channels.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/obd_poller.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "widgets/palette.h"
#include "workspace/common/status_lines.h"
#include "workspace/diagnosis/diagnosis_tab.h"
#include "workspace/live/live_panel.h"
#include "workspace/logs/log_tab.h"
#include "workspace/session/telemetry_session.h"

namespace qz {
namespace {

QString joined(const std::vector<std::string>& items) {
    // An empty list gives an empty string, so show_link puts a dash in its place.
    QStringList list;
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list.join(", ");
}

}  // namespace

// Everything is driven by the connections made here. The parts are held by reference and not
// owned, so they must outlive their use in these handlers.
ObdLinkParts::ObdLinkParts(TelemetrySession& session, DiagnosisTab& tab, LivePanel& live,
                           const LogTab& log, StatusLines& lines, QObject* parent)
    : QObject(parent), session_(session), tab_(tab), live_(live), log_(log), lines_(lines) {
    connect(&tab_, &DiagnosisTab::read_requested, this, &ObdLinkParts::read_codes);
    connect(&session_, &TelemetrySession::diagnosis_read, this, [this](const obd::Diagnosis& d) {
        // A request stamped 3 whose link closes finds the counter at 4 or more, and its late
        // answer is ignored. Failures pass the same test.
        if (asked_on_link_ == link_number_) tab_.show_diagnosis(d);
    });
    connect(&session_, &TelemetrySession::diagnosis_failed, this, [this](const QString& reason) {
        if (asked_on_link_ == link_number_) tab_.show_message(reason);
    });
    // One link may raise the counter more than once, on closing and again on the next opening;
    // only equality is tested, so gaps do not matter.
    connect(&session_, &TelemetrySession::closed, this, &ObdLinkParts::forget_diagnosis);
    connect(&session_, &TelemetrySession::link_lost, this, &ObdLinkParts::forget_diagnosis);
    // After the connection bar's own texts: the adapter's identity is added to them.
    connect(&session_, &TelemetrySession::opened, this, &ObdLinkParts::show_link);
    // A reconnection may find another adapter or protocol, so the texts are built again. Qt runs
    // slots in the order they were connected, so this object has to be connected after the
    // connection bar.
    connect(&session_, &TelemetrySession::reconnected, this, &ObdLinkParts::show_link);
    // What is shown changes by hand (gauges, curves, logging): looked at before each connect
    // and on every tick of an adapter's link, handed on only when it changed.
    connect(&session_, &TelemetrySession::link_opening, this, [this] {
        forget_diagnosis();
        // Handed over without comparing: update_polled would skip an unchanged list, and the new
        // link would not be told its channels.
        polled_ = shown_channels();
        session_.set_obd_channels(polled_);
    });
    connect(&session_, &TelemetrySession::ticked, this, [this] {
        // Ticks also come from links with other profiles, which have no adapter state to look at.
        if (!session_.transport().obd_profile()) return;
        update_polled();
        check_vehicle();
        // A car may refuse several parameters a request only once polling has begun.
        if (!one_pid_shown_ && session_.connected() &&
            session_.transport().obd_state().snapshot().one_pid_per_request)
            show_link(QString::fromStdString(session_.port()));
    });
    // A changed gauge is taken up at once; curves and logging wait for the next tick.
    connect(&live_, &LivePanel::gauge_keys_changed, this, &ObdLinkParts::update_polled);
}

// Built on the first call and shared from then on. The four vectors run in parallel: index i
// describes the same quantity in each, so an entry must be added to all of them.
const ObdLinkParts::Channels& ObdLinkParts::channels() {
    static const Channels list = [] {
        Channels c;
        for (const obd::PidQuantity& quantity : obd::pid_quantities()) {
            c.keys.emplace_back(quantity.key);
            c.titles.push_back(std::string(quantity.key) + " · " + std::string(quantity.name));
            c.units.emplace_back(quantity.unit);
            c.decimals.push_back(obd::shown_decimals(quantity));
        }
        return c;
    }();
    return list;
}

// Keeps the first occurrence of each key: a card "rpm" followed by gauges "PID_10" and "rpm" gives
// "rpm", "PID_10". The order counts, because update_polled compares whole lists and takes a
// reordered one as changed.
std::vector<std::string> ObdLinkParts::shown_channels() const {
    std::vector<std::string> keys;
    const auto add = [&](const std::string& key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    for (const ChannelInfo& info : channel_table())
        if (info.on_card) add(std::string(info.key));
    for (const std::string& key : live_.gauge_keys()) add(key);
    for (const std::string& key : live_.graph_keys()) add(key);
    if (log_.recorder().logging()) {
        const std::vector<std::string>& logged = log_.recorder().settings().profile.channels;
        for (const std::string& key : logged.empty() ? channels().keys : logged) add(key);
    }
    return keys;
}

void ObdLinkParts::update_polled() {
    std::vector<std::string> shown = shown_channels();
    // Runs on every tick, so the usual unchanged case ends here without disturbing the link.
    if (shown == polled_) return;
    polled_ = std::move(shown);
    session_.set_obd_channels(polled_);
}

void ObdLinkParts::forget_diagnosis() {
    // Raising the number is what makes an answer still on its way fail the stamp test.
    ++link_number_;
    // The text depends on whether a diagnosis is on show, which is read before clear runs.
    tab_.clear(tab_.diagnosis() ? QString(DiagnosisTab::LINK_CLOSED_TEXT)
                                : QString(DiagnosisTab::FIRST_TEXT));
}

// Acts only with a diagnosis on show and a connected adapter. The link number stays as it is, so a
// reading in progress on this link is still shown when it arrives.
void ObdLinkParts::check_vehicle() {
    const EcuTransport& link = session_.transport();
    if (!tab_.diagnosis() || !link.obd_profile() || !link.connected()) return;
    if (tab_.other_vehicle(link.obd_state().snapshot().ecus))
        tab_.clear(DiagnosisTab::OTHER_VEHICLE_TEXT);
}

void ObdLinkParts::read_codes() {
    // Stamped before asking, so that even an answer given during the request would match.
    asked_on_link_ = link_number_;
    if (session_.request_diagnosis()) {
        tab_.set_reading(true);
        return;
    }
    const EcuTransport& link = session_.transport();
    // The request was refused. An open link that only sends text lines gets its own explanation;
    // other refusals fall through to the general message.
    if (link.obd_profile() && link.connected() && link.obd_state().snapshot().line_fallback) {
        tab_.show_message(
            "El dispositivo conectado no responde como un adaptador ELM327 (envía líneas de "
            "texto): no puede leer códigos de avería.");
        return;
    }
    tab_.show_message(NO_LINK_TEXT);
}

void ObdLinkParts::show_link(const QString& port) {
    if (!session_.transport().obd_profile()) return;
    check_vehicle();
    // One copy serves the whole method, so both texts describe the same moment.
    const ObdLinkInfo info = session_.transport().obd_state().snapshot();
    // Stored before the early return below, so the tick handler does not rewrite the texts again
    // and again once the car's limit is shown.
    one_pid_shown_ = info.one_pid_per_request;
    if (info.line_fallback) {
        lines_.set_status("CONECTADO · " + port + " · líneas de texto", COLORS.green);
        lines_.set_quick("Conectado a " + port +
                         " con el perfil ELM327.\n\nNingún adaptador respondió al reinicio, pero "
                         "llegan líneas de texto: se leen como líneas, sin diagnóstico.");
        return;
    }
    // Missing details get general words, so the status line never shows an empty gap between its
    // dots.
    const QString adapter = info.adapter.empty() ? QString("adaptador ELM327") : to_qstring(info.adapter);
    const QString protocol =
        info.protocol.empty() ? QString("protocolo desconocido") : to_qstring(info.protocol);
    const QString baud = to_qstring(text::integer(info.baud));
    // A car that refuses requests for several parameters is asked one by one: slower rounds.
    const QString requests =
        info.one_pid_per_request ? QString(" · ") + ONE_PID_PER_REQUEST_TEXT : QString();
    lines_.set_status("CONECTADO · " + port + " · " + adapter + " · " + protocol + requests,
                      COLORS.green);
    // PIDs that are multiples of 0x20 only list which others exist. With 0x00, 0x0C and 0x20
    // supported, the remainders are 0, 12 and 0, so one parameter is counted.
    std::size_t parameters = 0;
    for (std::uint8_t pid : info.supported) parameters += pid % 0x20 != 0;  // not the bitmaps
    lines_.set_quick("Conectado a " + port + " con " + adapter + " a " + baud +
                     " baudios.\n\nProtocolo: " + protocol +
                     "\nECU: " + (info.ecus.empty() ? QString("—") : joined(info.ecus)) + " · " +
                     to_qstring(text::integer(static_cast<std::int64_t>(parameters))) +
                     " parámetros admitidos" +
                     (info.one_pid_per_request
                          ? QString("\nEl vehículo no acepta varios parámetros por petición: ") +
                                ONE_PID_PER_REQUEST_TEXT
                          : QString()) +
                     "\n\nSolo lectura: nunca se borran códigos ni se cambia "
                     "nada en el coche ni en el adaptador.\n\nLos valores que el coche no informa "
                     "se muestran como «—».");
}

}  // namespace qz

#pragma once
// The live tab: the two gauges, the nine value cards, the live graph, the power estimate and the
// quick-status box. It shows what each tick hands it and nothing else: a channel the source does
// not deliver reads "—", never a made-up zero.

#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/channels.h"
#include "telemetry/sample_buffer.h"
#include "widgets/live_graph.h"
#include "workspace/session/gauge_choice.h"
#include "workspace/session/value_age.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSettings;

namespace qz {

class Dialogs;
class StatusLines;

class RoundGauge;
class ReplaySession;
class SceneView;
class TelemetrySession;
class Tooltip;

class LivePanel : public QWidget {
    Q_OBJECT
public:
    explicit LivePanel(QWidget* parent = nullptr);

    // What the quick-status box says before anything happened.
    static QString first_quick_text();

    // The power box's two entries, as typed.
    QString displacement_text() const;
    QString ve_text() const;
    void set_power_entries(const QString& displacement, const QString& ve);

    static constexpr int GAUGE_COUNT = 2;
    static constexpr int GRAPH_CURVES = 3;

    // The loaded definition's channels, for the gauges and the graph; empty for none. A gauge or
    // curve showing a channel the new definition lacks goes back to its first choice.
    void set_definition_channels(DefinitionGaugeChannels channels);

    // What the gauges show (0 left, 1 right): a standard channel's key or a definition channel's
    // name. False, nothing changed, for a key that is neither.
    std::vector<std::string> gauge_keys() const;
    bool set_gauge_key(int gauge, const std::string& key);
    // The right-click menu of a gauge: the channels the source delivers, the shown one ticked.
    // The caller owns it.
    QMenu* gauge_menu(int gauge);
    // The right-click menu of a value card: its channel onto either gauge.
    QMenu* card_menu(Channel channel);

    // The graph's three curves; `curve` (0–2) replaced by `key` as above.
    std::vector<std::string> graph_keys() const;
    bool set_graph_curve(int curve, const std::string& key);
    // A definition channel, double-clicked in CANALES: asks which curve it replaces and says so
    // on the status line.
    void choose_graph_curve_for(const std::string& channel, Dialogs& dialogs, StatusLines& lines);

    // The power entries and the gauges' channels, kept between runs. Restore after the definition
    // is loaded: a gauge may show one of its channels; keys that are no channel now are passed
    // over, and entries too long to be typed ones are left alone.
    void save(QSettings& settings) const;
    void restore(const QSettings& settings);

    // The graph's choices (curves, automatic scale, time window) are read from `settings` now
    // and written there as they change, as are the gauges' channels; null: nothing is
    // remembered.
    void use_settings(QSettings* settings);
    const GraphView& graph_view() const { return graph_view_; }
    void set_graph_view(const GraphView& view);
    // The graph's right-click menu: "Escala automática" and the time windows. The caller owns it.
    QMenu* graph_menu();

    // Shows each tick's samples and follows where the values come from: a link that closes, is
    // lost or is being opened again, and a replay that ends, pauses or stops, age the values at
    // once; a link that opens and a replay that plays let new data show live again.
    void follow(TelemetrySession& session, ReplaySession& replays);
    // The values are shown aged: faded, "sin datos desde …" in their notes, the rate "—" and the
    // graph still.
    bool values_aged() const { return aged_; }
    // The monotonic clock the ageing reads, in seconds; tests step their own.
    void set_clock(std::function<double()> monotonic_seconds);

    static constexpr const char* GRAPH_CURVES_KEY = "graph/curves";
    static constexpr const char* GRAPH_AUTO_SCALE_KEY = "graph/auto_scale";
    static constexpr const char* GRAPH_SECONDS_KEY = "graph/window_seconds";

public slots:
    void show_snapshot(const SampleBuffer::Snapshot& snapshot);
    // Replaces the whole text of the quick-status box.
    void show_quick(const QString& text);
    // The values' source went away (false) or came back (true).
    void set_source_up(bool up);

private:
    struct ValueCard {
        Channel channel;
        QLabel* value = nullptr;
        Tooltip* card_note = nullptr;
        Tooltip* value_note = nullptr;
        QString color;         // of the value while it is live
        bool delivered = true;  // which note the card shows now
    };

    QWidget* build_gauges();
    QWidget* build_power_box();
    void show_card(ValueCard& card, const Sample& newest);
    // Fades or restores every value with its note, as the ageing says now.
    void show_age();
    // `note`, followed by "sin datos desde …" while the values are aged.
    std::string aged_note(std::string note) const;
    void show_card_note(ValueCard& card);
    void show_gauge_note(int gauge);
    void draw_graph(const std::vector<Sample>& recent);
    void keep_history(const SampleBuffer::Snapshot& snapshot);
    void show_gauge(int gauge, const Sample* newest);
    void fill_graph_curves();
    // The standard channels and definition channels a menu offers.
    std::vector<Channel> offered_channels() const;
    static const std::vector<std::string>& default_graph_keys();

    struct GaugeSlot {
        RoundGauge* gauge = nullptr;
        Tooltip* note = nullptr;
        std::string key;
        double seen_max = 0.0;  // for a scale taken from the values seen
        bool delivered = true;  // which note the gauge shows now
    };

signals:
    // A gauge now shows another channel.
    void gauge_keys_changed();

private:
    std::vector<ValueCard> cards_;
    std::array<GaugeSlot, GAUGE_COUNT> gauges_;
    bool gauge_keys_changed_ = false;  // since the start: only then are they saved
    DefinitionGaugeChannels definition_;
    ChannelSet last_delivered_;
    bool any_sample_ = false;
    std::vector<std::string> graph_keys_;
    std::vector<GraphCurve> graph_curves_;
    std::vector<Sample> last_recent_;
    // The samples of the longest time window, for the graph when it shows one.
    static constexpr std::size_t MOST_HISTORY = 60000;
    std::deque<Sample> history_;
    std::uint64_t history_total_ = 0;
    std::uint64_t history_session_ = 0;
    std::uint64_t shown_session_ = 0;  // whose values the gauges' scales follow
    GraphView graph_view_{false, 0.0, true};
    QSettings* settings_ = nullptr;
    QLabel* graph_title_ = nullptr;
    QLabel* rate_ = nullptr;
    SceneView* graph_ = nullptr;
    QLabel* power_ = nullptr;
    Tooltip* power_note_ = nullptr;
    ValueAge age_;
    bool aged_ = false;
    std::string aged_since_;  // the text the notes carry while aged
    std::function<double()> clock_;
    QLineEdit* displacement_ = nullptr;
    QLineEdit* ve_ = nullptr;
    QPlainTextEdit* quick_ = nullptr;
};

}  // namespace qz

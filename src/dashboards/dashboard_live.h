#pragma once
// What a dashboard shows for the samples of one tick: each widget's value, its band, whether a
// lamp is lit, the graphs' traces and the alarms just raised. Pure of any drawing, so the alarm
// rule is tested without a screen.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dashboards/dashboard.h"
#include "definitions/expression.h"
#include "telemetry/sample.h"
#include "telemetry/sample_channels.h"

namespace qz {

enum class BandLevel { normal, warning, danger };

// The band a value stands in: danger before warning; nothing delivered is normal.
BandLevel band_level(const DashboardWidget& widget, std::optional<double> value);

// The status line's alarm text: "ALARMA · CLT 108 °C" (the title, or the channel without one;
// the value at `decimals`, the channel's resolution where its source states one, else the
// widget's digits; its units when it has them).
std::string alarm_text(const DashboardWidget& widget, double value, std::optional<int> decimals);
// A lit alarm lamp: "ALARMA · MOTOR CALIENTE".
std::string lamp_alarm_text(const DashboardWidget& widget);

// Names → values of a sample: the standard channels by key, then the channels the views offer
// beyond them (the loaded definition's, the adapter's or a replayed log's), found by name in
// samples of their `source` only.
class ChannelSlots {
public:
    void set_extra_names(std::vector<std::string> names, std::string source = {});
    const std::vector<std::string>& extra_names() const { return extra_; }

    std::optional<std::uint32_t> slot(std::string_view name) const;
    std::size_t size() const { return CHANNEL_COUNT + extra_.size(); }
    // Every slot's value in `sample`; not-a-number for what it did not deliver.
    void fill(const Sample& sample, std::vector<double>& values) const;
    // One channel's value; nothing when not delivered or unknown.
    std::optional<double> value(const Sample& sample, std::string_view name) const;
    // The resolution a slot's value has in `sample`; nothing: its shortest form.
    std::optional<int> decimals(const Sample& sample, std::uint32_t slot) const;

private:
    // Where each extra slot stands in samples with these channels; rebuilt when they change.
    const std::vector<std::optional<std::size_t>>& positions(const Sample& sample) const;

    std::vector<std::string> extra_;
    std::string source_;
    mutable std::shared_ptr<const SampleChannels> positions_of_;
    mutable std::vector<std::optional<std::size_t>> positions_;
};

struct WidgetState {
    std::optional<double> value;  // nothing: the channel is not delivered ("—")
    std::string alarm_text;       // while in alarm: the status line's text, with the value now
    BandLevel level = BandLevel::normal;
    std::optional<bool> lit;  // lamps: nothing when the condition cannot be had
    bool alarm = false;       // danger, or a lit alarm lamp
};

struct TimedValue {
    double t = 0.0;  // seconds, as the sample's timestamp
    double v = 0.0;
};

class DashboardMonitor {
public:
    // A new dashboard or a new set of channels: conditions compiled again, traces emptied.
    void set_dashboard(const Dashboard& dashboard);
    void set_extra_names(std::vector<std::string> names, std::string source = {});
    // Another session's samples follow: nothing of the last one's stays (traces, states).
    void start_session() { compile(); }

    // The newest of `recent` (oldest first) sets every widget's state; samples newer than those
    // already seen extend the graphs. Returns the status texts of alarms raised by this update
    // (a widget that enters its danger band, an alarm lamp that lights), in widget order.
    std::vector<std::string> update(const std::vector<Sample>& recent);

    const std::vector<WidgetState>& states() const { return states_; }
    // Per widget, per graph channel: the values within the widget's window, oldest first.
    const std::vector<std::vector<std::deque<TimedValue>>>& traces() const { return traces_; }
    // The newest sample's time; 0 before any.
    double now() const { return now_; }
    bool any_alarm() const;

private:
    void compile();

    Dashboard dashboard_;
    ChannelSlots slots_;
    std::vector<std::optional<Expression>> conditions_;
    std::vector<std::optional<std::uint32_t>> channel_slots_;
    std::vector<std::vector<std::optional<std::uint32_t>>> graph_slots_;
    std::vector<WidgetState> states_;
    std::vector<std::vector<std::deque<TimedValue>>> traces_;
    std::vector<double> values_;
    double now_ = 0.0;
    double last_traced_ = -1.0;
};

}  // namespace qz

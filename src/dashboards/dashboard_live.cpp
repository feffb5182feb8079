/*
 * Turns each batch of telemetry samples into what a dashboard shows: values, bands, lit lamps,
 * graph traces and alarm texts. ChannelSlots maps channel names to indexes into one flat array of
 * values, and DashboardMonitor resolves its names once, in compile(), so that update() reads by
 * index. Those indexes hold only for the current dashboard and extra names, so changing either
 * compiles again. update() compares each widget with its previous state, so an alarm is announced
 * when it starts and not on every tick.
 */
#include "dashboards/dashboard_live.h"

#include <cmath>
#include <limits>

#include "telemetry/channels.h"
#include "text/number_format.h"

namespace qz {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

std::optional<double> finite(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// The most samples a graph keeps, whatever its window, so a fast source cannot grow it without
// end.
constexpr std::size_t MAX_TRACE_POINTS = 20000;

}  // namespace

// Danger is tested first, so it wins where the two ranges overlap. A missing value is normal, so a
// gauge whose channel stops being delivered leaves its alarm.
BandLevel band_level(const DashboardWidget& w, std::optional<double> value) {
    if (!value) return BandLevel::normal;
    if (w.danger.contains(*value)) return BandLevel::danger;
    if (w.warning.contains(*value)) return BandLevel::warning;
    return BandLevel::normal;
}

std::string alarm_text(const DashboardWidget& w, double value, std::optional<int> decimals) {
    std::string text = "ALARMA · " + (w.title.empty() ? w.channel : w.title) + " " +
                       text::at_resolution(value, decimals);
    if (!w.units.empty()) text += " " + w.units;
    return text;
}

std::string lamp_alarm_text(const DashboardWidget& w) {
    return "ALARMA · " + (w.on_text.empty() ? w.title : w.on_text);
}

// Standard channels are looked up first, so an extra channel named like a standard key is
// shadowed. Extras are numbered after them: the second extra name gets slot CHANNEL_COUNT + 1. Of
// duplicate extra names, the first is found.
std::optional<std::uint32_t> ChannelSlots::slot(std::string_view name) const {
    if (const auto id = channel_by_key(name)) return static_cast<std::uint32_t>(*id);
    for (std::size_t i = 0; i < extra_.size(); ++i)
        if (extra_[i] == name) return static_cast<std::uint32_t>(CHANNEL_COUNT + i);
    return std::nullopt;
}

void ChannelSlots::set_extra_names(std::vector<std::string> names, std::string source) {
    extra_ = std::move(names);
    source_ = std::move(source);
    // The cached positions belong to the old names. A new list of the same length would pass the
    // size test in positions(), so the cache is dropped here.
    positions_of_.reset();
    positions_.clear();
}

const std::vector<std::optional<std::size_t>>& ChannelSlots::positions(const Sample& sample) const {
    // Channel lists are compared by pointer, and holding the shared pointer keeps that address
    // from being reused. The size test covers samples with no list: null equals the reset null,
    // yet positions_ still needs an entry for each extra name.
    if (sample.channels != positions_of_ || positions_.size() != extra_.size()) {
        positions_of_ = sample.channels;
        positions_.assign(extra_.size(), std::nullopt);
        // Another source's values are none of these channels, whatever their names.
        if (sample.channels && sample.channels->source() == source_)
            for (std::size_t i = 0; i < extra_.size(); ++i)
                positions_[i] = sample.channels->index_of(extra_[i]);
    }
    return positions_;
}

void ChannelSlots::fill(const Sample& sample, std::vector<double>& values) const {
    // The array is reused from sample to sample; without this reset, a channel that this sample
    // lacks would keep its previous value.
    values.assign(size(), NOT_A_NUMBER);
    for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
        const auto id = static_cast<Channel>(c);
        if (sample.has(id)) values[c] = field_of(sample, id);
    }
    if (!sample.extra) return;
    const auto& at = positions(sample);
    for (std::size_t i = 0; i < extra_.size(); ++i)
        if (at[i] && *at[i] < sample.extra->size())
            values[CHANNEL_COUNT + i] = (*sample.extra)[*at[i]];
}

std::optional<double> ChannelSlots::value(const Sample& sample, std::string_view name) const {
    const auto at = slot(name);
    if (!at) return std::nullopt;
    if (*at < CHANNEL_COUNT) {
        const auto id = static_cast<Channel>(*at);
        if (!sample.has(id)) return std::nullopt;
        return finite(field_of(sample, id));
    }
    return named_value(sample, source_, extra_[*at - CHANNEL_COUNT]);
}

std::optional<int> ChannelSlots::decimals(const Sample& sample, std::uint32_t slot) const {
    if (slot < CHANNEL_COUNT) return standard_decimals(sample, static_cast<Channel>(slot));
    if (slot - CHANNEL_COUNT >= extra_.size()) return std::nullopt;
    return named_decimals(sample, source_, extra_[slot - CHANNEL_COUNT]);
}

void DashboardMonitor::set_dashboard(const Dashboard& dashboard) {
    dashboard_ = dashboard;
    compile();
}

void DashboardMonitor::set_extra_names(std::vector<std::string> names, std::string source) {
    slots_.set_extra_names(std::move(names), std::move(source));
    compile();
}

// Must run after slots_ has its names, since they are resolved here. Clearing the states also
// means that a widget still in alarm is announced again by the next update().
void DashboardMonitor::compile() {
    const std::size_t n = dashboard_.widgets.size();
    conditions_.assign(n, std::nullopt);
    channel_slots_.assign(n, std::nullopt);
    graph_slots_.assign(n, {});
    states_.assign(n, WidgetState{});
    traces_.assign(n, {});
    // Below zero, so that a sample stamped 0.0 still counts as new in update().
    last_traced_ = -1.0;
    const auto resolve = [this](std::string_view name) { return slots_.slot(name); };
    for (std::size_t i = 0; i < n; ++i) {
        const DashboardWidget& w = dashboard_.widgets[i];
        channel_slots_[i] = w.channel.empty() ? std::nullopt : slots_.slot(w.channel);
        // A condition that does not compile leaves nothing here, and update() then keeps the lamp
        // unknown instead of falling back on its channel.
        if (w.kind == WidgetKind::lamp && !w.condition.empty())
            conditions_[i] = Expression::compile(w.condition, resolve);
        if (w.kind == WidgetKind::graph) {
            for (const std::string& c : w.graph_channels) graph_slots_[i].push_back(slots_.slot(c));
            traces_[i].resize(w.graph_channels.size());
        }
    }
}

std::vector<std::string> DashboardMonitor::update(const std::vector<Sample>& recent) {
    std::vector<std::string> raised;
    if (recent.empty()) return raised;
    const Sample& newest = recent.back();
    now_ = newest.timestamp;
    // Times running backwards are a new session's (a replay of an older log): traced afresh.
    if (newest.timestamp < last_traced_) {
        for (auto& traces : traces_)
            for (auto& trace : traces) trace.clear();
        last_traced_ = -1.0;
    }

    // Graphs take every sample not traced yet, then drop what left their window.
    for (const Sample& sample : recent) {
        // Batches may overlap: with last_traced_ at 5.0 and samples at 4.9, 5.0 and 5.1, only 5.1
        // is added.
        if (sample.timestamp <= last_traced_) continue;
        slots_.fill(sample, values_);
        for (std::size_t i = 0; i < traces_.size(); ++i)
            for (std::size_t c = 0; c < traces_[i].size(); ++c) {
                const auto& slot = graph_slots_[i][c];
                const double v = slot ? values_[*slot] : NOT_A_NUMBER;
                if (std::isfinite(v)) traces_[i][c].push_back({sample.timestamp, v});
            }
        last_traced_ = sample.timestamp;
    }
    for (std::size_t i = 0; i < traces_.size(); ++i)
        for (auto& trace : traces_[i]) {
            // With now_ at 60 and a window of 10 s, points before 50 go and one at exactly 50
            // stays.
            const double since = now_ - dashboard_.widgets[i].window_s;
            while (!trace.empty() && (trace.front().t < since || trace.size() > MAX_TRACE_POINTS))
                trace.pop_front();
        }

    // The loop above may have traced nothing this time, so values_ is filled again from the newest
    // sample before the states are read from it.
    slots_.fill(newest, values_);
    for (std::size_t i = 0; i < states_.size(); ++i) {
        const DashboardWidget& w = dashboard_.widgets[i];
        WidgetState next;
        if (channel_slots_[i]) next.value = finite(values_[*channel_slots_[i]]);
        if (w.kind == WidgetKind::lamp) {
            // A compiled condition decides alone, and a not-a-number result leaves the lamp
            // unknown. Only a lamp with no condition text lights by its channel, on any value but
            // zero.
            if (conditions_[i]) {
                const double v = conditions_[i]->evaluate(values_, now_);
                if (!std::isnan(v)) next.lit = v != 0.0;
            } else if (w.condition.empty() && next.value) {
                next.lit = *next.value != 0.0;
            }
            next.alarm = w.alarm && next.lit.value_or(false);
            if (next.alarm) next.alarm_text = lamp_alarm_text(w);
            // states_[i] still holds the previous update here, so the text is returned only on the
            // change into alarm. Storing the new state must come last.
            if (next.alarm && !states_[i].alarm) raised.push_back(next.alarm_text);
        } else if (w.kind != WidgetKind::label && w.kind != WidgetKind::graph) {
            next.level = band_level(w, next.value);
            next.alarm = next.level == BandLevel::danger;
            // Danger needs a value and a value needs a slot, so both are present here.
            if (next.alarm)
                next.alarm_text = alarm_text(
                    w, *next.value, slots_.decimals(newest, *channel_slots_[i]).value_or(w.digits));
            if (next.alarm && !states_[i].alarm) raised.push_back(next.alarm_text);
        }
        states_[i] = next;
    }
    return raised;
}

bool DashboardMonitor::any_alarm() const {
    for (const WidgetState& s : states_)
        if (s.alarm) return true;
    return false;
}

}  // namespace qz

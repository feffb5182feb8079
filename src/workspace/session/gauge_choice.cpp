/*
 * Turns a channel key into what a gauge needs: its dial, its reading from a sample and its hover
 * note. The key is looked up among the standard channels first, so a definition channel with the
 * same key never gets its own dial or value. Other keys take the gauge the definition suggests, or
 * else a round scale above the largest value seen. Nothing is remembered between calls: the caller
 * passes in the definition's channels and that largest value.
 */
#include "workspace/session/gauge_choice.h"

#include <algorithm>
#include <cmath>

#include <QString>
#include "telemetry/channels.h"
#include "telemetry/sample_channels.h"
#include "widgets/value_color.h"

namespace qz {

namespace {

const char* const TACHOMETER_NOTE =
    "Tacómetro: RPM del motor. Zona roja desde 6.500 RPM en esta vista de demostración.";
const char* const SPEEDOMETER_NOTE =
    "Velocímetro: velocidad estimada en km/h. La señal real depende del firmware y sensor "
    "disponible.";

// Dial titles are capitals, as the tachometer's; Unicode's own mapping, not the locale's.
std::string upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

}  // namespace

// With duplicate names the first one wins. The index also selects the entry in `units` and
// `decimals`.
std::optional<std::size_t> DefinitionGaugeChannels::index_of(const std::string& name) const {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

bool is_gauge_key(const std::string& key, const DefinitionGaugeChannels& definition) {
    return channel_by_key(key).has_value() || definition.index_of(key).has_value();
}

double round_scale_above(double value) {
    if (!std::isfinite(value) || value <= 0.0) return 1.0;
    const double target = value * 1.1;
    double decade = std::pow(10.0, std::floor(std::log10(target)));
    for (;;) {
        for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
            if (step * decade >= target) return std::max(1.0, step * decade);
        // Reached only if rounding left the decade too small, since ten times the right decade
        // covers the target.
        decade *= 10.0;
    }
}

// Must stay in step with gauge_dial, where `seen_max` sets the maximum only under these same two
// conditions.
bool scale_grows_with_values(const std::string& key, const DefinitionGaugeChannels& definition) {
    if (channel_by_key(key)) return false;
    return find_gauge_for_channel(definition.gauges, key) == nullptr;
}

GaugeDial gauge_dial(const std::string& key, const DefinitionGaugeChannels& definition,
                     double seen_max) {
    if (const std::optional<Channel> channel = channel_by_key(key)) {
        if (*channel == Channel::rpm) return {"TACÓMETRO", "RPM", 8000, COLORS.blue, 6500.0};
        if (*channel == Channel::speed) return {"VELOCÍMETRO", "km/h", 240, COLORS.green, {}};
        const ChannelInfo& info = channel_info(*channel);
        return {upper(std::string(info.title)),
                std::string(info.unit),
                info.gauge_max,
                normal_value_color(Color::hex(info.color)),
                {}};
    }
    // Amber would read as a warning at any value; a definition's channel has no color of its own.
    GaugeDial dial{upper(key), {}, round_scale_above(seen_max), COLORS.white, {}};
    // The lists may be shorter than `names`, so each is checked before its entry is read; a
    // suggested gauge below can replace both values.
    const auto index = definition.index_of(key);
    if (index && *index < definition.units.size()) dial.unit = definition.units[*index];
    if (index && *index < definition.decimals.size()) dial.digits = definition.decimals[*index];
    if (const GaugeConfiguration* suggested = find_gauge_for_channel(definition.gauges, key)) {
        // The gauge's whole scale: a coolant dial starts below freezing.
        dial.title = upper(suggested->title.empty() ? key : suggested->title);
        if (!suggested->units.empty()) dial.unit = suggested->units;
        dial.minimum = suggested->low;
        dial.maximum = suggested->high;
        const std::optional<double> red =
            suggested->high_danger ? suggested->high_danger : suggested->high_warning;
        // The danger limit goes before the warning one, and counts only strictly inside the scale:
        // on a dial from 0 to 120, a limit of 110 gives a red zone and one of 120 gives none.
        if (red && *red > dial.minimum && *red < dial.maximum) dial.redline = red;
        if (suggested->value_digits) dial.digits = *suggested->value_digits;
    }
    return dial;
}

std::optional<double> gauge_reading(const Sample& sample, const std::string& key,
                                    const DefinitionGaugeChannels& definition) {
    if (const std::optional<Channel> channel = channel_by_key(key))
        return channel_value(sample, *channel);
    if (!definition.index_of(key)) return std::nullopt;
    return named_value(sample, definition.source, key);
}

std::string gauge_note(const std::string& key, const DefinitionGaugeChannels& definition) {
    if (const std::optional<Channel> channel = channel_by_key(key)) {
        if (*channel == Channel::rpm) return TACHOMETER_NOTE;
        if (*channel == Channel::speed) return SPEEDOMETER_NOTE;
        return std::string(channel_info(*channel).note);
    }
    std::string note = key + ": canal de la definición ECU";
    if (const auto index = definition.index_of(key);
        index && *index < definition.units.size() && !definition.units[*index].empty())
        note += " (" + definition.units[*index] + ")";
    if (scale_grows_with_values(key, definition))
        note += ". La escala crece con los valores recibidos.";
    else
        note += ". Escala de la definición.";
    return note;
}

}  // namespace qz

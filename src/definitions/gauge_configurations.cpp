/*
 * Turns the gauge lines of a preprocessed definition into dial scales with optional limits, and
 * fits them to the output channels they show. Reading keeps only gauges whose scale is finite and
 * rises from low to high. The unit conversion starts from that and keeps it true. Gauges and
 * channels are matched by channel name, both when converting temperatures and when choosing how
 * many decimals a channel is shown with.
 */
#include "definitions/gauge_configurations.h"

#include <algorithm>

#include <cmath>

#include "definitions/definition_file.h"
#include "definitions/ini_text.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// A gauge list is only a suggestion; a huge one is cut rather than read without end.
constexpr std::size_t MAX_GAUGES = 4096;

// Infinities and not-a-number are refused here, so the comparisons made on scales and digits see
// finite values only.
std::optional<double> number(std::string_view text) {
    const std::optional<double> value = text::parse_decimal(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// Converting a huge finite limit can overflow; such a limit becomes absent instead of infinite.
std::optional<double> number_or_none(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::vector<GaugeConfiguration> read_gauge_configurations(
    const PreprocessedDefinition& definition) {
    std::vector<GaugeConfiguration> gauges;
    for (const PreprocessedSection& section : definition.sections) {
        if (section.name != "GaugeConfigurations") continue;
        for (const PreprocessedLine& line : section.lines) {
            // Leaves both loops at once: the gauges read so far are returned and later sections
            // are not looked at.
            if (gauges.size() >= MAX_GAUGES) return gauges;
            const std::string_view text = line.text;
            const std::size_t equals = text.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view name = trim_blanks(text.substr(0, equals));
            if (name.empty() || name == "gaugeCategory") continue;
            const std::vector<std::string_view> fields = split_fields(text.substr(equals + 1));
            // Channel, title, units, low, high and the first limit must be there; the fields after
            // them are optional.
            if (fields.size() < 6) continue;
            GaugeConfiguration gauge;
            gauge.name = std::string(name);
            gauge.channel = std::string(fields[0]);
            gauge.title = std::string(unquoted(fields[1]));
            gauge.units = std::string(unquoted(fields[2]));
            const std::optional<double> low = number(fields[3]);
            const std::optional<double> high = number(fields[4]);
            // Written as a negated "greater than", it drops a scale of zero width as well as a
            // reversed one.
            if (gauge.channel.empty() || !low || !high || !(*high > *low)) continue;
            gauge.low = *low;
            gauge.high = *high;
            // The file's order is low danger, low warning, high warning, high danger, which is not
            // the order of the struct's members.
            if (fields.size() > 5) gauge.low_danger = number(fields[5]);
            if (fields.size() > 6) gauge.low_warning = number(fields[6]);
            if (fields.size() > 7) gauge.high_warning = number(fields[7]);
            if (fields.size() > 8) gauge.high_danger = number(fields[8]);
            if (fields.size() > 9) {
                const std::optional<double> digits = number(fields[9]);
                // Only whole numbers from 0 to 6 count. With "2.5" or "7" the digits stay
                // undeclared and the gauge itself is still kept.
                if (digits && *digits >= 0.0 && *digits <= 6.0 && *digits == std::trunc(*digits))
                    gauge.value_digits = static_cast<int>(*digits);
            }
            gauges.push_back(std::move(gauge));
        }
    }
    return gauges;
}

std::vector<GaugeConfiguration> load_gauge_configurations(const std::filesystem::path& path,
                                                          const DefinitionSettings& settings) {
    try {
        return read_gauge_configurations(DefinitionFile::read(path, settings).preprocessed());
    } catch (const Error&) {
        return {};
    }
}

std::optional<TemperatureScale> temperature_scale(std::string_view units) {
    units = trim_blanks(units);
    // The first two are the UTF-8 bytes of the degree sign and of the masculine ordinal that is
    // often typed for it. One prefix at most is removed, so "deg C" leaves "C", while "degrees C"
    // leaves "rees C" and names no scale.
    for (std::string_view degree : {"\xC2\xB0", "\xC2\xBA", "deg", "Deg", "DEG"})
        if (units.substr(0, degree.size()) == degree) {
            units = trim_blanks(units.substr(degree.size()));
            break;
        }
    if (units == "C" || units == "c") return TemperatureScale::celsius;
    if (units == "F" || units == "f") return TemperatureScale::fahrenheit;
    return std::nullopt;
}

std::vector<GaugeConfiguration> gauges_in_channel_units(std::vector<GaugeConfiguration> gauges,
                                                        const OutputChannelDefinition& channels) {
    for (GaugeConfiguration& gauge : gauges) {
        const std::optional<std::size_t> index = channels.index_of(gauge.channel);
        if (!index) continue;
        const std::string& channel_units = channels.channels()[*index].units;
        const std::optional<TemperatureScale> from = temperature_scale(gauge.units);
        const std::optional<TemperatureScale> to = temperature_scale(channel_units);
        // Needs a known scale on both sides; a gauge in "RPM" or one already in the channel's
        // scale passes through untouched.
        if (!from || !to || *from == *to) continue;
        // To one decimal, unless that would close a very narrow scale.
        const auto exact = [to = *to](double value) {
            return to == TemperatureScale::celsius ? (value - 32.0) * 5.0 / 9.0
                                                   : value * 9.0 / 5.0 + 32.0;
        };
        // Decided once from the two ends and then used for the limits too. 32 to 212 °F becomes 0
        // to 100 °C, but 32 to 32.05 °F would round to 0.0 at both ends, so that gauge keeps its
        // exact values.
        const bool rounded =
            text::round_decimal(exact(gauge.high), 1) > text::round_decimal(exact(gauge.low), 1);
        const auto convert = [&](double value) {
            return rounded ? text::round_decimal(exact(value), 1) : exact(value);
        };
        // Held in locals until checked, so a gauge skipped below keeps its scale, limits and units
        // together.
        const double low = convert(gauge.low);
        const double high = convert(gauge.high);
        // A scale a file stretched to the edge of the doubles stays as written.
        if (!std::isfinite(low) || !std::isfinite(high) || !(high > low)) continue;
        gauge.low = low;
        gauge.high = high;
        for (std::optional<double>* limit :
             {&gauge.low_danger, &gauge.low_warning, &gauge.high_warning, &gauge.high_danger})
            if (*limit) *limit = number_or_none(convert(**limit));
        // Changed along with the numbers: the gauge now names the channel's scale, so a second
        // pass would not convert it again.
        gauge.units = channel_units;
    }
    return gauges;
}

std::vector<int> channel_display_decimals(const OutputChannelDefinition& channels,
                                          const std::vector<GaugeConfiguration>& gauges) {
    std::vector<int> decimals;
    decimals.reserve(channels.channels().size());
    for (std::size_t i = 0; i < channels.channels().size(); ++i) {
        const GaugeConfiguration* gauge =
            find_gauge_for_channel(gauges, channels.channels()[i].name);
        // One entry is added per channel, with or without a gauge, so the result can be indexed
        // like channels.channels().
        decimals.push_back(
            gauge && gauge->value_digits
                ? std::min(*gauge->value_digits, OutputChannelDefinition::MOST_CHANNEL_DECIMALS)
                : channels.decimals(i));
    }
    return decimals;
}

// The name must match exactly, case included. The pointer refers into `gauges` and lasts only
// while that vector lives and is not reallocated.
const GaugeConfiguration* find_gauge_for_channel(const std::vector<GaugeConfiguration>& gauges,
                                                 std::string_view channel) {
    for (const GaugeConfiguration& gauge : gauges)
        if (gauge.channel == channel) return &gauge;
    return nullptr;
}

}  // namespace qz

#pragma once
// The gauges an ECU definition suggests in its [GaugeConfigurations] section: for a channel, the
// title, units and the scale a dial should have.
//
//   gaugeCategory = "Engine"
//   ;name        = channel, "title",     "units", low, high, lowDanger, lowWarn, highWarn,
//   highDanger, ... tachometer   = rpm,     "Engine Speed", "RPM", 0,   8000, 300,       600, 6000,
//   7000,       0, 0
//
// Limits written as expressions ("{ rpmhigh }") depend on the tune; a gauge whose low or high is
// no plain number is left out, a warning or danger limit that is no number is taken as absent.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ini_preprocessor.h"
#include "definitions/output_channels.h"

namespace qz {

struct GaugeConfiguration {
    std::string name;     // "tachometer"
    std::string channel;  // the output channel it shows: "rpm"
    std::string title;    // "Engine Speed"
    std::string units;
    double low = 0.0;
    double high = 0.0;  // above low
    std::optional<double> high_warning;
    std::optional<double> high_danger;
    std::optional<double> low_danger;
    std::optional<double> low_warning;
    std::optional<int> value_digits;  // decimals of the shown value, when declared

    bool operator==(const GaugeConfiguration&) const = default;
};

// Every usable gauge of the definition's [GaugeConfigurations] sections, in file order.
std::vector<GaugeConfiguration> read_gauge_configurations(const PreprocessedDefinition& definition);

// Reads and preprocesses the file at `path` with `settings`, the same the channels were read
// with, so a file's units choice (#if CELSIUS) falls alike on both; nothing when it cannot be read
// or preprocessed (the gauges are a suggestion: the definition's other readings report the file's
// faults).
std::vector<GaugeConfiguration> load_gauge_configurations(const std::filesystem::path& path,
                                                          const DefinitionSettings& settings = {});

enum class TemperatureScale { celsius, fahrenheit };

// The temperature scale a unit text names ("°C", "ºC", "deg C", "C"; "°F", "degF", "F"), any
// case; nothing for any other text.
std::optional<TemperatureScale> temperature_scale(std::string_view units);

// The gauges with their scale and limits in the units of the channel each shows: a gauge that
// gives Fahrenheit for a channel the file delivers in Celsius (or the other way round) is
// converted, to one decimal, and takes the channel's unit text. Other gauges are unchanged.
std::vector<GaugeConfiguration> gauges_in_channel_units(std::vector<GaugeConfiguration> gauges,
                                                        const OutputChannelDefinition& channels);

// The first gauge that shows `channel`, or nullptr.
const GaugeConfiguration* find_gauge_for_channel(const std::vector<GaugeConfiguration>& gauges,
                                                 std::string_view channel);

// Each output channel's resolution in decimals, in the definition's order: the digits of the
// gauge that shows it when one declares them (at most MOST_CHANNEL_DECIMALS), else the decimals
// of its scale (OutputChannelDefinition::decimals).
std::vector<int> channel_display_decimals(const OutputChannelDefinition& channels,
                                          const std::vector<GaugeConfiguration>& gauges);

}  // namespace qz

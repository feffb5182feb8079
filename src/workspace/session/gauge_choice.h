#pragma once
// What each of the live panel's two gauges shows: a standard channel (by its key, "rpm") or a
// channel of the loaded definition (by its name, "oilPressure"), with the dial that suits it.

#include <optional>
#include <string>
#include <vector>

#include "definitions/gauge_configurations.h"
#include "telemetry/sample.h"
#include "widgets/round_gauge.h"

namespace qz {

// The channels beyond the standard ones the views offer (the loaded definition's, the adapter's
// or a replayed log's), and the gauges a definition suggests.
struct DefinitionGaugeChannels {
    std::vector<std::string> names;
    std::vector<std::string> units;
    std::vector<GaugeConfiguration> gauges;
    // Each channel's resolution in decimals (channel_display_decimals); may be shorter.
    std::vector<int> decimals;
    // Where their values come from (SampleChannels::source): a sample from elsewhere has none
    // of them.
    std::string source;

    std::optional<std::size_t> index_of(const std::string& name) const;
};

// The keys the gauges show before the user chooses.
inline const std::string DEFAULT_GAUGE_KEYS[2] = {"rpm", "speed"};

// A key a gauge can show: a standard channel's key or one of the definition's channel names.
bool is_gauge_key(const std::string& key, const DefinitionGaugeChannels& definition);

// The dial for `key`. Standard channels take the channel table's full scale (the tachometer and
// speedometer keep their own faces); definition channels the definition's suggested gauge, else
// a round scale above `seen_max`, the largest value seen so far, and show their value at the
// channel's resolution (its gauge's digits, else its scale's decimals).
GaugeDial gauge_dial(const std::string& key, const DefinitionGaugeChannels& definition,
                     double seen_max);

// The dial's scale fits a value seen: nothing to change, or the larger scale to move to. Only
// scales chosen from the values seen grow.
bool scale_grows_with_values(const std::string& key, const DefinitionGaugeChannels& definition);

// The smallest of 1, 2, 2.5 and 5 times a power of ten at or above `value` × 1.1; 1 at least.
double round_scale_above(double value);

// The value `key` has in `sample`; nothing when the sample did not bring it.
std::optional<double> gauge_reading(const Sample& sample, const std::string& key,
                                    const DefinitionGaugeChannels& definition);

// The hover note of a gauge that shows `key`.
std::string gauge_note(const std::string& key, const DefinitionGaugeChannels& definition);

}  // namespace qz

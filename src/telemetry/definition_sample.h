#pragma once
// From a definition link's channel values to the Sample the window's cards, gauges, graph, power
// estimate and log read: each standard channel is found by the names real definition files give
// it, and converted to the unit the window shows (°C, km/h, AFR).

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "definitions/output_channels.h"
#include "telemetry/sample.h"

namespace qz {

// The ratio that turns lambda into an air-fuel ratio when a definition sends only lambda.
inline constexpr double STOICHIOMETRIC_AFR = 14.7;

class StandardChannelMap {
public:
    StandardChannelMap() = default;
    explicit StandardChannelMap(const OutputChannelDefinition& definition);

    // The output channel that feeds a standard channel, or nothing.
    std::optional<std::size_t> index(Channel channel) const {
        return sources_[static_cast<std::size_t>(channel)].index;
    }

    // The output channel's value that shows as `shown` for a standard channel (the inverse of the
    // unit conversion); used by the bench simulator.
    double from_shown(Channel channel, double shown) const {
        const Source& s = sources_[static_cast<std::size_t>(channel)];
        return (shown - s.offset) / s.factor;
    }

    // The sample for one block's values (the definition's order), stamped `timestamp`. A standard
    // channel whose value is unavailable in this block is not delivered.
    Sample sample(std::shared_ptr<const std::vector<double>> values, double timestamp) const;

private:
    struct Source {
        std::optional<std::size_t> index;
        double factor = 1.0;  // shown = value × factor + offset
        double offset = 0.0;
        double power = 0.0;  // 10^decimals of a converted value; 0: shown as decoded
    };
    std::array<Source, CHANNEL_COUNT> sources_{};
};

}  // namespace qz

#pragma once
// What a session's samples say about themselves: where they come from, the name of each value of
// `Sample::extra` and the resolution every value is shown at. A view finds a channel's value by
// its name in the sample's own set, and only when the set comes from the source the view shows:
// a value never appears under the name that happens to stand at its position in another list.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

class SampleChannels {
public:
    // `source` tells sessions' channel sets apart ("ELM327", a loaded definition's key, a
    // replayed log's); `decimals` is per name (missing ones: the shortest form); `standard` the
    // resolution of the sample's standard fields (none: the shortest form, as a line gives them).
    SampleChannels(std::string source, std::vector<std::string> names,
                   std::vector<std::optional<int>> decimals,
                   std::array<std::optional<int>, CHANNEL_COUNT> standard);
    // Shared, never copied: the index looks into the names it holds.
    SampleChannels(const SampleChannels&) = delete;
    SampleChannels& operator=(const SampleChannels&) = delete;

    const std::string& source() const { return source_; }
    const std::vector<std::string>& names() const { return names_; }
    std::optional<std::size_t> index_of(std::string_view name) const;
    std::optional<int> decimals(std::size_t index) const;
    std::optional<int> standard_decimals(Channel channel) const {
        return standard_[static_cast<std::size_t>(channel)];
    }

private:
    std::string source_;
    std::vector<std::string> names_;
    std::vector<std::optional<int>> decimals_;
    std::array<std::optional<int>, CHANNEL_COUNT> standard_;
    std::unordered_map<std::string_view, std::size_t> index_;  // views names_
};

// A line profile's samples: no named values, every number as the line gave it.
const std::shared_ptr<const SampleChannels>& line_sample_channels();

class OutputChannelDefinition;

// The "ELM327" profile's samples: every quantity the program decodes, by key ("rpm", "PID_10"),
// at its shown resolution; the standard fields at the resolution of the quantity that fills them.
const std::shared_ptr<const SampleChannels>& obd_sample_channels();
inline constexpr std::string_view OBD_CHANNELS_SOURCE = "ELM327";

// A definition link's samples, from `source`: the output channels by name, each at
// `display_decimals` (its gauge's digits, else its own; channel_display_decimals), and the
// standard fields at the resolution of the channel that feeds them.
std::shared_ptr<const SampleChannels> definition_sample_channels(
    std::string source, const OutputChannelDefinition& definition,
    const std::vector<int>& display_decimals);

// The value of the channel `name` in `sample` when the sample's channels come from `source`;
// nothing when they come from elsewhere, do not name it, or it is not a number now.
std::optional<double> named_value(const Sample& sample, std::string_view source,
                                  std::string_view name);
// The resolution that channel is shown at, under the same conditions; nothing: shortest form.
std::optional<int> named_decimals(const Sample& sample, std::string_view source,
                                  std::string_view name);
// Its text at its resolution ("62.9", "850"); "—" when named_value() gives nothing.
std::string named_text(const Sample& sample, std::string_view source, std::string_view name);

// The resolution of a standard channel in `sample`; nothing: the shortest form.
std::optional<int> standard_decimals(const Sample& sample, Channel channel);

}  // namespace qz

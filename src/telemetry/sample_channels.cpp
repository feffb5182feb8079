/*
 * Builds the channel sets that samples point to and finds a sample's extra values through them by
 * name. The line and ELM327 sets are built once and shared, while a definition's set is built on
 * each call. A lookup matches the source first, then turns the name into an index, which must
 * stand for the same position in the set's names as in Sample::extra.
 */
#include "telemetry/sample_channels.h"

#include <cmath>

#include "definitions/output_channels.h"
#include "telemetry/definition_sample.h"
#include "telemetry/obd/obd_pids.h"
#include "text/number_format.h"

namespace qz {

// The index is filled in the body because its keys are views into names_, which has its final
// strings only once the members are set. Changing names_ later would leave those views dangling.
SampleChannels::SampleChannels(std::string source, std::vector<std::string> names,
                               std::vector<std::optional<int>> decimals,
                               std::array<std::optional<int>, CHANNEL_COUNT> standard)
    : source_(std::move(source)),
      names_(std::move(names)),
      decimals_(std::move(decimals)),
      standard_(standard) {
    // The first of two equal names wins, as a definition's own lookup does.
    for (std::size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], i);
}

std::optional<std::size_t> SampleChannels::index_of(std::string_view name) const {
    const auto it = index_.find(name);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

// The list may be shorter than the names; an index past its end has no fixed resolution.
std::optional<int> SampleChannels::decimals(std::size_t index) const {
    return index < decimals_.size() ? decimals_[index] : std::nullopt;
}

const std::shared_ptr<const SampleChannels>& line_sample_channels() {
    // With no names in it, this set makes every lookup by name come back empty.
    static const std::shared_ptr<const SampleChannels> line =
        std::make_shared<const SampleChannels>("línea", std::vector<std::string>{},
                                               std::vector<std::optional<int>>{},
                                               std::array<std::optional<int>, CHANNEL_COUNT>{});
    return line;
}

const std::shared_ptr<const SampleChannels>& obd_sample_channels() {
    static const std::shared_ptr<const SampleChannels> obd = [] {
        std::vector<std::string> names;
        std::vector<std::optional<int>> decimals;
        std::array<std::optional<int>, CHANNEL_COUNT> standard{};
        // Names and decimals grow together, so one index fits both. Where two quantities fill the
        // same standard channel, the later one sets its resolution; the air-fuel ratio is set
        // after the loop and so overrides anything put there.
        for (const obd::PidQuantity& q : obd::pid_quantities()) {
            names.emplace_back(q.key);
            decimals.emplace_back(obd::shown_decimals(q));
            if (q.channel) standard[static_cast<std::size_t>(*q.channel)] = obd::shown_decimals(q);
        }
        // The air-fuel ratio is lambda × 14.7: a lambda step of 0.001 is 0.0147 of it.
        standard[static_cast<std::size_t>(Channel::afr)] = 2;
        return std::make_shared<const SampleChannels>(
            std::string(OBD_CHANNELS_SOURCE), std::move(names), std::move(decimals), standard);
    }();
    return obd;
}

std::shared_ptr<const SampleChannels> definition_sample_channels(
    std::string source, const OutputChannelDefinition& definition,
    const std::vector<int>& display_decimals) {
    const auto& channels = definition.channels();
    std::vector<std::string> names;
    std::vector<std::optional<int>> decimals;
    names.reserve(channels.size());
    decimals.reserve(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        names.push_back(channels[i].name);
        // A short display list is allowed: with 2 entries for 5 channels, the first two use the
        // list and the other three the definition's own digits.
        decimals.emplace_back(i < display_decimals.size() ? display_decimals[i]
                                                          : definition.decimals(i));
    }
    std::array<std::optional<int>, CHANNEL_COUNT> standard{};
    const StandardChannelMap map(definition);
    // Each standard field takes the decimals already chosen for the channel that feeds it, so both
    // show alike. A field without such a channel keeps no resolution.
    for (std::size_t c = 0; c < CHANNEL_COUNT; ++c)
        if (const auto index = map.index(static_cast<Channel>(c)); index && *index < names.size())
            standard[c] = decimals[*index];
    return std::make_shared<const SampleChannels>(std::move(source), std::move(names),
                                                  std::move(decimals), standard);
}

namespace {

// The source is compared before the name because different sets can use the same name for
// different positions. A sample without a set matches nothing.
std::optional<std::size_t> index_in(const Sample& sample, std::string_view source,
                                    std::string_view name) {
    if (!sample.channels || sample.channels->source() != source) return std::nullopt;
    return sample.channels->index_of(name);
}

}  // namespace

std::optional<double> named_value(const Sample& sample, std::string_view source,
                                  std::string_view name) {
    const auto index = index_in(sample, source, name);
    // The values come separately from the names, so they may be absent or fewer; the bound is
    // checked against the values themselves.
    if (!index || !sample.extra || *index >= sample.extra->size()) return std::nullopt;
    const double value = (*sample.extra)[*index];
    // NaN marks a channel that could not be computed, and an infinity is treated the same way.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Does not look at the value, so the resolution is known even while the channel has no usable
// number.
std::optional<int> named_decimals(const Sample& sample, std::string_view source,
                                  std::string_view name) {
    const auto index = index_in(sample, source, name);
    if (!index) return std::nullopt;
    return sample.channels->decimals(*index);
}

std::string named_text(const Sample& sample, std::string_view source, std::string_view name) {
    const auto value = named_value(sample, source, name);
    // Leaving here means only a finite number reaches the formatting.
    if (!value) return "—";
    return text::at_resolution(*value, named_decimals(sample, source, name));
}

std::optional<int> standard_decimals(const Sample& sample, Channel channel) {
    if (!sample.channels) return std::nullopt;
    return sample.channels->standard_decimals(channel);
}

}  // namespace qz

#pragma once
// What a session of samples amounts to: when it ran, and the lowest, mean and highest value of
// each channel its source delivered. The session report prints these; they hold no Qt.

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "telemetry/sample.h"

namespace qz {

// Over the samples that delivered a channel with a finite value; count 0 means none did (the
// report then shows "—"). Not-a-number and infinite readings are left out, not averaged.
struct ChannelStats {
    std::size_t count = 0;
    double min = 0.0;
    double mean = 0.0;
    double max = 0.0;
};

std::array<ChannelStats, CHANNEL_COUNT> channel_stats(std::span<const Sample> samples);

// The same for a definition link's output channel `index` (Sample::extra); samples without that
// many output values do not count.
ChannelStats extra_channel_stats(std::span<const Sample> samples, std::size_t index);

// The first and last finite time stamp (seconds since the epoch); `any` is false when no sample
// has one.
struct SessionTimes {
    bool any = false;
    double start = 0.0;
    double end = 0.0;
    double duration() const { return any ? end - start : 0.0; }
};
SessionTimes session_times(std::span<const Sample> samples);

// A stamp as local "YYYY-MM-DD HH:MM:SS" (fraction dropped); "—" when it is not finite.
std::string local_date_time_text(double seconds_since_epoch);

// A length of time in whole seconds, fraction dropped: "45 s", "8 min 20 s", "1 h 02 min 05 s".
// Negative or not finite: "—".
std::string duration_text(double seconds);

}  // namespace qz

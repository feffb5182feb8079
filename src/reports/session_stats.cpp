/*
 * Boils samples down to count, lowest, mean and highest value per channel, finds the span of their
 * time stamps, and turns times into text. Both channel functions feed an Accumulator one reading
 * at a time and take its result at the end, so built-in and extra channels follow the same rules
 * for missing and non-finite values. The functions keep nothing between calls.
 */
#include "reports/session_stats.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "reports/pdf_summary.h"
#include "text/local_time.h"
#include "text/number_format.h"

namespace qz {

namespace {

// Sums in long double: two thousand readings near the largest double still give a finite mean.
class Accumulator {
public:
    void add(double value) {
        if (!std::isfinite(value)) return;
        // The first reading sets both bounds; the zeros of a fresh ChannelStats would otherwise
        // remain as the minimum of readings that are all positive.
        if (stats_.count == 0) {
            stats_.min = stats_.max = value;
        } else {
            stats_.min = std::min(stats_.min, value);
            stats_.max = std::max(stats_.max, value);
        }
        ++stats_.count;
        sum_ += value;
    }
    ChannelStats result() const {
        ChannelStats out = stats_;
        if (out.count > 0) {
            const long double mean = sum_ / static_cast<long double>(out.count);
            // Rounding can leave the mean a hair outside the readings it comes from.
            out.mean = std::clamp(static_cast<double>(mean), out.min, out.max);
        }
        return out;
    }

private:
    ChannelStats stats_;
    long double sum_ = 0.0L;
};

}  // namespace

std::array<ChannelStats, CHANNEL_COUNT> channel_stats(std::span<const Sample> samples) {
    std::array<Accumulator, CHANNEL_COUNT> sums;
    for (const Sample& s : samples)
        for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) {
            const auto channel = static_cast<Channel>(k);
            // The count is kept per channel, so one missing from some samples is averaged over the
            // others instead of being pulled towards zero.
            if (s.has(channel)) sums[k].add(field_of(s, channel));
        }
    std::array<ChannelStats, CHANNEL_COUNT> out;
    for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) out[k] = sums[k].result();
    return out;
}

ChannelStats extra_channel_stats(std::span<const Sample> samples, std::size_t index) {
    Accumulator sum;
    for (const Sample& s : samples)
        if (s.extra && index < s.extra->size()) sum.add((*s.extra)[index]);
    return sum.result();
}

SessionTimes session_times(std::span<const Sample> samples) {
    SessionTimes times;
    for (const Sample& s : samples) {
        if (!std::isfinite(s.timestamp)) continue;
        if (!times.any) {
            times = {true, s.timestamp, s.timestamp};
            continue;
        }
        // Taking the smaller and larger stamp, not the first and last sample, keeps the duration
        // from going negative when samples are out of order.
        times.start = std::min(times.start, s.timestamp);
        times.end = std::max(times.end, s.timestamp);
    }
    return times;
}

std::string local_date_time_text(double seconds_since_epoch) {
    // Beyond what time_t and the calendar hold there is no date to show.
    if (!std::isfinite(seconds_since_epoch) || std::abs(seconds_since_epoch) > 1e11) return "—";
    // Floor, not the bare cast, which rounds towards zero: -0.5 belongs to second -1, not 0.
    const auto whole = static_cast<std::time_t>(std::floor(seconds_since_epoch));
    std::string out = local_minute_text(whole).substr(0, 10);
    out += ' ';
    out += text::local_clock_text(seconds_since_epoch);
    return out;
}

std::string duration_text(double seconds) {
    // The upper bound also keeps the conversion to long long within range.
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds > 1e15) return "—";
    const auto whole = static_cast<long long>(std::floor(seconds));
    const long long hours = whole / 3600;
    // 3725 s gives 1 hour, 3725 / 60 = 62 and 62 % 60 = 2 minutes, and 5 seconds: "1 h 02 min 05
    // s".
    const long long minutes = whole / 60 % 60;
    const long long secs = whole % 60;
    std::string out;
    if (hours > 0) {
        out = text::integer(hours) + " h ";
        text::append_padded(out, minutes, 2);
        out += " min ";
        text::append_padded(out, secs, 2);
    } else if (minutes > 0) {
        out = text::integer(minutes) + " min ";
        text::append_padded(out, secs, 2);
    } else {
        out = text::integer(secs);
    }
    return out + " s";
}

}  // namespace qz

/*
 * Replays a log by mapping a monotonic clock to a position in log time and handing on the rows
 * that position has passed. The position is an anchor, a log time paired with a clock reading,
 * plus the time elapsed since, scaled by the speed. Play, pause, speed changes and seeks each
 * renew the anchor, while next_row_ marks the first row not yet handed on.
 */
#include "logs/log_replay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "logs/log_naming.h"
#include "text/clamp.h"

namespace qz {

std::optional<RecordedStart> recorded_start(const LogData& log, std::string_view file_name,
                                            std::optional<double> modified) {
    if (log.time_kind == LogTimeKind::epoch_seconds && !log.empty() &&
        std::isfinite(log.start_time()))
        return RecordedStart{log.start_time(), false};
    if (const auto named = time_in_file_name(file_name)) return RecordedStart{*named, false};
    if (modified && std::isfinite(*modified)) {
        // Row numbers are turned into seconds first: a span of 600 rows takes 600 / 10 = 60
        // seconds off the file's date.
        const double span = log.time_kind == LogTimeKind::row_number
                                ? log.duration() / LogReplay::ROWS_PER_SECOND
                                : log.duration();
        return RecordedStart{*modified - (std::isfinite(span) ? span : 0.0), true};
    }
    return std::nullopt;
}

LogReplay::LogReplay(std::shared_ptr<const LogData> log, SampleSink on_sample, LogClock monotonic,
                     double start)
    : log_(log ? std::move(log) : std::make_shared<const LogData>()),
      on_sample_(std::move(on_sample)),
      monotonic_(std::move(monotonic)),
      start_(start) {
    if (log_->time_kind == LogTimeKind::row_number) time_scale_ = 1.0 / ROWS_PER_SECOND;
    channel_columns_.resize(CHANNEL_COUNT);
    std::vector<bool> standard(log_->columns.size(), false);
    for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
        channel_columns_[c] = log_->channel_column(static_cast<Channel>(c));
        if (channel_columns_[c]) standard[*channel_columns_[c]] = true;
    }
    // Columns that no channel claimed keep their file order here; sample_at fills extra in the
    // same order, so names and values match by index.
    for (std::size_t i = 0; i < log_->columns.size(); ++i)
        if (!standard[i]) {
            extra_columns_.push_back(i);
            extra_names_.push_back(log_->columns[i].name);
        }
    anchor_position_ = log_->start_time();
    anchor_clock_ = monotonic_();
}

double LogReplay::seconds_of(double log_time) const {
    return log_time * time_scale_;
}

double LogReplay::position() const {
    if (!playing_) return anchor_position_;
    // Dividing by time_scale_ turns seconds into log units: 2 seconds at 1.5× in a log of row
    // numbers is 2 * 1.5 / 0.1 = 30 rows.
    const double elapsed = (monotonic_() - anchor_clock_) * speed_ / time_scale_;
    return std::min(anchor_position_ + std::max(0.0, elapsed), log_->end_time());
}

double LogReplay::fraction() const {
    const double span = log_->duration();
    return span > 0 ? clamp((position() - log_->start_time()) / span, 0.0, 1.0) : 0.0;
}

void LogReplay::play() {
    if (playing_) return;
    // Playing again after the end starts over from the first row.
    if (finished()) seek(log_->start_time());
    anchor_clock_ = monotonic_();
    playing_ = true;
}

void LogReplay::pause() {
    if (!playing_) return;
    // Must come before playing_ is cleared, since position() returns the old anchor once paused.
    anchor_position_ = position();
    anchor_clock_ = monotonic_();
    playing_ = false;
}

void LogReplay::set_speed(double speed) {
    if (!std::isfinite(speed)) return;
    // The time played so far is settled at the old speed. Otherwise, going from 1× to 4× after 10
    // seconds would jump from 10 to 40.
    anchor_position_ = position();
    anchor_clock_ = monotonic_();
    speed_ = clamp(speed, MIN_SPEED, MAX_SPEED);
}

void LogReplay::seek(double log_time) {
    if (std::isnan(log_time)) return;
    anchor_position_ = clamp(log_time, log_->start_time(), log_->end_time());
    anchor_clock_ = monotonic_();
    // Picks the first row at or after the position, so a row exactly at the target is still
    // played.
    next_row_ = static_cast<std::size_t>(
        std::lower_bound(log_->time.begin(), log_->time.end(), anchor_position_) -
        log_->time.begin());
}

void LogReplay::seek_fraction(double fraction) {
    if (std::isnan(fraction)) return;
    seek(log_->start_time() + clamp(fraction, 0.0, 1.0) * log_->duration());
}

std::size_t LogReplay::tick() {
    if (!playing_) return 0;
    const double now_position = position();
    const auto& time = log_->time;
    // Rows exactly at the current position count as due. The search begins at next_row_, so no row
    // is handed on twice without a seek.
    const std::size_t end = static_cast<std::size_t>(
        std::upper_bound(time.begin() + static_cast<std::ptrdiff_t>(next_row_), time.end(),
                         now_position) -
        time.begin());
    std::size_t from = next_row_;
    // With 5000 rows due, the oldest 3000 are passed over for good, as next_row_ moves to the end
    // regardless.
    if (end - from > MAX_ROWS_PER_TICK) from = end - MAX_ROWS_PER_TICK;
    // Moved before the sink runs, so a seek made from inside the sink is not overwritten
    // afterwards.
    next_row_ = end;
    for (std::size_t row = from; row < end; ++row)
        if (on_sample_) on_sample_(sample_at(row, stamp_of(row)));
    if (finished()) {
        // Once stopped, position() reads the anchor alone, which would otherwise still hold an
        // earlier place.
        anchor_position_ = log_->end_time();
        playing_ = false;
    }
    return end - from;
}

double LogReplay::stamp_of(std::size_t row) const {
    const double t = log_->time[row];
    if (log_->time_kind == LogTimeKind::epoch_seconds) return t;
    // Subtracting the log's first time lets a log that begins at 120 seconds stamp its row at 130
    // as start_ + 10.
    return start_ + seconds_of(t - log_->start_time());
}

Sample LogReplay::sample_at(std::size_t row, double stamp) const {
    Sample s;
    s.valid = true;
    s.timestamp = stamp;
    for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
        if (!channel_columns_[c]) continue;
        if (const auto v = log_->value(*channel_columns_[c], row)) {
            const Channel channel = static_cast<Channel>(c);
            field_of(s, channel) = *v;
            // Only cells with a value are marked delivered, which tells a missing reading from a
            // real zero.
            s.delivered.add(channel);
        }
    }
    if (!extra_columns_.empty()) {
        auto extra = std::make_shared<std::vector<double>>();
        extra->reserve(extra_columns_.size());
        for (std::size_t column : extra_columns_)
            extra->push_back(
                log_->value(column, row).value_or(std::numeric_limits<double>::quiet_NaN()));
        s.extra = std::move(extra);
    }
    return s;
}

}  // namespace qz

#pragma once
// Plays an opened log as if its samples arrived now: each row becomes a Sample stamped with the
// wall clock at the moment it is due, at 0.5× to 10× the pace it was logged at. The caller drives
// it from a timer (tick) and hands the samples on like a transport's, so everything that shows
// live data works unchanged.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logs/log_file.h"
#include "logs/log_writer.h"
#include "telemetry/sample.h"

namespace qz {

class LogReplay {
public:
    static constexpr double MIN_SPEED = 0.5;
    static constexpr double MAX_SPEED = 10.0;
    // A tick that finds more rows due (a stalled timer, a long sleep) hands on only the newest
    // this many: the sample buffer would keep no more anyway.
    static constexpr std::size_t MAX_ROWS_PER_TICK = 2000;
    // A log without a time column plays this many rows per second at 1×.
    static constexpr double ROWS_PER_SECOND = 10.0;

    using SampleSink = std::function<void(const Sample&)>;

    // `monotonic` paces the replay, `wall` stamps the samples. Paused at the log's start.
    LogReplay(std::shared_ptr<const LogData> log, SampleSink on_sample,
              LogClock monotonic = steady_seconds, LogClock wall = wall_clock_seconds);

    void play();
    void pause();
    bool playing() const { return playing_; }

    // Clamped to [MIN_SPEED, MAX_SPEED]; the position so far is kept.
    void set_speed(double speed);
    double speed() const { return speed_; }

    // Moves to a time of the log (clamped to its span); rows before it are not played.
    void seek(double log_time);
    // The same as a share of the log's span, 0 to 1, for a position slider.
    void seek_fraction(double fraction);

    // Where the replay stands, in log time and as a share of the span.
    double position() const;
    double fraction() const;
    bool finished() const { return next_row_ >= log_->rows(); }

    // Hands on every row now due, in order; returns how many. Stops playing after the last row.
    std::size_t tick();

    // The log's columns that are no standard channel, in the order of Sample::extra.
    const std::vector<std::string>& extra_names() const { return extra_names_; }
    const LogData& log() const { return *log_; }

    // Row `row` as a Sample stamped `stamp`: the standard channels found by name, delivered where
    // the row holds a value; every other column in `extra`.
    Sample sample_at(std::size_t row, double stamp) const;

private:
    double seconds_of(double log_time) const;

    std::shared_ptr<const LogData> log_;
    SampleSink on_sample_;
    LogClock monotonic_;
    LogClock wall_;
    double time_scale_ = 1.0;  // seconds per unit of the log's time column
    std::vector<std::optional<std::size_t>> channel_columns_;
    std::vector<std::size_t> extra_columns_;
    std::vector<std::string> extra_names_;
    bool playing_ = false;
    double speed_ = 1.0;
    double anchor_clock_ = 0.0;     // monotonic time of the last re-anchoring
    double anchor_position_ = 0.0;  // log time at anchor_clock_
    std::size_t next_row_ = 0;
};

}  // namespace qz

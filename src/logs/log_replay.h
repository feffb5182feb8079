#pragma once
// Plays an opened log as if its samples arrived now, at 0.5× to 10× the pace it was logged at:
// each row becomes a Sample stamped with the time it was recorded (never the moment it is played),
// so rates, graphs, exports and reports read the log's own times at any speed. The caller drives
// it from a timer (tick) and hands the samples on like a transport's, so everything that shows
// live data works unchanged.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logs/log_file.h"
#include "logs/log_writer.h"
#include "telemetry/sample.h"

namespace qz {

// When a log's first row was recorded, in seconds since the epoch.
struct RecordedStart {
    double seconds = 0.0;
    bool from_file_date = false;  // the file's date less the log's span: its contents say nothing
};

// As far as the file tells: an epoch time column gives it; else a date and time in the file's
// name (the logs this program writes); else the file's last change (`modified`, seconds since the
// epoch) less the log's span, since a log is written up to its end. Nothing without any of them.
std::optional<RecordedStart> recorded_start(const LogData& log, std::string_view file_name,
                                            std::optional<double> modified);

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

    // `monotonic` paces the replay. A row is stamped `start` (when the log's first row was
    // recorded, seconds since the epoch) plus its time into the log; a log whose time column holds
    // epoch seconds keeps them as they are. Paused at the log's start.
    LogReplay(std::shared_ptr<const LogData> log, SampleSink on_sample,
              LogClock monotonic = steady_seconds, double start = 0.0);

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
    // The time row `row` was recorded, seconds since the epoch.
    double stamp_of(std::size_t row) const;

private:
    double seconds_of(double log_time) const;

    std::shared_ptr<const LogData> log_;
    SampleSink on_sample_;
    LogClock monotonic_;
    double start_ = 0.0;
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

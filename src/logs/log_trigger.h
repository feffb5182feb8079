#pragma once
// When a log starts and stops by itself: it starts when rpm or TPS rises above a chosen value and
// stops once that has been false for a while. A manual start always works and is only ended by a
// manual stop; a manual stop waits for the condition to drop before it can start again, so the
// user's stop is not undone by the next sample.

#include <optional>

#include "telemetry/sample.h"

namespace qz {

struct LogTriggerSettings {
    std::optional<double> rpm_above;  // start when rpm exceeds this
    std::optional<double> tps_above;  // or when TPS exceeds this
    double stop_after = 5.0;          // seconds the condition must stay false before stopping
    bool automatic() const { return rpm_above.has_value() || tps_above.has_value(); }
    bool operator==(const LogTriggerSettings&) const = default;
};

enum class LogCommand { none, start, stop };

class LogTrigger {
public:
    explicit LogTrigger(LogTriggerSettings settings = {}) : settings_(settings) {}

    // Whether a sample meets the start condition (a channel the sample lacks never does).
    bool condition(const Sample& sample) const;

    // Each arriving sample, in order; says whether the log must start or stop now.
    LogCommand on_sample(const Sample& sample);

    // For the refresh tick, with the wall clock: a link that went quiet stops an automatic log
    // after the same wait.
    LogCommand on_time(double now);

    void manual_start();
    void manual_stop();

    bool logging() const { return logging_; }
    bool started_automatically() const { return logging_ && automatic_run_; }
    const LogTriggerSettings& settings() const { return settings_; }
    void set_settings(LogTriggerSettings settings) { settings_ = settings; }

private:
    LogTriggerSettings settings_;
    bool logging_ = false;
    bool automatic_run_ = false;
    bool armed_ = true;  // false after a manual stop, until the condition drops
    double last_true_ = 0.0;
    std::optional<double> false_since_;  // the first sample of the current false run
};

}  // namespace qz

/*
 * Turns samples and clock ticks into start and stop commands. on_sample records whether the
 * condition holds before it decides, then hands a running log to on_time, so both entry points
 * stop a log by the same rule.
 */
#include "logs/log_trigger.h"

namespace qz {

bool LogTrigger::condition(const Sample& sample) const {
    if (settings_.rpm_above && sample.has(Channel::rpm) && sample.rpm > *settings_.rpm_above)
        return true;
    return settings_.tps_above && sample.has(Channel::tps) && sample.tps > *settings_.tps_above;
}

LogCommand LogTrigger::on_sample(const Sample& sample) {
    const bool met = settings_.automatic() && condition(sample);
    if (met) {
        last_true_ = sample.timestamp;
        false_since_.reset();
    } else if (!false_since_) {
        // Only the first false sample sets this, so later ones don't postpone the stop: false from
        // 10.0 with stop_after 5 stops at 15.0.
        false_since_ = sample.timestamp;
    }
    if (!logging_) {
        if (!met) {
            armed_ = true;
            return LogCommand::none;
        }
        if (!armed_) return LogCommand::none;
        logging_ = true;
        automatic_run_ = true;
        return LogCommand::start;
    }
    return on_time(sample.timestamp);
}

LogCommand LogTrigger::on_time(double now) {
    // A manual run leaves here whatever the quiet time.
    if (!logging_ || !automatic_run_) return LogCommand::none;
    // Without samples since the last one that met it, the quiet time counts as false.
    const double since = false_since_.value_or(last_true_);
    if (now - since < settings_.stop_after) return LogCommand::none;
    logging_ = false;
    automatic_run_ = false;
    return LogCommand::stop;
}

void LogTrigger::manual_start() {
    logging_ = true;
    automatic_run_ = false;
}

void LogTrigger::manual_stop() {
    logging_ = false;
    automatic_run_ = false;
    armed_ = false;
}

}  // namespace qz

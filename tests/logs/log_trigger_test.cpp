/*
 * Runs scripted sequences of samples, manual commands and quiet ticks through the log trigger and
 * checks its answer after each step. Samples and ticks return a start or stop command, while
 * manual calls return nothing and show only in logging(). Time comes entirely from the script, so
 * no test waits. The last test asks the condition directly, without any logging state.
 */
#include "logs/log_trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

Sample at(double t, double rpm, double tps) {
    Sample s;
    s.rpm = rpm;
    s.tps = tps;
    s.valid = true;
    s.timestamp = t;
    // The condition looks at the delivered channels as well as the values, so without this the rpm
    // and tps set above would not count.
    s.delivered = LINE_PROFILE_CHANNELS;
    return s;
}

// One scripted step: a sample (or a manual command, or a quiet tick) and what must follow.
struct Step {
    enum Kind { sample, manual_start, manual_stop, tick } kind;
    double t;
    double rpm = 0;
    double tps = 0;
    LogCommand expected = LogCommand::none;
};

// Needs one logging_after entry for each step, since both lists are read with the same index.
void run(const char* name, LogTriggerSettings settings, const std::vector<Step>& steps,
         const std::vector<bool>& logging_after) {
    SCOPED_TRACE(name);
    LogTrigger trigger(settings);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& step = steps[i];
        // Stays none for manual steps, which matches the default expected command in Step.
        LogCommand got = LogCommand::none;
        switch (step.kind) {
            case Step::sample:
                got = trigger.on_sample(at(step.t, step.rpm, step.tps));
                break;
            case Step::manual_start:
                trigger.manual_start();
                break;
            case Step::manual_stop:
                trigger.manual_stop();
                break;
            case Step::tick:
                got = trigger.on_time(step.t);
                break;
        }
        EXPECT_EQ(got, step.expected);
        EXPECT_EQ(trigger.logging(), logging_after[i]);
    }
}

TEST(LogTrigger, ScriptedStreams) {
    // Start above 3000 rpm or above 20 TPS; stop after 2 s with neither met.
    const LogTriggerSettings rpm_or_tps{3000.0, 20.0, 2.0};
    using S = Step;
    const auto start = LogCommand::start;
    const auto stop = LogCommand::stop;
    // Exactly 3000 does not start, 3001 does. The dip at 3 s is cancelled by 3500 at 4 s, so the
    // wait begins again at 5 s: 1.9 s have passed at 6.9, and the full 2.0 s at 7 stop the log.
    run("rpm above starts, two seconds below stops", rpm_or_tps,
        {{S::sample, 0, 900},
         {S::sample, 1, 3000},
         {S::sample, 2, 3001, 0, start},
         {S::sample, 3, 2500},
         {S::sample, 4, 3500},
         {S::sample, 5, 1000},
         {S::sample, 6.9, 1000},
         {S::sample, 7, 1000, 0, stop},
         {S::sample, 8, 1000}},
        {false, false, true, true, true, true, true, false, false});
    run("TPS alone starts it too", rpm_or_tps,
        {{S::sample, 0, 900, 20}, {S::sample, 1, 900, 21, start}}, {false, true});
    // With no samples arriving, the wait runs from the last one, at 0, even though it met the
    // condition.
    run("a quiet link stops an automatic log on the tick", rpm_or_tps,
        {{S::sample, 0, 4000, 0, start}, {S::tick, 1.5}, {S::tick, 2.0, 0, 0, stop}},
        {true, true, false});
    run("a manual start runs until a manual stop", rpm_or_tps,
        {{S::manual_start, 0},
         {S::sample, 1, 900},
         {S::sample, 60, 900},
         {S::tick, 120},
         {S::manual_stop, 121}},
        {true, true, true, true, false});
    // The 900 rpm sample at 3 s re-arms the trigger; until the condition has dropped once, 4000
    // rpm is ignored.
    run("a manual stop is not undone while the condition holds", rpm_or_tps,
        {{S::sample, 0, 4000, 0, start},
         {S::manual_stop, 1},
         {S::sample, 2, 4000},
         {S::sample, 3, 900},
         {S::sample, 4, 4000, 0, start}},
        {true, false, false, false, true});
    run("without conditions only a manual start logs", LogTriggerSettings{},
        {{S::sample, 0, 9000, 100}, {S::manual_start, 1}, {S::sample, 100, 0}},
        {false, true, true});
}

TEST(LogTrigger, AChannelTheSampleLacksNeverMeetsTheCondition) {
    const LogTrigger trigger({1000.0, std::nullopt, 5.0});
    Sample s = at(0, 5000, 0);
    EXPECT_TRUE(trigger.condition(s));
    // The rpm field still holds 5000; only its mark as delivered is gone.
    s.delivered.remove(Channel::rpm);
    EXPECT_FALSE(trigger.condition(s));
}

}  // namespace
}  // namespace qz

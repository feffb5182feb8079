#include "workspace/session/value_age.h"

#include <gtest/gtest.h>

#include <optional>

#include "text/local_time.h"

namespace qz {
namespace {

// When values count as aged: a source that went away ages them at once, a quiet one after 2 s;
// before the first sample there is nothing to age.
TEST(ValueAge, AgesAfterTwoQuietSecondsOrAtOnceWhenTheSourceIsGone) {
    struct Case {
        const char* what;
        bool any_sample;
        bool source_up;
        double quiet_seconds;  // since the last new data
        bool aged;
    };
    const Case cases[] = {
        {"nothing received yet", false, true, 60.0, false},
        {"nothing received, link down", false, false, 0.0, false},
        {"just arrived", true, true, 0.0, false},
        {"quiet just under the limit", true, true, 1.999, false},
        {"quiet exactly the limit", true, true, 2.0, true},
        {"quiet long", true, true, 600.0, true},
        {"link down, data just in", true, false, 0.0, true},
        {"link down, quiet", true, false, 5.0, true},
        {"monotonic time behind the arrival", true, true, -1.0, true},
    };
    for (const Case& c : cases) {
        ValueAge age;
        if (c.any_sample) age.observe(7, 100.0, 1718000000.0);
        age.set_source_up(c.source_up);
        EXPECT_EQ(age.stale(100.0 + c.quiet_seconds), c.aged) << c.what;
    }
}

// Only a running total other than the last one seen is new data: the same snapshot handed on
// every tick does not keep the values fresh, and new data brings them back at once, even after
// the source came back with nothing new.
TEST(ValueAge, OnlyNewDataRestartsTheClock) {
    ValueAge age;
    EXPECT_EQ(age.since_text(), "");
    EXPECT_EQ(age.last_arrival(), std::nullopt);
    age.observe(10, 0.0, 1718000000.0);
    age.observe(10, 1.5, 1718000001.5);  // the same samples again
    EXPECT_FALSE(age.stale(1.9));
    EXPECT_TRUE(age.stale(2.1));
    EXPECT_EQ(age.last_arrival(), 1718000000.0);
    EXPECT_EQ(age.since_text(), "sin datos desde " + text::local_clock_text(1718000000.0));

    age.set_source_up(false);
    EXPECT_TRUE(age.stale(2.1));
    age.set_source_up(true);  // the link is back, no data yet: still old values
    EXPECT_TRUE(age.stale(2.2));
    age.observe(11, 2.3, 1718000002.3);
    EXPECT_FALSE(age.stale(2.3));
    EXPECT_EQ(age.last_arrival(), 1718000002.3);
}

}  // namespace
}  // namespace qz

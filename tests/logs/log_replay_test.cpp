#include "logs/log_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "telemetry/sample_buffer.h"

namespace qz {
namespace {

// A log of `rows` rows, 0.1 s apart: rpm 1000 + row, AFR missing on every fifth row, and a
// column no standard channel has.
std::shared_ptr<const LogData> ten_hertz_log(std::size_t rows) {
    auto log = std::make_shared<LogData>();
    log->columns = {{"RPM", "rpm", {}}, {"AFR", "AFR", {}}, {"dwell", "ms", {}}};
    for (std::size_t i = 0; i < rows; ++i) {
        log->time.push_back(5.0 + 0.1 * static_cast<double>(i));
        log->columns[0].values.push_back(1000.0f + static_cast<float>(i));
        log->columns[1].values.push_back(i % 5 == 0 ? NAN : 14.7f);
        log->columns[2].values.push_back(3.0f);
    }
    return log;
}

struct Clocks {
    double steady = 50.0;
    double wall = 1765950000.0;
    void advance(double seconds) {
        steady += seconds;
        wall += seconds;
    }
};

TEST(LogReplay, PlaysIntoTheBufferInOrderAtTheAskedPace) {
    Clocks clocks;
    SampleBuffer buffer;
    LogReplay replay(
        ten_hertz_log(100), [&](const Sample& s) { buffer.append(s); },
        [&] { return clocks.steady; }, [&] { return clocks.wall; });
    EXPECT_EQ(replay.tick(), 0u) << "paused until played";
    replay.play();
    EXPECT_EQ(replay.tick(), 1u) << "the first row is due at once";

    clocks.advance(1.0);
    EXPECT_EQ(replay.tick(), 10u);
    replay.set_speed(4.0);
    clocks.advance(0.5);
    EXPECT_EQ(replay.tick(), 20u) << "at 4x half a second plays two seconds of log";
    replay.set_speed(0.5);
    clocks.advance(1.0);
    EXPECT_EQ(replay.tick(), 5u);
    replay.set_speed(25.0);
    EXPECT_EQ(replay.speed(), LogReplay::MAX_SPEED);

    const std::vector<Sample> got = buffer.all();
    ASSERT_EQ(got.size(), 36u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].rpm, 1000.0 + i);
        EXPECT_TRUE(got[i].valid);
        EXPECT_EQ(got[i].has(Channel::afr), i % 5 != 0) << i;
        ASSERT_TRUE(got[i].extra);
        EXPECT_EQ(*got[i].extra, std::vector<double>{3.0});
        if (i > 0) EXPECT_GE(got[i].timestamp, got[i - 1].timestamp);
    }
    EXPECT_EQ(replay.extra_names(), std::vector<std::string>{"dwell"});
    // Stamped as if each row arrived when it fell due: the last tick's rows spread over the
    // second that passed, half a second of log per second.
    EXPECT_DOUBLE_EQ(got.back().timestamp, clocks.wall);
    EXPECT_NEAR(got[31].timestamp, clocks.wall - 0.8, 1e-6);
}

TEST(LogReplay, PauseSeekAndTheEnd) {
    Clocks clocks;
    std::vector<double> rpm;
    LogReplay replay(
        ten_hertz_log(50), [&](const Sample& s) { rpm.push_back(s.rpm); },
        [&] { return clocks.steady; }, [&] { return clocks.wall; });
    replay.play();
    clocks.advance(0.25);
    replay.tick();
    replay.pause();
    clocks.advance(10.0);
    EXPECT_EQ(replay.tick(), 0u);
    EXPECT_DOUBLE_EQ(replay.position(), 5.25);

    replay.seek_fraction(0.5);  // the log spans 5.0 to 9.9
    EXPECT_DOUBLE_EQ(replay.position(), 7.45);
    replay.play();
    clocks.advance(0.1);
    replay.tick();
    EXPECT_EQ(rpm, (std::vector<double>{1000, 1001, 1002, 1025}));

    clocks.advance(100.0);
    EXPECT_EQ(replay.tick(), 24u);
    EXPECT_TRUE(replay.finished());
    EXPECT_FALSE(replay.playing());
    EXPECT_DOUBLE_EQ(replay.fraction(), 1.0);
    replay.play();
    EXPECT_EQ(replay.tick(), 1u) << "playing at the end starts again";
}

TEST(LogReplay, ALongStallHandsOnOnlyTheNewestRows) {
    Clocks clocks;
    std::vector<double> rpm;
    LogReplay replay(
        ten_hertz_log(5000), [&](const Sample& s) { rpm.push_back(s.rpm); },
        [&] { return clocks.steady; }, [&] { return clocks.wall; });
    replay.play();
    clocks.advance(450.0);
    EXPECT_EQ(replay.tick(), LogReplay::MAX_ROWS_PER_TICK);
    EXPECT_EQ(rpm.back(), 1000.0 + 4500);
    EXPECT_EQ(rpm.front(), 1000.0 + 4500 - LogReplay::MAX_ROWS_PER_TICK + 1);
}

}  // namespace
}  // namespace qz

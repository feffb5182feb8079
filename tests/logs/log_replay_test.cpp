/*
 * Plays in-memory logs through a replay whose clock the test moves by hand, and checks which rows
 * come out, with what time stamps. Each tick hands the rows that have become due to a callback,
 * which appends them to a buffer or a vector for comparison. Speed changes how many rows fall due
 * per clock second, while stamps stay tied to the recorded time. Other tests cover where that
 * recorded start is taken from, pausing, seeking, reaching the end, and the limit on rows per
 * tick.
 */
#include "logs/log_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "logs/log_naming.h"
#include "telemetry/sample_buffer.h"

namespace qz {
namespace {

// A log of `rows` rows, 0.1 s apart: rpm 1000 + row, AFR missing on every fifth row, and a
// column no standard channel has.
std::shared_ptr<const LogData> ten_hertz_log(std::size_t rows) {
    auto log = std::make_shared<LogData>();
    log->columns = {{"RPM", "rpm", {}}, {"AFR", "AFR", {}}, {"dwell", "ms", {}}};
    for (std::size_t i = 0; i < rows; ++i) {
        // Time starts at 5.0 rather than 0, so a replay that mistook log time for time since the
        // first row would fail the position and stamp checks.
        log->time.push_back(5.0 + 0.1 * static_cast<double>(i));
        log->columns[0].values.push_back(1000.0f + static_cast<float>(i));
        // NAN stands for an empty cell; the replayed sample must then lack the channel instead of
        // carrying a NaN value.
        log->columns[1].values.push_back(i % 5 == 0 ? NAN : 14.7f);
        log->columns[2].values.push_back(3.0f);
    }
    return log;
}

// The replay reads this through a lambda that captures it by reference, so it has to outlive the
// replay and each advance is seen at the next tick.
struct Clocks {
    double steady = 50.0;
    void advance(double seconds) { steady += seconds; }
};

// When the test logs were recorded: their first row's stamp.
constexpr double RECORDED = 1765950000.0;

TEST(LogReplay, PlaysIntoTheBufferInOrderAtTheAskedPace) {
    Clocks clocks;
    SampleBuffer buffer;
    LogReplay replay(
        ten_hertz_log(100), [&](const Sample& s) { buffer.append(s); },
        [&] { return clocks.steady; }, RECORDED);
    EXPECT_EQ(replay.tick(), 0u) << "paused until played";
    replay.play();
    EXPECT_EQ(replay.tick(), 1u) << "the first row is due at once";

    clocks.advance(1.0);
    // Rows 1 to 10, at 5.1 to 6.0 s of log time; row 0 went out on the tick before.
    EXPECT_EQ(replay.tick(), 10u);
    replay.set_speed(4.0);
    clocks.advance(0.5);
    EXPECT_EQ(replay.tick(), 20u) << "at 4x half a second plays two seconds of log";
    replay.set_speed(0.5);
    clocks.advance(1.0);
    // One second at half speed covers 0.5 s of log, which is five rows.
    EXPECT_EQ(replay.tick(), 5u);
    // A speed above the limit is clamped, not refused.
    replay.set_speed(25.0);
    EXPECT_EQ(replay.speed(), LogReplay::MAX_SPEED);

    const std::vector<Sample> got = buffer.all();
    // 1 + 10 + 20 + 5 rows. The assert stops the test here on a mismatch, before the loops below
    // compare row by row.
    ASSERT_EQ(got.size(), 36u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].rpm, 1000.0 + i);
        EXPECT_TRUE(got[i].valid);
        EXPECT_EQ(got[i].has(Channel::afr), i % 5 != 0) << i;
        // The column without a standard channel travels in the extra values, matched by position
        // to extra_names().
        ASSERT_TRUE(got[i].extra);
        EXPECT_EQ(*got[i].extra, std::vector<double>{3.0});
        if (i > 0) {
            EXPECT_GE(got[i].timestamp, got[i - 1].timestamp);
        }
    }
    EXPECT_EQ(replay.extra_names(), std::vector<std::string>{"dwell"});
    // Stamped with the time each row was recorded, whatever the pace it was played at.
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i].timestamp, RECORDED + 0.1 * static_cast<double>(i), 1e-6) << i;
}

// A 20 Hz log played at several speeds for the same wall time: the samples keep the log's 0.05 s
// steps from the recorded start, only their number changes.
TEST(LogReplay, SamplesKeepTheLogsOwnTimesAtEverySpeed) {
    auto log = std::make_shared<LogData>();
    log->columns = {{"RPM", "rpm", {}}};
    for (int i = 0; i < 400; ++i) {
        log->time.push_back(0.05 * i);
        log->columns[0].values.push_back(900.0f + static_cast<float>(i));
    }
    // Rows are 2 s times the speed, divided by 0.05 s, plus the one at the start: 2x gives 4 /
    // 0.05 + 1 = 81. At 10x that would be 401, but the log ends after 400.
    const struct {
        double speed;
        std::size_t rows;  // played in 2 s
    } cases[] = {{1.0, 41}, {2.0, 81}, {0.5, 21}, {10.0, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        Clocks clocks;
        std::vector<Sample> got;
        LogReplay replay(
            log, [&](const Sample& s) { got.push_back(s); }, [&] { return clocks.steady; },
            RECORDED);
        replay.set_speed(c.speed);
        replay.play();
        for (int tick = 0; tick < 8; ++tick) {
            // A quarter second is exact in binary, so eight steps add up to 2 s without rounding.
            clocks.advance(0.25);
            replay.tick();
        }
        ASSERT_EQ(got.size(), c.rows);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].rpm, 900.0 + static_cast<double>(i));
            EXPECT_NEAR(got[i].timestamp, RECORDED + 0.05 * static_cast<double>(i), 1e-6) << i;
        }
    }
}

// The recorded start passed in is 5.0, far from the column's times, so the stamps can match only
// if the column wins over it. The quarter-second fractions are exact in a double, which allows
// comparing with plain equality.
TEST(LogReplay, AnEpochTimeColumnIsKeptAsItIs) {
    const LogData log = parse_log_text(
        "timestamp,rpm\r\n1765950000.25,850.0\r\n1765950000.5,900.0\r\n1765950000.75,950.0\r\n");
    ASSERT_EQ(log.time_kind, LogTimeKind::epoch_seconds);
    Clocks clocks;
    std::vector<double> stamps;
    LogReplay replay(
        std::make_shared<const LogData>(log),
        [&](const Sample& s) { stamps.push_back(s.timestamp); }, [&] { return clocks.steady; },
        5.0);
    replay.set_speed(2.0);
    replay.play();
    // At 2x this covers 2 s of log, more than the 0.5 s it spans, so one tick delivers all three
    // rows.
    clocks.advance(1.0);
    replay.tick();
    EXPECT_EQ(stamps, (std::vector<double>{1765950000.25, 1765950000.5, 1765950000.75}));
}

// Where the recorded start comes from, in order: the epoch time column, the date and time in the
// file's name, the file's date less the log's span, else nothing.
TEST(LogReplay, TheRecordedStartComesFromTheFileAsFarAsItTells) {
    const LogData epoch = parse_log_text("timestamp,rpm\n1765950000.25,850\n1765950010.25,900\n");
    const LogData relative = parse_log_text("Time,rpm\n0,850\n12.5,900\n");
    const double named = *time_in_file_name("registro_2026-12-17_04-35-12.csv");
    // The first case offers all three sources at once and later ones take them away, so each row
    // shows which source comes next. The file's date marks the end of the log, hence 12.5 s less
    // for the start.
    const struct {
        const LogData* log;
        const char* name;
        std::optional<double> modified;
        std::optional<double> start;
        bool from_file_date;
    } cases[] = {
        {&epoch, "registro_2026-12-17_04-35-12.csv", 1800000000.0, 1765950000.25, false},
        {&relative, "registro_2026-12-17_04-35-12.csv", 1800000000.0, named, false},
        {&relative, "pista.csv", 1800000000.0, 1800000000.0 - 12.5, true},
        {&relative, "pista.csv", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RecordedStart> got = recorded_start(*c.log, c.name, c.modified);
        ASSERT_EQ(got.has_value(), c.start.has_value());
        // Both sides are empty here, as the assert above has checked, so there is nothing more to
        // compare.
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->seconds, *c.start);
        EXPECT_EQ(got->from_file_date, c.from_file_date);
    }
}

TEST(LogReplay, PauseSeekAndTheEnd) {
    Clocks clocks;
    std::vector<double> rpm;
    LogReplay replay(
        ten_hertz_log(50), [&](const Sample& s) { rpm.push_back(s.rpm); },
        [&] { return clocks.steady; }, RECORDED);
    replay.play();
    clocks.advance(0.25);
    replay.tick();
    replay.pause();
    // Time spent paused must not count: the position stays at 5.25 and play() resumes from there
    // without a jump.
    clocks.advance(10.0);
    EXPECT_EQ(replay.tick(), 0u);
    EXPECT_DOUBLE_EQ(replay.position(), 5.25);

    replay.seek_fraction(0.5);  // the log spans 5.0 to 9.9
    // 5.0 + 0.5 * 4.9 = 7.45, between row 24 (7.4) and row 25 (7.5).
    EXPECT_DOUBLE_EQ(replay.position(), 7.45);
    replay.play();
    clocks.advance(0.1);
    replay.tick();
    // The seek skips rows 3 to 24 without handing them on; 0.1 s later the position is 7.55 and
    // row 25 has come due.
    EXPECT_EQ(rpm, (std::vector<double>{1000, 1001, 1002, 1025}));

    clocks.advance(100.0);
    // Rows 26 to 49 remain. Running out of rows also ends playing, with no call to pause().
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
        [&] { return clocks.steady; }, RECORDED);
    replay.play();
    // The position becomes 455.0, so rows 0 to 4500 are due in a single tick. The older ones are
    // dropped, and the rows kept end at row 4500. The log has 5000 rows, so its end plays no part.
    clocks.advance(450.0);
    EXPECT_EQ(replay.tick(), LogReplay::MAX_ROWS_PER_TICK);
    EXPECT_EQ(rpm.back(), 1000.0 + 4500);
    EXPECT_EQ(rpm.front(), 1000.0 + 4500 - LogReplay::MAX_ROWS_PER_TICK + 1);
}

}  // namespace
}  // namespace qz

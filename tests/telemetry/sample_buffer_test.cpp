/*
 * Checks a bounded buffer that keeps the newest samples, counts all that were ever appended and
 * groups them into sessions with a source. Readers take copies through last, all, newest, snapshot
 * and session, or pass the running total back to since to get what is new. Because that total
 * serves as the reader's position, clearing or overflowing must not reset it. A session can start
 * at once or wait for the next sample.
 */
#include "telemetry/sample_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace qz {
namespace {

// The rpm serves as a serial number, so the tests can tell which samples were kept and in what
// order.
Sample numbered(int n) {
    Sample s;
    s.rpm = n;
    s.valid = true;
    return s;
}

TEST(SampleBuffer, KeepsTheNewest2000) {
    SampleBuffer buffer;
    for (int n = 1; n <= 2001; ++n) buffer.append(numbered(n));
    const auto all = buffer.all();
    // ASSERT because front() and back() on an empty container are undefined.
    ASSERT_EQ(all.size(), 2000u);
    EXPECT_EQ(all.front().rpm, 2);
    EXPECT_EQ(all.back().rpm, 2001);
    const auto newest = buffer.newest();
    EXPECT_EQ(newest.sample->rpm, 2001);
    // count is what the buffer holds now, total what it has ever received; they part at the first
    // overflow.
    EXPECT_EQ(newest.count, 2000u);
    EXPECT_EQ(newest.total, 2001u);
}

TEST(SampleBuffer, LastGivesTheNewestOldestFirst) {
    SampleBuffer buffer;
    EXPECT_TRUE(buffer.last(100).empty());
    EXPECT_FALSE(buffer.newest().sample.has_value());
    for (int n = 1; n <= 150; ++n) buffer.append(numbered(n));
    const auto last = buffer.last(100);
    ASSERT_EQ(last.size(), 100u);
    EXPECT_EQ(last.front().rpm, 51);
    EXPECT_EQ(last.back().rpm, 150);
    // Asking for more than is held returns what there is.
    EXPECT_EQ(buffer.last(500).size(), 150u);
}

TEST(SampleBuffer, ClearEmptiesButTheRunningTotalGoesOn) {
    SampleBuffer buffer;
    for (int n = 1; n <= 5; ++n) buffer.append(numbered(n));
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    // If clear reset the total, a reader holding the old value would be ahead of the buffer and
    // since could not tell what is new.
    EXPECT_EQ(buffer.total_appended(), 5u);
    buffer.append(numbered(6));
    EXPECT_EQ(buffer.newest().total, 6u);
    EXPECT_EQ(buffer.newest().count, 1u);
}

// Once per tick a consumer asks for what came since it last looked; a clear or an overflow
// between two ticks loses samples, never repeats one.
TEST(SampleBuffer, SinceGivesEachSampleOnce) {
    SampleBuffer buffer(10);
    auto fresh = buffer.since(0);
    EXPECT_TRUE(fresh.samples.empty());
    EXPECT_EQ(fresh.total, 0u);
    for (int n = 1; n <= 3; ++n) buffer.append(numbered(n));
    fresh = buffer.since(fresh.total);
    ASSERT_EQ(fresh.samples.size(), 3u);
    EXPECT_EQ(fresh.samples.front().rpm, 1);
    EXPECT_TRUE(buffer.since(fresh.total).samples.empty());
    // Seventeen samples go into ten places, so 4 to 10 are lost before the reader looks again and
    // 11 to 20 remain.
    for (int n = 4; n <= 20; ++n) buffer.append(numbered(n));
    fresh = buffer.since(fresh.total);
    ASSERT_EQ(fresh.samples.size(), 10u);  // only what the buffer still holds
    EXPECT_EQ(fresh.samples.front().rpm, 11);
    EXPECT_EQ(fresh.samples.back().rpm, 20);
    buffer.append(numbered(21));
    buffer.clear();
    buffer.append(numbered(22));
    // The reader stands at 20 and the total is 22, so two samples are new by count, but 21 was
    // cleared. Just 22 comes back, and no older sample fills the gap.
    fresh = buffer.since(fresh.total);
    ASSERT_EQ(fresh.samples.size(), 1u);
    EXPECT_EQ(fresh.samples.front().rpm, 22);
    EXPECT_EQ(fresh.total, 22u);
}

TEST(SampleBuffer, ConcurrentAppendsAndCopiesStayConsistent) {
    SampleBuffer buffer;
    std::thread writer([&] {
        for (int n = 1; n <= 20000; ++n) buffer.append(numbered(n));
    });
    for (int i = 0; i < 2000; ++i) {
        const auto copy = buffer.last(100);
        // Neighbours must differ by exactly one, which fails if a copy were taken halfway through
        // an append. Starting at 1 lets an empty copy pass while the writer has not begun.
        for (std::size_t k = 1; k < copy.size(); ++k) ASSERT_EQ(copy[k].rpm, copy[k - 1].rpm + 1);
    }
    // The final counts are certain only once the writer has finished.
    writer.join();
    EXPECT_EQ(buffer.total_appended(), 20000u);
    EXPECT_EQ(buffer.newest().sample->rpm, 20000);
}

// A session ends only when the next begins: a replay's samples stay until a new connection's
// first sample, and a connection that never delivers leaves them whole.
TEST(SampleBuffer, SessionsFollowEachOtherWithTheirSources) {
    SampleBuffer buffer;
    SampleSource replay;
    replay.kind = SampleSource::Kind::replay;
    replay.file = "registro_2026-12-17_04-35-12.csv";
    replay.recorded_start = 1765950000.0;
    SampleSource live;
    live.kind = SampleSource::Kind::live;
    live.profile = "MegaSquirt";
    live.port = "/dev/ttyUSB0";

    buffer.append(numbered(1));
    // Starts at once: sample 1 is dropped, though it still counts in the running total checked
    // below.
    buffer.start_session(replay);
    EXPECT_EQ(buffer.size(), 0u);
    for (int n = 2; n <= 4; ++n) buffer.append(numbered(n));
    const std::uint64_t first = buffer.snapshot(1).session;

    // Only notes the source. Samples, source and session number stay as they are until something
    // is appended.
    buffer.start_session_on_next_sample(live);
    SampleBuffer::Session held = buffer.session();
    EXPECT_EQ(held.samples.size(), 3u) << "the replay stays exportable until the link delivers";
    EXPECT_EQ(held.source, replay);
    EXPECT_EQ(held.number, first);

    // This sample triggers the waiting session and is also its first member, so the replay's three
    // are gone and this one is kept.
    buffer.append(numbered(5));
    held = buffer.session();
    ASSERT_EQ(held.samples.size(), 1u);
    EXPECT_EQ(held.samples[0].rpm, 5);
    EXPECT_EQ(held.source, live);
    EXPECT_EQ(held.number, first + 1);
    EXPECT_EQ(buffer.snapshot(10).session, first + 1);
    EXPECT_EQ(buffer.total_appended(), 5u);

    // A replay started before the link delivered cancels the link's pending session.
    buffer.start_session_on_next_sample(live);
    buffer.start_session(replay);
    buffer.append(numbered(6));
    EXPECT_EQ(buffer.source(), replay);
    // The count goes up by one, not two: a session cancelled before its first sample never takes a
    // number.
    EXPECT_EQ(buffer.session().number, first + 2);
    EXPECT_EQ(buffer.size(), 1u);
}

}  // namespace
}  // namespace qz

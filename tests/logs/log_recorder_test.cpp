#include "logs/log_recorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "logs/log_file.h"
#include "logs/log_naming.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

Sample at(double t, double rpm) {
    Sample s;
    s.rpm = rpm;
    s.map = 50;
    s.valid = true;
    s.timestamp = t;
    s.delivered = {Channel::rpm, Channel::map};
    return s;
}

const double T0 = 1765950000.0;

// Ticks of half a second, two samples each, as the window would hand them on.
struct Drive {
    LogRecorder& recorder;
    double t = T0;
    void tick(double rpm) {
        const std::vector<Sample> fresh = {at(t + 0.25, rpm), at(t + 0.5, rpm)};
        t += 0.5;
        recorder.on_tick(fresh, t);
    }
};

TEST(LogRecorder, ConditionsOpenAndCloseFilesNamedByTheirStart) {
    test::TempDir dir;
    double steady = 0;
    LogRecorder recorder({dir.path(), {}, {3000.0, std::nullopt, 2.0}}, [&] { return steady; });
    Drive drive{recorder};
    drive.tick(900);
    EXPECT_FALSE(recorder.recording());
    EXPECT_FALSE(recorder.status_text());
    const double started = drive.t + 0.5;
    drive.tick(3500);
    ASSERT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.file(), dir.path() / log_file_name(started));
    for (int i = 0; i < 5; ++i) drive.tick(3500);
    EXPECT_EQ(*recorder.status_text(), recording_status_text(log_file_name(started), 2.25, 12));
    for (int i = 0; i < 6; ++i) drive.tick(900);
    EXPECT_FALSE(recorder.recording()) << "two seconds below the condition";
    const auto log = read_log_file(recorder.file());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->columns.size(), 2u);
    // The rows after the condition dropped are logged until the stop: 12 + 2 s of 900 rpm.
    EXPECT_EQ(log->rows(), 12u + 8u);
    EXPECT_EQ(log->value(0, 0), 3500.0);
    EXPECT_EQ(log->value(0, 19), 900.0);
}

TEST(LogRecorder, AManualStartOpensAtOnceAndAFailureStopsAutomaticStarts) {
    test::TempDir dir;
    const auto folder = dir.file("registros");
    LogRecorder recorder({folder, {"Motor", {"rpm"}}, {3000.0, std::nullopt, 2.0}});
    const Sample newest = at(T0, 800);
    recorder.start(&newest, T0);
    ASSERT_TRUE(recorder.recording());
    Drive drive{recorder, T0};
    drive.tick(800);
    recorder.stop();
    EXPECT_FALSE(recorder.recording());
    const auto log = read_log_file(recorder.file());
    ASSERT_TRUE(log);
    ASSERT_EQ(log->columns.size(), 1u) << "the profile keeps rpm only";
    EXPECT_EQ(log->rows(), 2u);

    // A folder that cannot be made: the message reaches the caller, and the conditions wait for
    // the next manual start rather than fail again on every sample.
    test::write_file_bytes(dir.file("plain"), "x");
    recorder.set_settings({dir.file("plain"), {}, {3000.0, std::nullopt, 2.0}});
    drive.tick(3500);
    EXPECT_FALSE(recorder.logging()) << "a manual stop holds while the condition does";
    drive.tick(900);
    EXPECT_THROW(drive.tick(3500), FileError);
    EXPECT_FALSE(recorder.recording());
    EXPECT_NO_THROW(drive.tick(3500));
    EXPECT_NO_THROW(drive.tick(900));
    EXPECT_NO_THROW(drive.tick(3500));
    EXPECT_FALSE(recorder.logging());
}

}  // namespace
}  // namespace qz

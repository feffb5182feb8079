#include "logs/log_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "logs/log_file.h"
#include "support/temp_dir.h"
#include "text/errors.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qz {
namespace {

Sample line_sample(double t, double rpm) {
    Sample s;
    s.rpm = rpm;
    s.map = 40.5;
    s.tps = 12;
    s.clt = 85;
    s.afr = 14.1;
    s.battery = 13.8;
    s.valid = true;
    s.timestamp = t;
    s.delivered = LINE_PROFILE_CHANNELS;
    return s;
}

struct FakeClock {
    double now = 100.0;
    LogClock clock() {
        return [this] { return now; };
    }
};

TEST(LogLayout, ProfilesKeepTheNamedChannels) {
    const std::vector<std::string> extra = {"dwell", "egoCorrection", "RPM"};
    struct Case {
        const char* name;
        LogProfile profile;
        std::vector<std::string> header;
    };
    const std::vector<Case> cases = {
        {"all by default",
         {},
         {"Time", "rpm", "map", "tps", "clt", "afr", "battery", "dwell", "egoCorrection", "RPM"}},
        {"a profile, any letter case",
         {"Carburación", {"RPM", "afr", "dwell"}},
         {"Time", "rpm", "afr", "dwell", "RPM"}},
        {"a profile naming nothing delivered", {"Vacío", {"egt"}}, {"Time"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_layout(LINE_PROFILE_CHANNELS, extra, c.profile).header(), c.header);
    }
    EXPECT_EQ(log_layout(LINE_PROFILE_CHANNELS, extra, {"x", {"dwell"}}).extra_indices,
              std::vector<std::size_t>{0});
}

// A definition channel that feeds the standard channel of its name is one column, not two.
TEST(LogLayout, EachChannelIsOneColumn) {
    const std::vector<std::string> extra = {"rpm", "map", "coolant", "tps", "afr", "dwell"};
    const LogLayout layout = log_layout(LINE_PROFILE_CHANNELS, extra);
    EXPECT_EQ(layout.header(), (std::vector<std::string>{"Time", "rpm", "map", "tps", "clt", "afr",
                                                         "battery", "coolant", "dwell"}));
    EXPECT_EQ(layout.extra_indices, (std::vector<std::size_t>{2, 5}));
    // A profile that keeps only the definition's "rpm" still gets it once.
    EXPECT_EQ(log_layout(LINE_PROFILE_CHANNELS, extra, {"x", {"rpm"}}).header(),
              (std::vector<std::string>{"Time", "rpm"}));
}

// Rows written are the rows read back: time from the first row, every delivered value, empty
// cells for channels a sample lacks and for extra values that could not be computed.
TEST(LogWriter, WritesRowsTheReaderReadsBack) {
    test::TempDir dir;
    const auto path = dir.file("sub/folder/run.csv");
    const std::vector<std::string> extra_names = {"dwell", "Boost, psi"};
    LogWriter writer(path, log_layout(LINE_PROFILE_CHANNELS, extra_names));
    Sample a = line_sample(1765950000.125, 850);
    a.extra = std::make_shared<std::vector<double>>(
        std::vector<double>{3.5, std::numeric_limits<double>::quiet_NaN()});
    Sample b = line_sample(1765950000.375, 900);
    b.delivered.remove(Channel::afr);
    writer.append(a);
    writer.append(b);
    EXPECT_EQ(writer.rows(), 2u);
    EXPECT_DOUBLE_EQ(writer.duration(), 0.25);
    writer.close();

    EXPECT_EQ(test::read_file_bytes(path),
              "Time,rpm,map,tps,clt,afr,battery,dwell,\"Boost, psi\"\r\n"
              "0.000,850.0,40.5,12.0,85.0,14.1,13.8,3.5,\r\n"
              "0.250,900.0,40.5,12.0,85.0,,13.8,,\r\n");
    const auto log = read_log_file(path);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->time, (std::vector<double>{0.0, 0.25}));
    EXPECT_EQ(log->columns.size(), 8u);
    EXPECT_EQ(log->columns[7].name, "Boost, psi");
    EXPECT_FALSE(log->value(4, 1));
    EXPECT_EQ(log->value(6, 0), 3.5);
}

// A user folder with letters beyond ASCII ("José", "Año ñ") is where most logs go on Windows:
// the file is made there, under its own name, and read back.
TEST(LogWriter, WritesIntoAFolderNamedBeyondAscii) {
    test::TempDir dir;
    const auto path = dir.file("Año ñ/José €.csv");
    LogWriter writer(path, log_layout(LINE_PROFILE_CHANNELS, {}));
    writer.append(line_sample(10.0, 850));
    writer.close();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(text::path_to_utf8(path.filename()), "José €.csv");
    const auto log = read_log_file(path);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->time, std::vector<double>{0.0});
}

TEST(LogWriter, RowsReachTheFileWithinASecond) {
    test::TempDir dir;
    FakeClock clock;
    const auto path = dir.file("run.csv");
    LogWriter writer(path, log_layout(LINE_PROFILE_CHANNELS, {}), clock.clock());
    const auto header_bytes = test::read_file_bytes(path).size();
    EXPECT_EQ(writer.bytes_on_disk(), header_bytes);

    for (int i = 0; i < 10; ++i) {
        clock.now += 0.09;
        writer.append(line_sample(i * 0.09, 900));
    }
    EXPECT_EQ(test::read_file_bytes(path).size(), header_bytes) << "held less than a second";
    clock.now += 0.1;
    writer.append(line_sample(1.0, 900));
    EXPECT_EQ(parse_log_text(test::read_file_bytes(path)).rows(), 11u);

    // A quiet link: the refresh tick writes what waits.
    writer.append(line_sample(1.1, 900));
    clock.now += 0.5;
    writer.flush_if_due();
    EXPECT_EQ(parse_log_text(test::read_file_bytes(path)).rows(), 11u);
    clock.now += 0.5;
    writer.flush_if_due();
    EXPECT_EQ(parse_log_text(test::read_file_bytes(path)).rows(), 12u);
}

TEST(LogWriter, AFolderThatCannotBeMadeIsAFileError) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("plain"), "x");
    try {
        LogWriter writer(dir.file("plain/run.csv"), {});
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("No se pudo crear el registro: [Errno ", 0), 0u)
            << e.what();
    }
}

TEST(LogWriter, AFolderRemovedWhileLoggingStopsTheLog) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not remove a folder while a file in it is open";
#endif
    test::TempDir dir;
    FakeClock clock;
    const auto folder = dir.file("registros");
    LogWriter writer(folder / "run.csv", log_layout(LINE_PROFILE_CHANNELS, {}), clock.clock());
    writer.append(line_sample(0, 900));
    std::filesystem::remove_all(folder);
    clock.now += 1.0;
    try {
        writer.append(line_sample(1, 900));
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        const std::string message = e.what();
        EXPECT_EQ(
            message.rfind("El registro se detuvo: no se pudo escribir run.csv (la carpeta ", 0), 0u)
            << message;
        EXPECT_NE(message.find("Lo escrito hasta ahora se conserva"), std::string::npos);
    }
    EXPECT_FALSE(writer.is_open());
    EXPECT_NO_THROW(writer.append(line_sample(2, 900)));
    EXPECT_NO_THROW(writer.close());
}

#ifndef _WIN32

// Runs `body` in a child process and returns its exit status.
template <class Body>
int in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A disk that fills: the writer stops with the message, and the file still ends with a whole line
// that the reader takes with every row before it.
TEST(LogWriter, AFullDiskLeavesAFileEndingInAWholeLine) {
    test::TempDir dir;
    const auto path = dir.file("full.csv");
    const int status = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{5000, 5000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        FakeClock clock;
        LogWriter writer(path, log_layout(LINE_PROFILE_CHANNELS, {}), clock.clock());
        try {
            for (int i = 0; i < 100000; ++i) {
                clock.now += 0.05;
                writer.append(line_sample(i * 0.05, 1000 + i));
            }
        } catch (const FileError& e) {
            const std::string message = e.what();
            return message.find("El registro se detuvo") == 0 && !writer.is_open() ? 0 : 4;
        }
        return 5;
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string bytes = test::read_file_bytes(path);
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    const LogData log = parse_log_text(bytes);
    EXPECT_EQ(log.skipped_lines, 0u);
    for (std::size_t r = 0; r < log.rows(); ++r) ASSERT_EQ(log.value(0, r), 1000.0 + r);
}

// The writer killed mid-run: everything but the last second is in the file, and the file reads
// up to its last complete line.
TEST(LogWriter, AKilledWriterLosesAtMostTheLastSecond) {
    test::TempDir dir;
    const auto path = dir.file("killed.csv");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        try {
            FakeClock clock;
            LogWriter writer(path, log_layout(LINE_PROFILE_CHANNELS, {}), clock.clock());
            // 20 ms apart: 500 samples are ten seconds of the fake clock.
            for (int i = 0; i < 500; ++i) {
                clock.now += 0.02;
                writer.append(line_sample(i * 0.02, i));
            }
            (void)!::write(ready[1], "x", 1);
            // Then keep logging with the real clock until killed.
            LogWriter live(dir.file("live.csv"), log_layout(LINE_PROFILE_CHANNELS, {}));
            for (int i = 0;; ++i) live.append(line_sample(i * 0.001, i));
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(300000);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const LogData log = parse_log_text(test::read_file_bytes(path));
    EXPECT_GE(log.rows(), 450u) << "more than a second lost";
    EXPECT_LE(log.rows(), 500u);
    for (std::size_t r = 0; r < log.rows(); ++r) ASSERT_EQ(log.value(0, r), double(r));

    // The one killed while writing at full speed: whole rows, in order, up to its last line.
    const std::string live = test::read_file_bytes(dir.file("live.csv"));
    const LogData live_log = parse_log_text(live);
    EXPECT_GT(live_log.rows(), 0u);
    EXPECT_EQ(live_log.skipped_lines, 0u);
    for (std::size_t r = 0; r < live_log.rows(); ++r) ASSERT_EQ(live_log.value(0, r), double(r));
}

#endif

}  // namespace
}  // namespace qz

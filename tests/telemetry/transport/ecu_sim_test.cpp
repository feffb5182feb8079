// qz-ecu-sim end to end: the built tool runs as a user runs it, and the workstation's transport
// reads it over the pseudo-terminal it makes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reports/csv_export.h"
#include "sim_process.h"
#include "simulator/sim_stream.h"
#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "support/temp_dir.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/port_registry.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

using Collector = test::SampleCollector;

// Sets only the seed, rate and fault share. The other fields keep their defaults, so a test that
// compares against this model must pass the tool the same three settings and leave its other
// options alone.
sim::StreamConfig model_config(std::uint64_t seed, double rate, double faults = 0.0) {
    sim::StreamConfig config;
    config.seed = seed;
    config.rate_hz = rate;
    config.fault_share = faults;
    return config;
}

// The frames the tool sends for these settings, as it computes them.
std::vector<sim::SimLine> expected_lines(const sim::StreamConfig& config, std::size_t count) {
    // Runs the generator inside the test process instead of reading anything from the tool. Equal
    // settings must give equal lines, which lets the tests know in advance every value and every
    // damaged line.
    sim::SimulatorStream stream(config);
    std::vector<sim::SimLine> lines;
    while (lines.size() < count) {
        auto line = stream.next();
        // A stream that ends early gives fewer than `count` lines, so callers that index the
        // result depend on asking for no more than it yields.
        if (!line) break;
        lines.push_back(std::move(*line));
    }
    return lines;
}

// Compares doubles with == on purpose: a value written as text and parsed back must be the same
// number to the last bit, not merely close. The six comparisons share one expectation so that a
// failure prints the whole sample beside the whole frame.
void expect_same_values(const Sample& s, const TelemetryFrame& f, std::size_t index) {
    EXPECT_TRUE(s.rpm == f.rpm && s.map == f.map_kpa && s.tps == f.tps && s.clt == f.clt &&
                s.afr == f.afr && s.battery == f.battery)
        << "sample " << index << ": got " << s.rpm << "," << s.map << "," << s.tps << "," << s.clt
        << "," << s.afr << "," << s.battery << " expected " << f.rpm << "," << f.map_kpa << ","
        << f.tps << "," << f.clt << "," << f.afr << "," << f.battery;
}

// Gives each test an empty runtime folder of its own, seen both by this process and by the tool it
// starts. Port notes from a simulator the user has running can't leak into the results. `start`
// launches the tool, the test connects `transport_` to the device returned, and `collect` waits
// for the samples and for the tool's exit.
class SimulatorOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable leaves `saved_` empty, which is different from one set to an empty
        // string. TearDown needs that difference to put back exactly what was there.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        // Goes first so that no sample is still being delivered while the environment is changed
        // back.
        transport_.disconnect();
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Starts the tool and returns the device path it prints.
    std::string start(const std::vector<std::string>& args,
                      std::vector<std::pair<std::string, std::string>> env = {}) {
        // The child must use the same folder as this process, or the registry lookups made here
        // would not find its note.
        env.emplace_back("XDG_RUNTIME_DIR", runtime_.path().string());
        sim_ = std::make_unique<test::SimProcess>(args, env);
        // The path is known only once the tool has made its pseudo-terminal, so this line also
        // tells the test that the device is ready to open.
        const std::string device = sim_->first_line(5s);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. `collect` has the same limit, so after a failure here the
        // test goes on.
        EXPECT_THAT(device, ::testing::StartsWith("/dev/")) << sim_->err_text();
        return device;
    }

    // Waits for `count` samples, then for the tool to end by itself; its summary must tell.
    std::vector<Sample> collect(std::size_t count, std::chrono::milliseconds timeout,
                                const std::string& summary) {
        EXPECT_TRUE(collector_.wait_for_count(count, timeout))
            << collector_.samples().size() << " of " << count;
        // Holds only for runs that end by themselves, through --count or at the end of a replayed
        // log. An endless run would use up the 5 s and fail here.
        EXPECT_EQ(sim_->wait(5s), 0) << sim_->err_text();
        EXPECT_THAT(sim_->err_text(), HasSubstr(summary));
        std::this_thread::sleep_for(100ms);  // anything more would show up now
        return collector_.samples();
    }

    test::TempDir runtime_;
    std::optional<std::string> saved_;
    std::unique_ptr<test::SimProcess> sim_;
    Collector collector_;
    // Declared after `collector_` because its callback uses it: members are destroyed in reverse
    // order, so the transport goes first.
    EcuTransport transport_{[this](const Sample& s) { collector_(s); }};
};

class EveryLineAtRate : public SimulatorOverPty, public ::testing::WithParamInterface<int> {};

// Checks content first, then pace. The size is asserted before the loop because the loop indexes
// both lists.
TEST_P(EveryLineAtRate, ArrivesOnceInOrderAndOnTime) {
    const int rate = GetParam();
    const std::size_t count = static_cast<std::size_t>(rate) * 2;  // two seconds
    const std::string device = start({"--pty", "--rate", std::to_string(rate), "--count",
                                      std::to_string(count), "--seed", "11"});
    transport_.connect(device);
    const std::vector<Sample> got =
        collect(count, 10s, std::to_string(count) + " líneas enviadas, 0 con fallos inyectados");
    const auto want = expected_lines(model_config(11, rate), count);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) expect_same_values(got[i], want[i].frame, i);

    // The pace, from arrival times once the reader has caught up with what waited before it
    // connected: within a few percent of the rate asked. Each estimate spans half the lines, and
    // their median shrugs off a late wake-up on a busy machine.
    const std::size_t from = count / 4;
    // At 500 lines per second, count is 1000, from is 250 and span is 375, which gives 375
    // estimates. At 20 they are 40, 10 and 15, which gives 15 estimates.
    const std::size_t span = (count - from) / 2;
    std::vector<double> rates;
    for (std::size_t i = from; i + span < count; ++i) {
        // Between line i and line i + span there are `span` intervals, so dividing by the elapsed
        // seconds gives lines per second.
        rates.push_back(static_cast<double>(span) / (got[i + span].timestamp - got[i].timestamp));
    }
    // Puts only the middle element in its sorted place, which is all the median needs. The rest of
    // `rates` is left in no useful order.
    std::nth_element(rates.begin(), rates.begin() + rates.size() / 2, rates.end());
    // The 3 % margin is 0.6 lines per second at 20 and 15 at 500.
    EXPECT_NEAR(rates[rates.size() / 2], rate, rate * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryLineAtRate, ::testing::Values(20, 500));

// The model says which lines are damaged, so the test knows both how many samples must arrive and
// their values. One damaged line accepted, or one intact line lost, changes the count or shifts
// the comparison.
TEST_F(SimulatorOverPty, DamagedLinesAreDroppedAndEveryIntactOneArrives) {
    const std::size_t count = 600;
    const auto sent = expected_lines(model_config(5, 300.0, 0.3), count);
    std::vector<TelemetryFrame> intact;
    for (const auto& line : sent) {
        if (line.emission.fault == sim::LineFault::None) intact.push_back(line.frame);
    }
    const std::size_t damaged = count - intact.size();
    // Keeps the test from passing with little damage to find: a share of 0.3 should damage about
    // 180 of the 600 lines, and more than 120 are required.
    ASSERT_GT(damaged, count / 5);

    const std::string device =
        start({"--pty", "--rate", "300", "--count", "600", "--seed", "5", "--faults", "0.3"});
    transport_.connect(device);
    const std::vector<Sample> got =
        collect(intact.size(), 10s,
                "600 líneas enviadas, " + std::to_string(damaged) + " con fallos inyectados");
    ASSERT_EQ(got.size(), intact.size());
    for (std::size_t i = 0; i < got.size(); ++i) expect_same_values(got[i], intact[i], i);
}

// Takes values from memory to CSV, through the tool and the pseudo-terminal, and back to samples.
// Timestamps are not compared, since the transport stamps samples when it reads them.
TEST_F(SimulatorOverPty, ReplayOfAnExportedLogGivesBackItsValues) {
    // A log with values that test every digit.
    std::vector<Sample> logged;
    for (int i = 0; i < 60; ++i) {
        Sample s;
        s.rpm = 850.0 + i * 97.3;
        // Sums like this are seldom short decimals: for i = 1 it is 0.30000000000000004, which
        // comes back equal only if all its digits are written.
        s.map = 0.1 * i + 0.2;
        // Every seventh sample holds a value small enough that it may be written with an exponent.
        s.tps = i % 7 == 0 ? 1e-05 : i * 1.5;
        s.clt = -5.25 + i;
        s.afr = 14.7 - i / 30.0;
        s.battery = 13.0 + i / 100.0;
        s.valid = true;
        s.delivered = LINE_PROFILE_CHANNELS;
        s.timestamp = 1700000000.0 + i * 0.05 + 1.0 / 3.0;
        logged.push_back(s);
    }
    // Written by the workstation's own export.
    const fs::path file = runtime_.file("log.csv");
    write_log_csv(file, logged);

    // Under a decimal-comma locale, too: the lines keep their points.
    const std::string device =
        start({"--pty", "--replay", file.string(), "--speed", "5"}, {{"LC_ALL", "es_ES.UTF-8"}});
    transport_.connect(device);
    const std::vector<Sample> got = collect(logged.size(), 10s, "60 líneas enviadas");
    ASSERT_EQ(got.size(), logged.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const Sample& s = logged[i];
        // The braces fill the frame by position, so their order must match the order of its
        // fields.
        expect_same_values(got[i], {s.rpm, s.map, s.tps, s.clt, s.afr, s.battery}, i);
    }
}

TEST_F(SimulatorOverPty, AWorkstationConnectingLateGetsCurrentLinesNotABacklog) {
    // Nobody reads for 3 s: lines older than about two seconds are dropped, as a real port
    // loses what nobody listens to. From the connection on, nothing is lost.
    const std::size_t count = 900;
    const auto want = expected_lines(model_config(9, 200.0), count);
    const std::string device =
        start({"--pty", "--rate", "200", "--count", std::to_string(count), "--seed", "9"});
    std::this_thread::sleep_for(3000ms);
    transport_.connect(device);
    // Must be an ASSERT: `got[0]` is read below and needs at least one sample.
    ASSERT_TRUE(collector_.wait_for_count(1, 3s));
    EXPECT_EQ(sim_->wait(10s), 0);
    std::this_thread::sleep_for(100ms);
    const std::vector<Sample> got = collector_.samples();
    std::size_t first = 0;
    // Finds which line the first sample came from by three of its values. If none matches, `first`
    // ends at `count`, and the size check below fails because `got` is not empty.
    while (first < want.size() &&
           !(got[0].rpm == want[first].frame.rpm && got[0].afr == want[first].frame.afr &&
             got[0].map == want[first].frame.map_kpa)) {
        ++first;
    }
    EXPECT_GE(first, 200u) << "the first second's lines are long gone";
    // The samples must be every line from `first` to the last, so a gap after connecting fails
    // here.
    ASSERT_EQ(got.size(), count - first);
    for (std::size_t i = 0; i < got.size(); ++i) {
        expect_same_values(got[i], want[first + i].frame, first + i);
    }
}

// Compares raw bytes instead of parsed samples, so damaged lines have to match the model as well.
TEST_F(SimulatorOverPty, PortModeWritesTheSameBytesIntoASerialDevice) {
    // A pseudo-terminal's device side stands in for a USB-serial adapter.
    test::PtyPair wire;
    const auto want = expected_lines(model_config(2, 100.0, 0.2), 50);
    std::string expected;
    for (const auto& line : want) expected += line.emission.bytes;
    // Started directly and not through `start`, which waits for a device path that this mode
    // doesn't print.
    sim_ = std::make_unique<test::SimProcess>(
        std::vector<std::string>{"--port", wire.slave_path(), "--rate", "100", "--count", "50",
                                 "--seed", "2", "--faults", "0.2"});
    std::string got;
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    // Stops at the expected length or after 5 s, so a silent tool ends in a failed comparison and
    // not in a hang.
    while (got.size() < expected.size() && std::chrono::steady_clock::now() < give_up) {
        got += wire.drain_master(100ms);
    }
    EXPECT_EQ(sim_->wait(5s), 0) << sim_->err_text();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sim_->out_text(), "") << "no device path to print: the port was named";
}

class NoteLifetime : public SimulatorOverPty, public ::testing::WithParamInterface<int> {};

// Without --count the tool runs until it is signalled, so the note can be inspected while it is
// alive.
TEST_P(NoteLifetime, NoteIsPrivateWhileRunningAndGoneAfterTheStopSignal) {
    const std::string device = start({"--pty", "--rate", "50"});
    // Worked out in this process, and it matches the tool's folder only because SetUp changed
    // XDG_RUNTIME_DIR here too.
    const fs::path folder = simulator_registry_folder();
    const fs::path note = folder / ("ecu-sim-" + std::to_string(sim_->pid()) + ".port");
    // The note is there before the path is printed.
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link in place of the folder or the note would be
    // seen as a link and fail the checks.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits along with the permissions, so the mode must be
    // exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    ASSERT_EQ(::lstat(note.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const std::vector<std::string> ports = transport_.available_ports();
    ASSERT_FALSE(ports.empty());
    // The machine's own ports may be listed as well; the simulator's is expected after them.
    EXPECT_EQ(ports.back(), device);

    sim_->send(GetParam());
    // A status of 0 means the tool caught the signal and ended normally. Only after this wait is
    // it fair to expect the note gone.
    EXPECT_EQ(sim_->wait(5s), 0);
    EXPECT_THAT(sim_->err_text(), HasSubstr("líneas enviadas"));
    EXPECT_FALSE(fs::exists(note));
    EXPECT_TRUE(registered_simulator_ports().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, NoteLifetime, ::testing::Values(SIGINT, SIGTERM));

TEST(SimulatorCommandLine, BadUseFailsWithASpanishMessage) {
    // Status 2 stands for a command line that makes no sense, 1 for a sound one whose device or
    // file can't be opened.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The "-3" case shows that a word starting with a dash is still taken as the value of --count.
    // The last two texts stop at the colon because the system's reason follows.
    const Case cases[] = {
        {{"--rate", "abc"}, 2, "--rate espera las líneas por segundo"},
        {{"--rate", "0"}, 2, "se dio «0»"},
        {{"--rate"}, 2, "falta el valor de --rate"},
        {{"--faults", "1.5"}, 2, "--faults espera la parte de líneas dañadas"},
        {{"--count", "-3"}, 2, "--count espera el número de líneas"},
        {{"--pty", "--port", "/dev/ttyS0"}, 2, "elige --pty o --port, no los dos"},
        {{"--speed", "2"}, 2, "--speed y --loop solo sirven con --replay"},
        {{"--replay", "x.csv", "--rate", "50"}, 2, "usa --speed, no --rate"},
        {{"--bogus"}, 2, "opción desconocida: «--bogus»"},
        {{"extra"}, 2, "argumento inesperado: «extra»"},
        {{"--port", "/nonexistent/ttyUSB9"}, 1, "No se pudo abrir /nonexistent/ttyUSB9: "},
        {{"--replay", "/nonexistent/log.csv"}, 1, "no se pudo leer «/nonexistent/log.csv»: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::SimProcess sim(c.args);
        EXPECT_EQ(sim.wait(5s), c.status);
        EXPECT_THAT(sim.err_text(), HasSubstr(c.says));
        // Only misuse points to the help; a device that won't open is not cured by reading it.
        if (c.status == 2) {
            EXPECT_THAT(sim.err_text(), HasSubstr("qz-ecu-sim --help"));
        }
        // Standard output is kept for the device path, so a failed start must leave it empty.
        EXPECT_EQ(sim.out_text(), "");
    }
    test::SimProcess help({"--help"});
    EXPECT_EQ(help.wait(5s), 0);
    EXPECT_THAT(help.out_text(), HasSubstr("Uso:"));
    EXPECT_EQ(help.err_text(), "");
}

}  // namespace
}  // namespace qz

// The OBD link against the habits of real adapters and cars: multi-parameter requests refused or
// cut short, an adapter without a car, a car that answers no parameter, and code reads that a
// busy bus loses.
#include <gtest/gtest.h>

#include <QSerialPort>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fake_adapter.h"
#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "telemetry/channels.h"
#include "telemetry/obd/diagnosis.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/obd_poller.h"
#include "text/errors.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using test::FakeAdapter;

// Compared whole, both with the poller's error and with the transport's exception, so the two ways
// in must give the same sentence.
const std::string NO_CAR =
    "El adaptador ELM327 v1.5 responde, pero el vehículo no: ¿está el contacto puesto?";

// A poller on the pty's slave side, with short pauses so that no test waits for seconds.
struct PollerRig {
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor. The port is already open when the poller is built on it.
    explicit PollerRig(test::PtyPair& pty) {
        port.setPortName(QString::fromStdString(pty.slave_path()));
        port.setBaudRate(38400);
        EXPECT_TRUE(port.open(QIODevice::ReadWrite));
        poller = std::make_unique<ObdPoller>(port, stop, state);
        ObdPoller::Timing timing;
        // Only this pause is shortened; the other timings keep their defaults.
        timing.retry_pause = 5ms;
        poller->set_timing(timing);
    }
    // `rounds` poll rounds, every one's sample (valid or not).
    std::vector<Sample> poll(int rounds, std::optional<std::string>* end = nullptr) {
        std::vector<Sample> samples;
        // run() works on the calling thread and hands over each round's sample. The handler sets
        // the stop flag once enough have come, so the end of the run is decided from inside it.
        // The returned sentence is empty when the flag ended the run, and holds a reason when the
        // poller ended it itself.
        const auto ended = poller->run([&](const Sample& s) {
            samples.push_back(s);
            if (static_cast<int>(samples.size()) >= rounds) stop.set();
        });
        if (end) *end = ended;
        // Cleared so that the same rig can poll again; the next run would otherwise begin with the
        // flag still set.
        stop.clear();
        return samples;
    }
    QSerialPort port;
    StopFlag stop;
    ObdLinkState state;
    // Declared last, so it is destroyed before the port, the flag and the state it was built with.
    std::unique_ptr<ObdPoller> poller;
};

// A script that answers every request for more than one parameter with `lines`.
FakeAdapter::Script multi_answered(std::string lines) {
    // The lines are captured by value because the script is called long after this function has
    // returned.
    return [lines](const std::string& r) -> std::optional<std::string> {
        // A request for one parameter has four characters, as in 010C; 010C0D has six and counts
        // as several. The answer count has been taken off by the fake adapter before the script
        // sees the request, so 010C1 is not mistaken for more.
        if (r.starts_with("01") && r.size() > 4) return lines;
        return std::nullopt;
    };
}

TEST(ObdMultiPidFallback, EachRefusalShapeFallsBackToOnePidPerRequestInTheSameRound) {
    struct Case {
        const char* name;
        const char* quirks;
        FakeAdapter::Script script;
        bool one_pid_per_request;
        bool speed_answers = true;
    };
    // An empty script leaves all answers to the simulator, so a row tests either a simulator habit
    // or a scripted reply. Only a real refusal may turn one_pid_per_request on; the whole answer
    // and the busy bus must leave it off.
    const Case cases[] = {
        {"answered whole", "", {}, false},
        {"NO DATA", "no-multi-pid", {}, true},
        {"fewer than asked", "partial-multi-pid", {}, true},
        {"unknown", "", multi_answered("?"), true},
        {"CAN ERROR", "", multi_answered("CAN ERROR"), true},
        // A busy bus is no refusal: the parameters are asked one by one this time only.
        {"BUS BUSY", "", multi_answered("BUS BUSY"), false},
        // One parameter that never answers alone is skipped, and the round goes on.
        {"one PID silent", "no-multi-pid",
         [](const std::string& r) -> std::optional<std::string> {
             // PID 0D is the vehicle speed. Sent alone it may carry an answer count, which the
             // script does not see, so this comparison holds either way.
             if (r == "010D") return "NO DATA";
             return std::nullopt;
         },
         true, false},
    };
    // One CAN request carries at most six PIDs, so seven channels cannot fit in a single one.
    const std::vector<std::string> wanted{"rpm", "speed", "map", "tps", "advance", "clt", "iat"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PtyPair pty;
        FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {}, *sim::elm327_quirks_by_list(c.quirks),
                            c.script);
        PollerRig rig(pty);
        std::string error;
        ASSERT_EQ(rig.poller->start(error), ObdPoller::Start::Ready) << error;
        rig.poller->set_wanted(wanted);
        const std::vector<Sample> rounds = rig.poll(3);
        ASSERT_EQ(rounds.size(), 3u);
        // Every wanted value in the very first round.
        const Sample& first = rounds.front();
        EXPECT_TRUE(first.valid);
        for (Channel ch : {Channel::rpm, Channel::map, Channel::tps, Channel::advance, Channel::clt,
                           Channel::iat})
            EXPECT_TRUE(first.has(ch)) << channel_info(ch).key;
        // In the last row the speed is the only value missing; the checks above require the others
        // in that same round.
        EXPECT_EQ(first.has(Channel::speed), c.speed_answers);
        const ObdLinkInfo info = rig.state.snapshot();
        EXPECT_EQ(info.one_pid_per_request, c.one_pid_per_request);
        // Skips are counted per round: the one silent parameter over three rounds gives 3. After
        // BUS BUSY the count stays 0, because asking one by one brought the values.
        EXPECT_EQ(info.skipped, c.speed_answers ? 0u : 3u);
        // Once off, no request carries several parameters again.
        if (c.one_pid_per_request) {
            const std::string written = adapter.received();
            // 010C0D begins a request for rpm and speed together, and 010C1 asks for rpm alone
            // with an answer count of 1. The last joint request must come before the first single
            // one; finding no joint request at all is also accepted.
            const std::size_t last_multi = written.rfind("\r010C0D");
            const std::size_t first_round = written.find("\r010C1\r");
            ASSERT_NE(first_round, std::string::npos);
            EXPECT_TRUE(last_multi == std::string::npos || last_multi < first_round);
        }
    }
}

// Request 0100 decides whether a car is there. The rows let it fail for good, fail once or answer
// late, and compare the result of start(), its error text and the number of times it was asked.
TEST(ObdNoVehicle, AnAdapterWithoutACarIsRefusedAfterOneRetry) {
    struct Case {
        const char* name;
        sim::ObdProtocol protocol;
        const char* quirks;
        FakeAdapter::Script script;
        ObdPoller::Start start;
    };
    // Answers only the first 0100 with the given lines and leaves the rest to the simulator. The
    // counter sits behind a shared_ptr because the script is copied into the case and on into the
    // adapter: all copies must share one count. The comparison comes first in the condition, so
    // other requests do not use up the one failure.
    const auto first_only = [](const char* lines) {
        auto asked = std::make_shared<int>(0);
        return [asked, lines](const std::string& r) -> std::optional<std::string> {
            if (r == "0100" && (*asked)++ == 0) return std::string(lines);
            return std::nullopt;
        };
    };
    // The same refusal for every 0100, so the retry fails too.
    const auto always = [](const char* lines) {
        return [lines](const std::string& r) -> std::optional<std::string> {
            if (r == "0100") return std::string(lines);
            return std::nullopt;
        };
    };
    const Case cases[] = {
        {"can, ignition off",
         sim::ObdProtocol::Can11,
         "no-vehicle",
         {},
         ObdPoller::Start::NoVehicle},
        {"kwp, ignition off", sim::ObdProtocol::Kwp, "no-vehicle", {}, ObdPoller::Start::NoVehicle},
        {"NO DATA", sim::ObdProtocol::Can11, "", always("NO DATA"), ObdPoller::Start::NoVehicle},
        {"CAN ERROR", sim::ObdProtocol::Can11, "", always("SEARCHING...\rCAN ERROR"),
         ObdPoller::Start::NoVehicle},
        {"answers the retry", sim::ObdProtocol::Can11, "", first_only("NO DATA"),
         ObdPoller::Start::Ready},
        {"slow search", sim::ObdProtocol::Can11, "slow-search=0.6", {}, ObdPoller::Start::Ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PtyPair pty;
        FakeAdapter adapter(pty, c.protocol, {}, *sim::elm327_quirks_by_list(c.quirks), c.script);
        PollerRig rig(pty);
        std::string error;
        EXPECT_EQ(rig.poller->start(error), c.start);
        if (c.start == ObdPoller::Start::NoVehicle) {
            EXPECT_EQ(error, NO_CAR);
            // The first try and one retry, no more.
            EXPECT_EQ(adapter.count("0100"), 2);
        } else {
            // A first failure that the retry made good must leave no message behind.
            EXPECT_EQ(error, "");
        }
    }
}

TEST(ObdNoVehicle, ACarThatAnswersNoParameterEndsALoggersRunButNotTheWindowsLink) {
    test::PtyPair pty;
    // The bitmaps come, every parameter is refused.
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {}, {},
                        [](const std::string& r) -> std::optional<std::string> {
                            // The three let through ask which PIDs the car supports. The simulator
                            // answers them, so start() finds a car and returns Ready; only the
                            // values themselves are refused.
                            if (r.starts_with("01") && r != "0100" && r != "0120" && r != "0140")
                                return "NO DATA";
                            return std::nullopt;
                        });
    PollerRig rig(pty);
    std::string error;
    ASSERT_EQ(rig.poller->start(error), ObdPoller::Start::Ready) << error;
    rig.poller->set_wanted({"rpm", "speed"});
    std::optional<std::string> end;
    // Without the wish to end, the rounds go on (empty).
    std::vector<Sample> rounds = rig.poll(5, &end);
    EXPECT_EQ(rounds.size(), 5u);
    // The run was stopped by the rig's flag after five rounds, so the poller gives no reason of
    // its own.
    EXPECT_FALSE(end);
    EXPECT_TRUE(
        std::none_of(rounds.begin(), rounds.end(), [](const Sample& s) { return s.valid; }));
    // From here the poller may end the run itself, as a logger needs. The same rig goes on, so the
    // link is not started again.
    rig.poller->set_end_when_silent(true);
    rounds = rig.poll(100, &end);
    // The 100 is only an upper bound. Fewer samples prove that the poller gave up before the flag
    // was set.
    EXPECT_LT(rounds.size(), 100u);
    // Must stop the test on failure, because the next line reads the value inside.
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, ObdPoller::SILENT_CAR_SENTENCE);
    EXPECT_TRUE(rig.poller->ended_silent());
}

// Flattens a diagnosis into strings such as "P0171/stored/7E8", with the freeze frame's code last.
// The order is kept, so one comparison catches a missing, doubled, reordered or wrongly assigned
// code.
std::vector<std::string> codes_of(const obd::Diagnosis& d) {
    std::vector<std::string> codes;
    for (const obd::TroubleCode& c : d.codes)
        codes.push_back(c.code + "/" + std::string(obd::kind_key(c.kind)) + "/" + c.ecu);
    if (d.freeze_frame) codes.push_back("frame " + d.freeze_frame->code);
    return codes;
}

// One started link is read twenty times while faults strike at random, and each reading must equal
// the full list. A lost answer may cost a retry but must not change the result.
TEST(ObdDiagnosisReads, ATwoEcuCarWithFaultsGivesTheSameCodesTwentyTimes) {
    const std::vector<std::string> expected{"P0171/stored/7E8",    "P0420/stored/7E8",
                                            "P0133/stored/7E8",    "P0300/pending/7E8",
                                            "P0420/permanent/7E8", "frame P0171"};
    test::PtyPair pty;
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {true, false, true, true, 0.1}, {});
    PollerRig rig(pty);
    std::string error;
    ASSERT_EQ(rig.poller->start(error), ObdPoller::Start::Ready) << error;
    // Taken after start(), so that faults met while seeking the car do not count towards the total
    // below.
    const std::uint64_t faults_before = adapter.faults();
    for (int read = 0; read < 20; ++read) {
        const obd::Diagnosis d = rig.poller->diagnose();
        EXPECT_EQ(codes_of(d), expected) << "read " << read;
        // Equal codes are not enough: a code read given up for lost would be named here.
        EXPECT_TRUE(d.unread.empty()) << "read " << read;
    }
    // Without this bound a run that met hardly any faults would pass and prove nothing.
    EXPECT_GT(adapter.faults(), faults_before + 10);  // the retries had work to do
}

TEST(ObdDiagnosisReads, ALostReadIsSaidUnreadNeverNoCodes) {
    // Every code read is lost on a busy bus, the rest answers.
    test::PtyPair pty;
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {}, {},
                        [](const std::string& r) -> std::optional<std::string> {
                            if (r == "07") return "BUS BUSY";
                            // A first frame whose next frame never comes.
                            if (r == "0A") return "7E8100A4A0301710420\r7E9024A000000000000";
                            // The search notice alone carries no answer, so it must count as a
                            // lost read and not as an empty list.
                            if (r == "03") return "SEARCHING...";
                            return std::nullopt;
                        });
    PollerRig rig(pty);
    std::string error;
    ASSERT_EQ(rig.poller->start(error), ObdPoller::Start::Ready) << error;
    const obd::Diagnosis d = rig.poller->diagnose();
    // 0A is listed although 7E9 answered in full with no codes. The first frame from 7E8 announces
    // 0x0A = 10 bytes and brings only six, 4A 03 01 71 04 20, so that ECU's answer is incomplete.
    // Its two readable codes are not reported either, as the next check shows.
    EXPECT_EQ(d.unread, (std::vector<std::string>{"03", "07", "0A"}));
    EXPECT_TRUE(d.codes.empty());
    EXPECT_EQ(adapter.count("07"), 4);  // asked again three times
    const std::string text = obd::diagnosis_text(d);
    EXPECT_NE(text.find("  No se pudieron leer los códigos pendientes\n"), std::string::npos);
    // "ninguno leído" says that nothing could be read, whereas a bare "ninguno" would tell the
    // user that the car has no codes. The line end in the search below keeps the longer wording
    // from matching the shorter one.
    EXPECT_NE(text.find("  ninguno leído\n"), std::string::npos);
    EXPECT_EQ(text.find("  ninguno\n"), std::string::npos);
    // The JSON names the same lost services, so a program reading it can also tell a failed read
    // from an empty one.
    EXPECT_NE(obd::diagnosis_json(d).find("\"unread\": [\"03\", \"07\", \"0A\"]"),
              std::string::npos);
}

// The window's link (the transport) against each habit: values, or a refusal that says why.
TEST(ObdLinkQuirks, TheWindowsLinkGivesValuesOrSaysTheCarIsOff) {
    // An empty refusal means that connect must succeed; otherwise it is the exact text of the
    // exception.
    struct Case {
        const char* quirks;
        bool one_pid_per_request;
        std::string refusal;
    };
    const Case cases[] = {
        {"no-multi-pid", true, ""},
        {"partial-multi-pid", true, ""},
        {"slow-search=0.5", false, ""},
        {"clone-v15", false, ""},
        {"busy", false, ""},
        {"no-vehicle", false, NO_CAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quirks);
        test::PtyPair pty;
        FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {},
                            *sim::elm327_quirks_by_list(c.quirks));
        test::SampleCollector collector;
        EcuTransport transport(std::ref(collector));
        transport.set_protocol("ELM327");
        transport.set_obd_channels({"rpm", "speed", "map", "tps", "advance", "clt", "iat"});
        if (!c.refusal.empty()) {
            try {
                transport.connect(pty.slave_path());
                // Reached only when connect did not throw.
                ADD_FAILURE() << "connected";
            } catch (const ConnectionError& e) {
                EXPECT_EQ(std::string(e.what()), c.refusal);
            }
            // A refused connect must not leave the transport half open.
            EXPECT_FALSE(transport.connected());
            continue;
        }
        transport.connect(pty.slave_path());
        // Also keeps the check on all samples below from passing on an empty list.
        ASSERT_TRUE(collector.wait_for_count(3, 20s));
        transport.disconnect();
        const std::vector<Sample> samples = collector.samples();
        EXPECT_TRUE(
            std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.valid; }));
        // Validity is required of each sample, the speed only of one, since a busy bus may leave a
        // single parameter out of a round.
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(),
                                [](const Sample& s) { return s.has(Channel::speed); }));
        // Read after disconnect: the state keeps what the link learned about the adapter once it
        // is closed.
        EXPECT_EQ(transport.obd_state().snapshot().one_pid_per_request, c.one_pid_per_request);
    }
}

}  // namespace
}  // namespace qz

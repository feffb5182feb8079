/*
 * Tests the simulator as a definition-driven ECU, first in memory and then as a running program.
 * DefinitionResponder is fed request bytes with the time in seconds as an argument, so those tests
 * need no waiting; between calls it remembers partial frames and whether a frame has been seen.
 * The program is started as a separate process, prints the device it serves, and is polled there
 * by a real EcuTransport. Refused command lines are checked by exit code and error text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "definitions/output_channels.h"
#include "sim_process.h"
#include "simulator/sim_definition_responder.h"
#include "support/sample_collector.h"
#include "support/temp_dir.h"
#include "telemetry/ms_envelope.h"
#include "telemetry/transport/ecu_transport.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const std::string SAMPLE_DEFINITION = QZ_TEST_DATA_DIR "/../../assets/definitions/speeduino.ini";

std::shared_ptr<const OutputChannelDefinition> sample_definition() {
    return std::make_shared<const OutputChannelDefinition>(load_output_channels(SAMPLE_DEFINITION));
}

TEST(DefinitionResponder, AnswersBothFramingsAndLocksOutLegacyAfterAFrame) {
    const auto d = sample_definition();
    // Seed 1 and a fault share of 0.0, so each answer comes back undamaged.
    sim::DefinitionResponder ecu(d, 1, 0.0);
    EXPECT_EQ(ecu.feed("Q", 0.0), d->signature());
    // A legacy answer is the bare block. The framed one below is a byte longer, because a status
    // byte comes first.
    const std::string legacy = ecu.feed(d->realtime_command(), 0.1);
    ASSERT_EQ(legacy.size(), d->block_size());

    // A request may arrive in pieces.
    const std::string framed_query = frame_payload("Q");
    // Three bytes are not yet a whole frame, so they are kept and nothing is answered until the
    // rest arrives.
    EXPECT_EQ(ecu.feed(framed_query.substr(0, 3), 0.2), "");
    EXPECT_EQ(ecu.feed(framed_query.substr(3), 0.2),
              frame_payload(std::string(1, '\0') + d->signature()));
    const std::string answer = ecu.feed(frame_payload(d->realtime_command()), 0.3);
    const FrameReading block = read_frame(answer, 1000);
    ASSERT_EQ(block.state, FrameState::Complete);
    EXPECT_EQ(block.payload.size(), d->block_size() + 1);
    EXPECT_EQ(block.payload[0], '\0');

    // This change of mode is why the legacy checks have to come before the first frame in this
    // test.
    EXPECT_EQ(ecu.feed("Q", 0.4), "");  // legacy letters are ignored from now on
    // A command the responder does not know still gets a proper frame, holding only the status
    // 0x83.
    EXPECT_EQ(ecu.feed(frame_payload("?"), 0.5), frame_payload(std::string(1, '\x83')));
}

TEST(DefinitionResponder, FillsTheStandardChannelsFromTheEngine) {
    const auto d = sample_definition();
    sim::DefinitionResponder ecu(d, 1, 0.0);
    const std::string block = ecu.block_at(30.0);
    std::vector<double> values;
    // The block is a string of char, while decode takes unsigned bytes. The span only points into
    // `block`, which must outlive the call.
    d->decode(std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()), 0.0,
              values);
    const StandardChannelMap map(*d);
    const Sample s = map.sample(std::make_shared<const std::vector<double>>(values), 0.0);
    for (Channel c :
         {Channel::rpm, Channel::map, Channel::tps, Channel::clt, Channel::iat, Channel::afr,
          Channel::advance, Channel::pulse, Channel::battery, Channel::speed}) {
        EXPECT_TRUE(s.has(c)) << static_cast<int>(c);
    }
    // The limits here are loose on purpose: they catch a wrong scale or offset without tying the
    // test to the model's exact numbers.
    EXPECT_GT(s.rpm, 300.0);  // running after 30 s
    EXPECT_GT(s.clt, -10.0);  // the computed "coolantRaw - 40" came out right
    EXPECT_LT(s.clt, 110.0);
    EXPECT_GT(s.battery, 11.0);
    EXPECT_GT(s.afr, 9.0);
}

TEST(DefinitionResponder, FaultsDamageEveryAnswerWhenAskedTo) {
    const auto d = sample_definition();
    // A fault share of 1.0 damages each answer, so 30 requests must give 30 in the count below.
    sim::DefinitionResponder ecu(d, 9, 1.0);
    for (int i = 0; i < 30; ++i) {
        const std::string answer = ecu.feed(frame_payload(d->realtime_command()), i * 0.05);
        EXPECT_NE(read_frame(answer, 1000).state, FrameState::Complete) << i;
    }
    EXPECT_EQ(ecu.counts().damaged, 30u);
}

// Points XDG_RUNTIME_DIR at a temporary directory for the length of each test and puts the earlier
// value back afterwards. transport_ is declared after collector_, so it is destroyed before the
// collector its callback uses.
class SimulatorAsPolledEcu : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string at once, because the pointer from getenv may stop
        // being valid when setenv runs.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        transport_.disconnect();
        // The optional tells a variable that was unset from one set to an empty text, so each is
        // restored as it was.
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    test::TempDir runtime_;
    std::optional<std::string> saved_;
    test::SampleCollector collector_;
    EcuTransport transport_{[this](const Sample& s) { collector_(s); }};
};

TEST_F(SimulatorAsPolledEcu, TheWorkstationReadsEveryCardFromTheSimulator) {
    test::SimProcess sim(
        {"--pty", "--definition", SAMPLE_DEFINITION, "--seed", "4", "--faults", "0.1"},
        {{"XDG_RUNTIME_DIR", runtime_.path().string()}});
    // The program's first output line is the path of its pseudo-terminal, which the transport
    // opens below.
    const std::string device = sim.first_line(5s);
    ASSERT_THAT(device, ::testing::StartsWith("/dev/")) << sim.err_text();

    transport_.set_protocol(std::string(DEFINITION_PROFILE));
    transport_.set_definition(sample_definition());
    transport_.set_poll_rate(100);
    transport_.connect(device);
    // With a fault share of 0.1, sixty good samples come with about six or seven damaged answers,
    // so the check for drops further down has something to find.
    ASSERT_TRUE(collector_.wait_for_count(60, 10s)) << collector_.samples().size();
    transport_.disconnect();
    const Sample s = collector_.samples().back();
    for (Channel c : {Channel::rpm, Channel::map, Channel::tps, Channel::clt, Channel::iat,
                      Channel::afr, Channel::advance, Channel::pulse, Channel::battery}) {
        EXPECT_TRUE(s.has(c)) << static_cast<int>(c);
    }
    EXPECT_GT(transport_.poll_stats().dropped(), 0u);  // faults were asked for
    EXPECT_EQ(transport_.reader_failure(), std::nullopt);

    // An interrupt is the normal way to end a run: the program must exit with 0 and print its
    // summary.
    sim.send(SIGINT);
    EXPECT_EQ(sim.wait(5s), 0) << sim.err_text();
    EXPECT_THAT(sim.err_text(), HasSubstr("bloques respondidos"));
}

// Exit code 2 means a command line that makes no sense, and 1 a definition that could not be used.
TEST(SimulatorDefinitionCommandLine, RefusesWhatDoesNotMakeARun) {
    test::SimProcess both({"--definition", SAMPLE_DEFINITION, "--replay", "x.csv"});
    EXPECT_EQ(both.wait(5s), 2);
    EXPECT_THAT(both.err_text(), HasSubstr("no se combina con --replay"));
    test::SimProcess missing({"--definition", "/nonexistent/def.ini"});
    EXPECT_EQ(missing.wait(5s), 1);
    EXPECT_THAT(missing.err_text(), HasSubstr("no se pudo usar la definición"));
    // 256 is one more than a byte can hold; the others are a hexadecimal form, a letter, a
    // negative number and an empty text.
    for (const char* bad : {"256", "0x100", "x", "-1", ""}) {
        test::SimProcess status({"--definition", SAMPLE_DEFINITION, "--status-byte", bad});
        EXPECT_EQ(status.wait(5s), 2) << bad;
        EXPECT_THAT(status.err_text(), HasSubstr("--status-byte espera un byte")) << bad;
    }
    test::SimProcess lines_only({"--status-byte", "1"});
    EXPECT_EQ(lines_only.wait(5s), 2);
    EXPECT_THAT(lines_only.err_text(), HasSubstr("--status-byte solo sirve con --definition"));
}

TEST(DefinitionResponder, RealtimeStatusIsTheFirmwaresOwnUnlessGiven) {
    const auto ms3 = std::make_shared<const OutputChannelDefinition>(
        load_output_channels(QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini"));
    const auto speedy = std::make_shared<const OutputChannelDefinition>(
        load_output_channels(QZ_TEST_DATA_DIR "/definitions/speedy_little.ini"));
    struct Case {
        std::shared_ptr<const OutputChannelDefinition> d;
        std::optional<std::uint8_t> given;
        char status;
    };
    // With nothing given, the status follows the definition: 1 for the first and 0 for the second.
    // A given value wins over both.
    const Case cases[] = {{ms3, std::nullopt, '\x01'},
                          {speedy, std::nullopt, '\x00'},
                          {ms3, 0x00, '\x00'},
                          {speedy, 0x85, '\x85'}};
    for (const Case& c : cases) {
        sim::DefinitionResponder responder(c.d, 1, 0.0, c.given);
        const std::string answer = responder.feed(frame_payload(c.d->realtime_command()), 0.1);
        const FrameReading frame = read_frame(answer, 1000);
        ASSERT_EQ(frame.state, FrameState::Complete);
        EXPECT_EQ(frame.payload[0], c.status) << c.d->signature();
        // The whole block follows the status even when that is an error such as 0x85, because only
        // the first byte is replaced.
        EXPECT_EQ(frame.payload.size(), c.d->block_size() + 1);
    }
}

}  // namespace
}  // namespace qz

/*
 * Runs the whole EcuTransport against a simulated ELM327 on the other end of a pty: connecting,
 * polling, diagnosis, faults, an unplugged port and the fallback to plain lines. Samples flow from
 * the transport into a SampleCollector, which the tests wait on with a time limit, while the fake
 * adapter keeps the bytes it received. Where that adapter is used, its record is checked against
 * the allow list at the end. The protocol is set before connect, and the samples and bytes are
 * mostly judged after disconnect.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "fake_adapter.h"
#include "simulator/sim_elm327.h"
#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "telemetry/obd/allow_list.h"
#include "telemetry/obd/diagnosis.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/obd_poller.h"
#include "text/errors.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

using test::FakeAdapter;

// Every command the program wrote, split at its CRs; a trailing piece without CR is a fault too.
void expect_only_allowed_bytes(const std::string& written) {
    // An empty record would pass the loop below without a single check. The ASSERT macros here
    // leave only this helper, not the calling test.
    ASSERT_FALSE(written.empty());
    std::size_t pos = 0;
    while (pos < written.size()) {
        const std::size_t cr = written.find('\r', pos);
        // This must stop the loop: npos + 1 wraps to 0, so going on without a CR would start again
        // at the first command and never end.
        ASSERT_NE(cr, std::string::npos) << "unfinished command: " << written.substr(pos);
        const std::string command = written.substr(pos, cr - pos);
        EXPECT_TRUE(obd::allowed_command(command)) << command;
        // Service 04 erases the stored trouble codes in OBD-II. It is checked apart from the allow
        // list, so that an entry added there by mistake still fails here.
        EXPECT_NE(command.substr(0, 2), "04");
        pos = cr + 1;
    }
}

// One bus and what the link must report for it. The ECU names follow the bus: 7E8 and 7E9 on CAN,
// 10 and 18 on ISO 9141. The name becomes the test's suffix, so it may hold only letters, digits
// and underscores.
struct BusCase {
    const char* name;
    sim::ObdProtocol protocol;
    std::string protocol_name;
    std::vector<std::string> ecus;
};

class ObdLink : public ::testing::TestWithParam<BusCase> {};

TEST_P(ObdLink, ConnectsPollsTheWantedChannelsAndWritesOnlyAllowedCommands) {
    const BusCase& c = GetParam();
    test::PtyPair pty;
    FakeAdapter adapter(pty, c.protocol);
    test::SampleCollector collector;
    // std::ref makes the transport fill this very collector and not a copy. The collector is
    // declared first, so it outlives the transport that calls it.
    EcuTransport transport(std::ref(collector));
    transport.set_protocol("ELM327");
    transport.set_obd_channels({"rpm", "speed", "clt", "afr", "PID_14_trim", "PID_10"});
    transport.connect(pty.slave_path());
    ASSERT_TRUE(collector.wait_for_count(6, 20s));
    transport.disconnect();

    const ObdLinkInfo info = transport.obd_state().snapshot();
    EXPECT_EQ(info.adapter, "ELM327 v1.5");
    EXPECT_EQ(info.protocol, c.protocol_name);
    EXPECT_EQ(info.baud, 38400);
    EXPECT_EQ(info.ecus, c.ecus);
    EXPECT_GT(info.answered, 0u);
    // A round whose answer came late on a slow bus leaves that PID out of its sample (skipped,
    // never blocking the rest), so the wanted channels are looked for over every round.
    const std::vector<Sample> samples = collector.samples();
    // Asks whether at least one sample of the run passes; a single round without the value is no
    // failure.
    const auto some = [&](auto&& test) {
        return std::any_of(samples.begin(), samples.end(), test);
    };
    EXPECT_TRUE(some([](const Sample& s) { return s.has(Channel::rpm); }));
    EXPECT_TRUE(some([](const Sample& s) { return s.has(Channel::afr); }));
    EXPECT_TRUE(some([](const Sample& s) {
        return s.extra && std::isfinite((*s.extra)[*obd::quantity_index("PID_10")]);
    }));
    // Checked on CAN only: on the slow bus a late answer may leave a gap, as said above, and such
    // a gap is no fault.
    if (c.protocol == sim::ObdProtocol::Can11) {
        // A slow parameter left out of a round on purpose keeps its last value there: the
        // temperature card does not blink to "—" between two readings.
        const auto has_clt = [](const Sample& s) { return s.has(Channel::clt); };
        // Rounds before the first temperature reading may lack it. From that reading on, each
        // sample must have it.
        const auto first = std::find_if(samples.begin(), samples.end(), has_clt);
        ASSERT_NE(first, samples.end());
        EXPECT_TRUE(std::all_of(first, samples.end(), has_clt));
    }
    for (const Sample& s : samples) {
        EXPECT_FALSE(s.has(Channel::map));  // not asked for
        EXPECT_FALSE(s.has(Channel::pulse));
        ASSERT_TRUE(s.extra);
        // A quantity that was not asked for is NaN, so that it cannot be taken for a measured
        // zero.
        EXPECT_TRUE(std::isnan((*s.extra)[*obd::quantity_index("PID_04")]));
    }
    expect_only_allowed_bytes(adapter.received());
}

INSTANTIATE_TEST_SUITE_P(Buses, ObdLink,
                         ::testing::Values(BusCase{"can",
                                                   sim::ObdProtocol::Can11,
                                                   "ISO 15765-4 CAN (11 bits, 500 kbaud)",
                                                   {"7E8", "7E9"}},
                                           BusCase{"iso9141",
                                                   sim::ObdProtocol::Iso9141,
                                                   "ISO 9141-2 (inicio a 5 baudios)",
                                                   {"10", "18"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// What one diagnosis request got: the reading or the reason, and how often it was answered.
struct DiagnosisOutcome {
    // A promise takes one value only and throws on a second, which is why the callback lets just
    // the first answer through.
    std::promise<std::optional<obd::Diagnosis>> reading;
    std::string failure;
    // Atomic because the answer may come on another thread than the one that reads the count.
    std::atomic<int> answers{0};

    // The callback keeps a pointer to this object, so the outcome must live until the request has
    // been answered.
    EcuTransport::DiagnosisCallback callback() {
        return [this](std::optional<obd::Diagnosis> d, const std::string& why) {
            // A repeated answer is still counted before the return, so the test can see it without
            // the promise throwing.
            if (answers++ > 0) return;
            // Stored before set_value: whoever has waited on the future then sees the reason
            // complete.
            failure = why;
            reading.set_value(std::move(d));
        };
    }
};

TEST(ObdLinkDiagnosis, ReadBetweenPollRoundsWhilePollingGoesOnWithOnlyAllowedBytes) {
    test::PtyPair pty;
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11);
    test::SampleCollector collector;
    EcuTransport transport(std::ref(collector));
    transport.set_protocol("ELM327");
    DiagnosisOutcome early;
    // A refused request returns false and does not call back; the count of early is still 0 at the
    // end, after two refusals.
    EXPECT_FALSE(transport.request_diagnosis(early.callback()));  // nothing is polled yet
    transport.set_obd_channels({"rpm"});
    transport.connect(pty.slave_path());
    // Two samples show that the rounds are running, which a diagnosis request needs to be
    // accepted.
    ASSERT_TRUE(collector.wait_for_count(2, 20s));
    EXPECT_TRUE(transport.obd_polling());

    DiagnosisOutcome outcome;
    ASSERT_TRUE(transport.request_diagnosis(outcome.callback()));
    std::future<std::optional<obd::Diagnosis>> reading = outcome.reading.get_future();
    // The wait is bounded, so a callback that never comes fails the test and does not hang it at
    // get().
    ASSERT_EQ(reading.wait_for(30s), std::future_status::ready);
    const std::optional<obd::Diagnosis> d = reading.get();
    ASSERT_TRUE(d) << outcome.failure;
    EXPECT_EQ(d->adapter, "ELM327 v1.5");
    EXPECT_EQ(d->vin, std::string(sim::Elm327Simulator::VIN));
    EXPECT_TRUE(d->mil);
    EXPECT_EQ(d->ecus, (std::vector<std::string>{"7E8", "7E9"}));
    std::vector<std::string> codes;
    for (const obd::TroubleCode& c : d->codes)
        codes.push_back(c.code + "/" + std::string(obd::kind_text(c.kind)) + "/" + c.ecu);
    // Stored codes come first, then pending, then permanent. P0420 appears twice because a code is
    // kept once for each kind.
    EXPECT_EQ(codes, (std::vector<std::string>{"P0171/memorizado/7E8", "P0420/memorizado/7E8",
                                               "P0133/memorizado/7E8", "P0300/pendiente/7E8",
                                               "P0420/permanente/7E8"}));
    ASSERT_TRUE(d->freeze_frame);
    EXPECT_EQ(d->freeze_frame->code, "P0171");
    EXPECT_FALSE(d->monitors.empty());

    // Polling goes on afterwards, and takes new channels between two rounds.
    const std::size_t before = collector.samples().size();
    transport.set_obd_channels({"rpm", "map"});
    // Six more samples leave room for rounds still made with the old channels before the new set
    // takes effect.
    ASSERT_TRUE(collector.wait_for_count(before + 6, 20s));
    const std::vector<Sample> samples = collector.samples();
    EXPECT_TRUE(std::any_of(samples.begin() + static_cast<long>(before), samples.end(),
                            [](const Sample& s) { return s.has(Channel::map); }));
    EXPECT_FALSE(std::any_of(samples.begin(), samples.begin() + static_cast<long>(before),
                             [](const Sample& s) { return s.has(Channel::map); }));

    // A request the closing link cuts short is still answered, once.
    DiagnosisOutcome cut;
    ASSERT_TRUE(transport.request_diagnosis(cut.callback()));
    transport.disconnect();
    // Read straight after disconnect, so the answer must have come before that call returned.
    // Whether the reading was finished or cut does not matter here, only that it was answered
    // once.
    EXPECT_EQ(cut.answers, 1);
    EXPECT_FALSE(transport.obd_polling());
    EXPECT_FALSE(transport.request_diagnosis(early.callback()));
    EXPECT_EQ(early.answers, 0);
    expect_only_allowed_bytes(adapter.received());
    const std::string written = adapter.received();
    // The CR on both sides makes these whole commands: a request such as 0103 does not pass for
    // 03.
    for (const char* read : {"\r03\r", "\r07\r", "\r0A\r", "\r0902\r", "\r020200\r"})
        EXPECT_NE(written.find(read), std::string::npos) << read;
}

TEST(ObdLinkFaults, SilentAndRefusedParametersAreSkippedAndAClosedPortIsALostLink) {
    test::PtyPair pty;
    sim::Elm327Faults faults{true, true, true, true, 0.25};
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11, faults);
    test::SampleCollector collector;
    EcuTransport transport(std::ref(collector));
    transport.set_protocol("ELM327");
    try {
        transport.connect(pty.slave_path());
    } catch (const ConnectionError&) {
        // A fault may hit the search itself; the next try finds the car.
        transport.connect(pty.slave_path());
    }
    ASSERT_TRUE(collector.wait_for_count(8, 30s));
    EXPECT_GT(transport.obd_state().snapshot().skipped, 0u);
    adapter.stop();
    pty.close_master();
    // The reader notices the closed port in its own time, so the failure is awaited for up to 100
    // × 100 ms = 10 s, and the loop ends as soon as it is there.
    for (int i = 0; i < 100 && !transport.reader_failure(); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(transport.reader_failure());
    EXPECT_TRUE(transport.reader_failure()->starts_with(EcuTransport::LOST_LINK_SENTENCE));
    transport.disconnect();
    expect_only_allowed_bytes(adapter.received());
}

TEST(ObdLinkFallback, ADeviceThatOnlyStreamsLinesIsReadAsLines) {
    test::PtyPair pty;
    // Set by the test and read by the device thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            pty.write("1000,50,10,80,14.7,12.6\r\n");
            std::this_thread::sleep_for(50ms);
        }
    });
    test::SampleCollector collector;
    EcuTransport transport(std::ref(collector));
    transport.set_protocol("ELM327");
    transport.connect(pty.slave_path());
    // Kept in a variable and asserted only after the join: a failed ASSERT here would return while
    // the thread is still joinable, and its destructor would end the whole program.
    const bool got = collector.wait_for_count(3, 10s);
    transport.disconnect();
    stop = true;
    device.join();
    ASSERT_TRUE(got);
    EXPECT_TRUE(transport.obd_state().snapshot().line_fallback);
    // The first field of the streamed line is the engine speed, 1000.
    EXPECT_EQ(collector.samples().back().rpm, 1000.0);
    // Only resets were written while the adapter was sought.
    const std::string written = pty.drain_master(100ms);
    EXPECT_FALSE(written.empty());
    // Steps through the bytes four at a time, the length of ATZ and its CR. A cut-off piece at the
    // end is shorter, compares unequal and fails as well.
    for (std::size_t pos = 0; pos < written.size(); pos += 4)
        EXPECT_EQ(written.substr(pos, 4), "ATZ\r");
}

}  // namespace
}  // namespace qz

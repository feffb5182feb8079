/*
 * Writes bytes into one end of a pseudo-terminal and checks the samples that a transport in the
 * same process reads from the other end. Samples arrive in the background, so a test first waits
 * until the collector holds the expected number and only then looks at them. Where something must
 * not arrive, a further sleep gives it time to show up before the count is checked. The closing
 * tests use no device and cover refused connections, protocol names and the port list.
 */
#include "telemetry/transport/ecu_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "text/errors.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

using Collector = test::SampleCollector;

// The transport is declared last, so it is destroyed before the collector its callback writes to
// and before the terminal it reads.
class TransportOverPty : public ::testing::Test {
protected:
    test::PtyPair pty;
    Collector collector;
    EcuTransport transport{[this](const Sample& s) { collector(s); }};

    void TearDown() override {
        // Disconnecting before the drain lets the check below also catch bytes sent while closing.
        transport.disconnect();
        // The program never writes to its port, not even while opening or closing it.
        EXPECT_EQ(pty.drain_master(50ms), "");
    }
};

TEST_F(TransportOverPty, LinesArriveAsTypedSamples) {
    transport.connect(pty.slave_path());
    EXPECT_TRUE(transport.connected());
    EXPECT_EQ(transport.port(), pty.slave_path());
    // Taken before the write, so the sample's stamp must fall between this moment and the check at
    // the end.
    const double before = wall_clock_seconds();
    // Ends in \r\n, while the other tests send a bare \n: both must be accepted.
    pty.write("1000,50,10,80,14.7,12.6\r\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    const Sample s = collector.samples().front();
    EXPECT_EQ(s.rpm, 1000.0);
    EXPECT_EQ(s.map, 50.0);
    EXPECT_EQ(s.tps, 10.0);
    // The line carries six values. Speed, intake temperature, advance and pulse are not among them
    // and must read 0.
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.clt, 80.0);
    EXPECT_EQ(s.iat, 0);
    EXPECT_EQ(s.afr, 14.7);
    EXPECT_EQ(s.advance, 0);
    EXPECT_EQ(s.pulse, 0);
    EXPECT_EQ(s.battery, 12.6);
    EXPECT_EQ(s.delivered, LINE_PROFILE_CHANNELS);
    EXPECT_TRUE(s.valid);
    EXPECT_GE(s.timestamp, before);
    EXPECT_LE(s.timestamp, wall_clock_seconds());
}

TEST_F(TransportOverPty, BadLinesAreDroppedAndGoodOnesKept) {
    transport.connect(pty.slave_path());
    // The literal is split because a hex escape takes every hex digit that follows, so "\xFF00"
    // would be read as one oversized escape. The invalid byte is skipped and the digits around it
    // join to 1000, so this line counts as good.
    pty.write(
        "10\xFF"
        "00,50,10,80,14.7,12.6\n");  // invalid byte between digits
    // Three ways to be dropped: text that isn't a number, four values instead of six, and a nan
    // among otherwise valid numbers. The last line holds only invalid bytes.
    pty.write("garbage\n1000,50,10,80\nnan,1,2,3,4,5\n\xFE\xFF\n");
    pty.write("2000,60,20,85,13.5,13.8\n");
    ASSERT_TRUE(collector.wait_for_count(2, 3s));
    // Two samples are already in; this leaves time for a wrongly accepted third.
    std::this_thread::sleep_for(300ms);
    const auto samples = collector.samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].rpm, 1000.0);
    EXPECT_EQ(samples[1].rpm, 2000.0);
}

// The first cut falls inside a number: "7" and "0" must join to 70, not be read as two values.
TEST_F(TransportOverPty, LineSentInPiecesArrivesWhole) {
    transport.connect(pty.slave_path());
    pty.write("3000,7");
    std::this_thread::sleep_for(100ms);
    pty.write("0,15,90,");
    std::this_thread::sleep_for(100ms);
    pty.write("14.1,13.9\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    EXPECT_EQ(collector.samples().front().map, 70.0);
    EXPECT_EQ(collector.samples().front().battery, 13.9);
}

TEST_F(TransportOverPty, LineCutByTheReadWindowIsJoinedNotDropped) {
    transport.connect(pty.slave_path());
    pty.write("3000,70,15");
    // Longer than a whole read window and the rest before it: the first half is read alone.
    std::this_thread::sleep_for(EcuTransport::READ_TIMEOUT + EcuTransport::IDLE_WAIT + 300ms);
    pty.write(",90,14.1,13.9\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    std::this_thread::sleep_for(300ms);
    const auto samples = collector.samples();
    // Exactly one sample shows that neither half was taken for a line of its own.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].rpm, 3000.0);
    EXPECT_EQ(samples[0].tps, 15.0);
    EXPECT_EQ(samples[0].clt, 90.0);
    EXPECT_EQ(samples[0].battery, 13.9);
}

// The noise is exactly MAX_LINE_BYTES long in total, 3000 bytes before the pause and the rest
// after. If the count restarted after the pause, the bound would not be reached, and the good line
// would be swallowed as the tail of the noise.
TEST_F(TransportOverPty, KeptBytesCountTowardsTheLineLengthBound) {
    transport.connect(pty.slave_path());
    // Noise without a line end, kept across a read window: the bound counts from its first byte,
    // so the cut falls exactly where the good line begins and that line still arrives.
    constexpr std::size_t FIRST = 3000;
    pty.write(std::string(FIRST, '7'));
    std::this_thread::sleep_for(EcuTransport::READ_TIMEOUT + EcuTransport::IDLE_WAIT + 300ms);
    pty.write(std::string(EcuTransport::MAX_LINE_BYTES - FIRST, 'x') + "1000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    std::this_thread::sleep_for(300ms);
    const auto samples = collector.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].rpm, 1000.0);
}

// Each line carries its own number as rpm, so a lost, repeated or swapped line shows up as a wrong
// value at its index.
TEST_F(TransportOverPty, KeepsUpWithAFiftyLinePerSecondStream) {
    transport.connect(pty.slave_path());
    constexpr int LINES = 100;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= LINES; ++n) {
        pty.write(std::to_string(n) + ",50,10,80,14.7,12.6\n");
        std::this_thread::sleep_until(start + n * 20ms);
    }
    ASSERT_TRUE(collector.wait_for_count(LINES, 3s)) << collector.samples().size();
    const auto samples = collector.samples();
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(LINES));
    for (int n = 0; n < LINES; ++n) EXPECT_EQ(samples[n].rpm, n + 1);
    // Stamped when read: the last one close to when it was written, not seconds behind.
    EXPECT_LT(wall_clock_seconds() - samples.back().timestamp, 1.0);
}

TEST_F(TransportOverPty, DisconnectJoinsPromptlyAndSilencesTheCallback) {
    transport.connect(pty.slave_path());
    pty.write("1000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    const auto start = std::chrono::steady_clock::now();
    transport.disconnect();
    // Bounds how long disconnect may block, since a caller waits for the reader to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 800ms);
    EXPECT_FALSE(transport.connected());
    // Counted after disconnect has returned, so a sample delivered during the call is allowed and
    // one after it is not.
    const std::size_t count = collector.samples().size();
    pty.write("2000,50,10,80,14.7,12.6\n");
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(collector.samples().size(), count);
}

// The collector is not cleared between connections, so the second connection's sample is at index
// 1.
TEST_F(TransportOverPty, ReconnectStartsAFreshReader) {
    transport.connect(pty.slave_path());
    pty.write("1000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    transport.disconnect();
    transport.connect(pty.slave_path());
    pty.write("2000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(collector.wait_for_count(2, 3s));
    EXPECT_EQ(collector.samples()[1].rpm, 2000.0);
}

// The refused change must leave the old protocol in place, and the same call must work once
// disconnected.
TEST_F(TransportOverPty, ProtocolCannotChangeWhileConnected) {
    transport.connect(pty.slave_path());
    try {
        transport.set_protocol("Speeduino");
        FAIL() << "expected a connection error";
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), "Desconecta antes de cambiar el protocolo");
    }
    EXPECT_EQ(transport.protocol().name(), "MegaSquirt / Microsquirt (serial read-only)");
    transport.disconnect();
    transport.set_protocol("Speeduino");
    EXPECT_EQ(transport.protocol().name(), "Speeduino (serial read-only)");
}

TEST_F(TransportOverPty, UnpluggedDeviceStallsWithOneReport) {
    transport.connect(pty.slave_path());
    pty.write("1000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(collector.wait_for_count(1, 3s));
    ::testing::internal::CaptureStderr();
    // Closing the master end is how a pseudo-terminal imitates pulling the cable: the reader's
    // side gets a hang-up.
    pty.close_master();
    // Polls for up to 2 s, 40 times 50 ms, and stops as soon as the failure is recorded.
    for (int i = 0; i < 40 && !transport.reader_failure(); ++i) std::this_thread::sleep_for(50ms);
    const std::string report = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(transport.reader_failure().has_value());
    // Said in Spanish first; the system's own words only follow, in brackets.
    const std::string reason = *transport.reader_failure();
    EXPECT_EQ(reason.rfind("El dispositivo se desconectó o dejó de responder (", 0), 0u) << reason;
    // The closing bracket and the full stop take two characters, so anything longer proves there
    // is text inside the brackets.
    EXPECT_GT(reason.size(),
              std::string("El dispositivo se desconectó o dejó de responder (").size() + 2);
    EXPECT_EQ(reason.back(), '.');
    // A failed reader doesn't end the connection by itself: it counts as connected until
    // disconnect is called.
    EXPECT_TRUE(transport.connected());
    // A single line end means the failure was reported once, not again on each attempt to read.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    EXPECT_NE(report.find(pty.slave_path()), std::string::npos);
    transport.disconnect();
    EXPECT_FALSE(transport.connected());
}

TEST(Transport, ConnectErrors) {
    EcuTransport transport{[](const Sample&) {}};
    try {
        transport.connect("");
        FAIL();
    } catch (const ConnectionError& e) {
        EXPECT_STREQ(e.what(), "No hay un puerto ECU real seleccionado");
    }
    EXPECT_FALSE(transport.connected());
    EXPECT_EQ(transport.port(), "");

    try {
        transport.connect("/dev/qz-no-such-port");
        FAIL();
    } catch (const ConnectionError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("No se pudo abrir /dev/qz-no-such-port: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("No se pudo abrir /dev/qz-no-such-port: ").size());
    }
    EXPECT_FALSE(transport.connected());
    // The name of the port that failed is kept even though nothing is connected.
    EXPECT_EQ(transport.port(), "/dev/qz-no-such-port");
}

// An unknown name throws a different type than a refused change does, and the protocol in use
// stays as it was.
TEST(Transport, UnknownProtocolIsADataError) {
    EcuTransport transport{[](const Sample&) {}};
    try {
        transport.set_protocol("Generic serial");
        FAIL();
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "Protocolo no soportado: Generic serial");
    }
    EXPECT_EQ(transport.protocol().name(), "MegaSquirt / Microsquirt (serial read-only)");
}

// The ports found depend on the machine, so only their names are checked, and an empty list
// passes.
TEST(Transport, ListingPortsNeverFails) {
    EcuTransport transport{[](const Sample&) {}};
    for (const auto& name : transport.available_ports()) EXPECT_FALSE(name.empty());
}

}  // namespace
}  // namespace qz

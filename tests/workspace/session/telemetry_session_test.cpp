/*
 * Drives a telemetry session over pseudo-terminals to check that connecting leaves the event loop
 * free and that reconnection goes back to the same device. Tests give the session a symlink as its
 * port name, so pointing the link at another pty plays the part of unplugging and replugging. Fake
 * ECUs answer on the other end, or nobody does. Results arrive as signals, so each test must let
 * the event loop run through wait_until before it looks at them.
 */
#include "workspace/session/telemetry_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "definitions/output_channels.h"
#include "support/fake_ecu.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

std::shared_ptr<const OutputChannelDefinition> ms2() {
    return std::make_shared<const OutputChannelDefinition>(
        load_output_channels(QZ_TEST_DATA_DIR "/definitions/ms2_shaped.ini"));
}

const std::string PROFILE(DEFINITION_PROFILE);

// The longest the event loop went without running a 5 ms timer while `busy` held.
struct LoopWatch {
    // The timer runs on the watched loop itself, so a blocked loop shows up as a late tick and a
    // larger gap.
    QTimer timer;
    QElapsedTimer since;
    qint64 longest_gap = 0;
    int ticks_while_busy = 0;
    std::function<bool()> busy;

    explicit LoopWatch(std::function<bool()> b) : busy(std::move(b)) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (busy()) {
                longest_gap = std::max(longest_gap, since.elapsed());
                ++ticks_while_busy;
            }
            // Restarted on idle ticks too, so the time spent before `busy` held does not pile up
            // into one false gap.
            since.restart();
        });
        since.start();
        timer.start();
    }
};

TEST(TelemetrySessionThreads, ConnectingAndEveryReconnectionAttemptReturnToTheEventLoopAtOnce) {
    const auto d = ms2();
    test::TempDir dir;
    const auto name = dir.file("ecu");
    test::PtyPair silent;
    // Nothing answers on this pty, yet the port opens, so the wait is for the signature and not
    // for the device.
    std::filesystem::create_symlink(silent.slave_path(), name);

    // What the window did before: a connect that waits for the signature on the caller's thread.
    EcuTransport blocking([](const Sample&) {});
    blocking.set_protocol(PROFILE);
    blocking.set_definition(d);
    QElapsedTimer clock;
    clock.start();
    // Measured as the baseline for the figure printed at the end; the call returns by throwing
    // once it gives up on the signature.
    EXPECT_THROW(blocking.connect(name.string()), ConnectionError);
    const qint64 blocked_ms = clock.elapsed();

    TelemetrySession session;
    session.set_definition(d);
    session.set_reconnect_timing(50, 60000);
    QString failed;
    QObject::connect(&session, &TelemetrySession::open_failed,
                     [&](const QString&, const QString& reason) { failed = reason; });

    // A silent ECU: connect returns while the worker still waits for the signature.
    clock.restart();
    session.connect_port(PROFILE, name.string());
    const qint64 connect_call_ms = clock.elapsed();
    // No events have been processed since connect_port, so the session must already report the
    // attempt as under way by itself.
    EXPECT_TRUE(session.opening());
    EXPECT_FALSE(session.connected());
    {
        LoopWatch watch([&] { return session.opening(); });
        ASSERT_TRUE(test::wait_until([&] { return !failed.isEmpty(); }, 8000));
        // More than ten ticks of 5 ms take at least some 50 ms, so this fails both if the loop was
        // blocked and if the attempt ended at once.
        EXPECT_GT(watch.ticks_while_busy, 10);  // the loop ran all along
    }
    // Compares the start of the message the user sees, leaving the rest of the text free to vary.
    EXPECT_TRUE(failed.startsWith("La ECU no respondió a la consulta de firma"))
        << failed.toStdString();
    EXPECT_FALSE(session.opening());

    // A link that worked, then an ECU gone silent: each reconnection attempt runs on the worker.
    std::filesystem::remove(name);
    test::PtyPair live;
    std::filesystem::create_symlink(live.slave_path(), name);
    // Requests up to index 5 are answered, enough to open the link; later ones get an empty answer
    // while the pty stays open. The session therefore has to notice silence, not a closed port.
    test::FakeEcu ecu(
        live, d, [](int index, std::string answer) { return index <= 5 ? answer : std::string(); });
    bool opened = false;
    bool reconnecting = false;
    QObject::connect(&session, &TelemetrySession::opened, [&] { opened = true; });
    QObject::connect(&session, &TelemetrySession::reconnecting_started,
                     [&] { reconnecting = true; });
    session.connect_port(PROFILE, name.string());
    ASSERT_TRUE(test::wait_until([&] { return opened; }, 5000));
    session.start();
    ASSERT_TRUE(test::wait_until([&] { return reconnecting; }, 10000));
    LoopWatch watch([&] { return session.transport().opening(); });
    // The condition never holds, so this simply runs the loop for 3 s while attempts come and go;
    // the result is ignored on purpose.
    test::wait_until([] { return false; }, 3000);
    EXPECT_GT(watch.ticks_while_busy, 50);  // attempts were under way while the loop ran
    EXPECT_TRUE(session.reconnecting());
    // The durations are printed and not asserted, so a slow machine cannot fail the test on them.
    std::printf(
        "[ figure ] silent ECU: a connect on the caller's thread blocked it %lld ms; "
        "now connect_port returns in %lld ms and the event loop's longest pause "
        "during reconnection attempts is %lld ms\n",
        static_cast<long long>(blocked_ms), static_cast<long long>(connect_call_ms),
        static_cast<long long>(watch.longest_gap));
    // Disconnecting has to end the reconnection as well, including an attempt that is still
    // opening, by the time the call returns.
    session.disconnect_port();
    EXPECT_FALSE(session.reconnecting());
    EXPECT_FALSE(session.transport().opening());
}

// Reconnection speaks only to the device the link was made with.
class SessionIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        session.set_reconnect_timing(30, 60000);
        // The lister returns `ports` as it stands at the moment of the call, so a test changes
        // what is plugged in by assigning to that member.
        session.set_port_lister([this] { return ports; });
        QObject::connect(&session, &TelemetrySession::reconnect_note,
                         [this](const QString&, const QString& n) { note = n; });
        QObject::connect(&session, &TelemetrySession::reconnected,
                         [this](const QString& p) { reconnected_at = p; });
        QObject::connect(&session, &TelemetrySession::reconnecting_started,
                         [this] { reconnecting = true; });
    }
    void point(const std::filesystem::path& name, const test::PtyPair& pty) {
        // The old link goes first because create_symlink fails on an existing name; removing a
        // name that is not there is harmless.
        std::filesystem::remove(name);
        std::filesystem::create_symlink(pty.slave_path(), name);
    }
    void open(const std::string& profile, const std::filesystem::path& name) {
        bool opened = false;
        auto c = QObject::connect(&session, &TelemetrySession::opened, [&] { opened = true; });
        session.connect_port(profile, name.string());
        ASSERT_TRUE(test::wait_until([&] { return opened; }, 5000));
        // The lambda refers to the local `opened`, so it must be disconnected before this function
        // returns, or a later signal would write to a dead variable.
        QObject::disconnect(c);
        session.start();
    }

    test::TempDir dir;
    TelemetrySession session;
    std::vector<PortIdentity> ports;
    QString note;
    QString reconnected_at;
    bool reconnecting = false;
};

PortIdentity usb(const std::filesystem::path& at, std::uint16_t vendor, std::uint16_t product,
                 std::string serial) {
    return {at.string(), true, vendor, product, std::move(serial)};
}

TEST_F(SessionIdentity,
       AUsbNameTakenByAnotherAdapterGetsNothingAndTheDeviceIsFoundUnderItsNewName) {
    const auto usb0 = dir.file("ttyUSB0");
    const auto usb1 = dir.file("ttyUSB1");
    test::PtyPair first;
    point(usb0, first);
    // This identity is what the session has to recognise later: same vendor, product and serial,
    // whatever the name.
    ports = {usb(usb0, 0x0403, 0x6001, "A10K")};
    open("Speeduino", usb0);
    first.close_master();  // unplugged
    ASSERT_TRUE(test::wait_until([&] { return reconnecting; }, 4000));

    // Another adapter now answers to the old name: not opened, the user is told.
    test::PtyPair other;
    point(usb0, other);
    ports = {usb(usb0, 0x1A86, 0x7523, "")};
    // A refusal can be shown only by letting time pass: the port name opens perfectly well, so a
    // session going by name would connect within this wait.
    test::wait_until([] { return false; }, 300);
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(note.toStdString(), usb0.string() + " es ahora otro dispositivo");

    // The same adapter is back as ttyUSB1: the link follows it there.
    test::PtyPair back;
    point(usb1, back);
    // The other adapter keeps the old name, so the session must choose by identity between two
    // ports that are both present.
    ports = {usb(usb0, 0x1A86, 0x7523, ""), usb(usb1, 0x0403, 0x6001, "A10K")};
    ASSERT_TRUE(test::wait_until([&] { return session.connected(); }, 3000));
    EXPECT_EQ(reconnected_at.toStdString(), usb1.string());
    // The session's own port moves to the new name too, not just the one given in the signal.
    EXPECT_EQ(session.port(), usb1.string());
}

// `ports` stays empty here, so nothing identifies the device behind the name and the signature is
// what is left to compare.
TEST_F(SessionIdentity, APortWithoutIdentityWhoseSignatureChangedGetsNoDataRequest) {
    const auto d = ms2();
    session.set_definition(d);
    const auto name = dir.file("rfcomm0");
    test::PtyPair first;
    point(name, first);
    {
        test::FakeEcu ecu(first, d);
        open(PROFILE, name);
        // The fake stops before its end of the pty is closed, and the closing is what the session
        // sees as the lost link.
        ecu.stop();
        first.close_master();
        ASSERT_TRUE(test::wait_until([&] { return reconnecting; }, 6000));
    }
    // Under the same name now: an ECU of the same definition that answers a byte more.
    test::PtyPair second;
    point(name, second);
    // The signature grows by one NUL byte, whether it is the first answer or a later one starting
    // with MS2, so repeated attempts see the same change. std::string(1, '\0') is needed because
    // appending "\0" would add nothing.
    test::FakeEcu changed(second, d, [](int index, std::string answer) {
        return index == 0 || answer.starts_with("MS2") ? answer + std::string(1, '\0') : answer;
    });
    test::wait_until([] { return false; }, 2500);
    EXPECT_FALSE(session.connected());
    const std::string received = changed.received();
    // Without this the next check would pass on an empty string, that is, if no attempt had ever
    // reached the new ECU.
    ASSERT_FALSE(received.empty());
    // Q is the signature query: the session may ask who is there, but any other byte would be a
    // request sent to the wrong ECU.
    EXPECT_EQ(received.find_first_not_of('Q'), std::string::npos) << received;
    // Attempts are still going on, and the fake and its pty are locals that go away before the
    // fixture's session does.
    session.disconnect_port();
}

}  // namespace
}  // namespace qz

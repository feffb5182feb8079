/*
 * Table-driven checks of four sets of rules that need no open port: when a silent link counts as
 * lost, how dropped polls are counted and worded, how port and errno failures become Spanish
 * sentences, and which device a reconnection may open. Each test builds its input by hand, calls
 * the rule directly and compares the result. The tests share no state, so they may run in any
 * order.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "telemetry/transport/link_rules.h"
#include "telemetry/transport/poll_stats.h"
#include "telemetry/transport/port_errors.h"
#include "telemetry/transport/port_identity.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

TEST(LossRule, SilenceLimitIsTheLongestOfItsThreeTerms) {
    struct Case {
        std::chrono::microseconds period;
        std::chrono::milliseconds block_timeout;
        std::chrono::milliseconds limit;
    };
    // The limit is the largest of 2000 ms, ten block timeouts and five request periods. For 1000
    // ms and 100 ms the terms are 2000, 1000 and 5000, so the period decides; for 1 ms and 1000 ms
    // they are 2000, 10000 and 5, so the timeout does.
    const Case cases[] = {
        {50ms, 100ms, 2000ms},    // an MS2 file at 20 Hz: the two-second floor
        {50ms, 500ms, 5000ms},    // a slower block timeout: ten of them
        {1000ms, 100ms, 5000ms},  // one request a second: five periods
        {10s, 100ms, 50000ms},    // 0.1 Hz
        {1ms, 1000ms, 10000ms},
        {333333us, 0ms, 2000ms},  // 5 × 333.333 ms rounds up, still under the floor
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LossRule::for_link(c.period, c.block_timeout).silence_limit, c.limit)
            << c.period.count() << " us, " << c.block_timeout.count() << " ms";
    }
}

TEST(LossRule, BothSilenceAndMissedRequestsMustReachTheirLimits) {
    const LossRule rule = LossRule::for_link(50ms, 100ms);  // 2 s, 10 requests
    struct Case {
        std::chrono::milliseconds silence;
        std::size_t missed;
        bool lost;
    };
    // Both limits are inclusive and joined by "and": 2000 ms with 10 missed requests is lost,
    // while one millisecond or one request less keeps the link, however far the other value has
    // gone.
    const Case cases[] = {
        {100ms, 1, false},    // one missed answer
        {1999ms, 40, false},  // many requests, not yet long enough
        {2000ms, 9, false},   // long enough, but a slow poll asked only nine times
        {2000ms, 10, true},  {60s, 500, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rule.lost(c.silence, c.missed), c.lost) << c.silence.count() << " " << c.missed;
    }
}

TEST(PollStats, CountsByReasonAndSaysThemInOrder) {
    PollCounters counters;
    counters.count_block();
    counters.count_drop(DropReason::Late);
    counters.count_drop(DropReason::Late);
    // Status bytes pass through frame_status and drop_reason_for, as a real answer's would. 0x85
    // lands under EcuBusy and 0x02 under the unexpected status.
    counters.count_drop(drop_reason_for(frame_status(0x85)));
    counters.count_drop(drop_reason_for(frame_status(0x02)));
    counters.count_drop(DropReason::BadCrc);
    const PollStats stats = counters.snapshot();
    EXPECT_EQ(stats.blocks, 1u);
    // One bad CRC, two late answers and two error statuses make five; the good block is not among
    // them.
    EXPECT_EQ(stats.dropped(), 5u);
    EXPECT_EQ(stats.late_answers, 2u);
    EXPECT_EQ(stats.bad_crc, 1u);
    // Both status drops count here, the busy ECU included, although the text below lists the two
    // apart.
    EXPECT_EQ(stats.error_status, 2u);
    EXPECT_EQ(stats.count(DropReason::EcuBusy), 1u);
    // The order of the text is fixed and does not follow the order of counting: the CRC error was
    // counted last and is said first. Each part carries its own count.
    EXPECT_EQ(stats.reasons_text(),
              "1 CRC incorrecto · 2 sin respuesta a tiempo · 1 estado inesperado · 1 ECU ocupada "
              "(0x85)");
    counters.reset();
    // With nothing dropped the text is empty, not a list of zeros.
    EXPECT_EQ(counters.snapshot().reasons_text(), "");
}

TEST(SystemErrors, SpanishSentenceFirstAndTheSystemsTextInParentheses) {
    struct Case {
        QSerialPort::SerialPortError error;
        const char* system;
        const char* expected;
    };
    // PermissionError alone does not settle the sentence: the system's text does. "Device or
    // resource busy" and the locking error mean a port in use, and only a plain denial gives the
    // hint about the group. An empty system text leaves out the parentheses, as the last row
    // shows.
    const Case cases[] = {
        {QSerialPort::ResourceError, "Inappropriate ioctl for device",
         "El dispositivo se desconectó o dejó de responder (Inappropriate ioctl for device)."},
        {QSerialPort::PermissionError, "Permission denied",
         "No hay permiso para usar el puerto (en Linux, el usuario debe estar en el grupo "
         "«dialout») (Permission denied)."},
        {QSerialPort::PermissionError, "Device or resource busy",
         "El puerto está ocupado por otro programa (Device or resource busy)."},
        {QSerialPort::PermissionError, "Permission error while locking the device",
         "El puerto está ocupado por otro programa (Permission error while locking the "
         "device)."},
        {QSerialPort::DeviceNotFoundError, "No such file or directory",
         "El puerto no existe o el dispositivo no está conectado (No such file or directory)."},
        {QSerialPort::ReadError, "Input/output error",
         "Error de entrada/salida en el puerto (Input/output error)."},
        {QSerialPort::TimeoutError, "Operation timed out",
         "El dispositivo no respondió a tiempo (Operation timed out)."},
        {QSerialPort::UnknownError, "", "Error del puerto serie."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(port_error_text(c.error, c.system), c.expected) << c.system;
    }
    struct ErrnoCase {
        int code;
        SystemFailure failure;
    };
    // ENODEV, ENXIO and ENOTTY all count as a removed device. A code with no sentence of its own,
    // such as EINVAL, goes to Other.
    const ErrnoCase codes[] = {
        {ENOENT, SystemFailure::NotFound},      {EACCES, SystemFailure::PermissionDenied},
        {EBUSY, SystemFailure::Busy},           {EIO, SystemFailure::InputOutput},
        {ENODEV, SystemFailure::DeviceRemoved}, {ENXIO, SystemFailure::DeviceRemoved},
        {ENOTTY, SystemFailure::DeviceRemoved}, {ETIMEDOUT, SystemFailure::Timeout},
        {EINVAL, SystemFailure::Other},
    };
    for (const ErrnoCase& c : codes) {
        EXPECT_EQ(failure_of_errno(c.code), c.failure) << c.code;
        const std::string text = errno_text(c.code);
        // The system's words differ between platforms, so only the sentence before them and the
        // closing bracket and full stop are compared.
        EXPECT_TRUE(text.starts_with(std::string(failure_sentence(c.failure)) + " (")) << text;
        EXPECT_TRUE(text.ends_with(").")) << text;
    }
}

TEST(PortIdentity, ReconnectionGoesOnlyToTheFirstDevice) {
    // The serial number tells two units of one model apart: A10K and B77Q share both USB ids, and
    // other_ftdi even has the first one's name.
    const PortIdentity ftdi{"/dev/ttyUSB0", true, 0x0403, 0x6001, "A10K"};
    const PortIdentity ftdi_moved{"/dev/ttyUSB1", true, 0x0403, 0x6001, "A10K"};
    const PortIdentity other_ftdi{"/dev/ttyUSB0", true, 0x0403, 0x6001, "B77Q"};
    const PortIdentity ch340{"/dev/ttyUSB0", true, 0x1A86, 0x7523, ""};
    const PortIdentity rfcomm{"/dev/rfcomm0", false, 0, 0, ""};
    struct Case {
        PortIdentity original;
        std::vector<PortIdentity> now;
        std::optional<std::string> target;
        bool other_device;
    };
    // An empty target means there is nothing to open. other_device is true only where the original
    // is absent and a different device holds its name; in the row with ch340 and ftdi_moved the
    // original is found elsewhere, so it stays false. The last row shows that a port first seen
    // without an identity is not reopened once a device with one has its name.
    const Case cases[] = {
        {ftdi, {ftdi}, "/dev/ttyUSB0", false},
        {ftdi, {}, std::nullopt, false},              // still unplugged
        {ftdi, {ftdi_moved}, "/dev/ttyUSB1", false},  // re-enumerated
        {ftdi, {other_ftdi}, std::nullopt, true},     // same model, another unit
        {ftdi, {ch340}, std::nullopt, true},          // another adapter took the name
        {ftdi, {ch340, ftdi_moved}, "/dev/ttyUSB1", false},
        {rfcomm, {}, "/dev/rfcomm0", false},  // no identity: the same name
        {rfcomm, {ftdi_moved}, "/dev/rfcomm0", false},
        {PortIdentity{"/dev/ttyUSB0", false, 0, 0, ""}, {ch340}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        const ReconnectTarget t = reconnect_target(c.original, c.now);
        EXPECT_EQ(t.location, c.target) << c.original.location << " " << c.now.size();
        EXPECT_EQ(t.other_device, c.other_device) << c.original.location << " " << c.now.size();
    }
}

}  // namespace
}  // namespace qz

#pragma once
// The program's only link to the ECU: lists serial ports, opens one at the profile's speed and runs
// a reader thread that turns each received line (or each answered poll round) into a Sample. The
// line profiles write nothing; the polling profiles write only their read requests.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/obd/diagnosis.h"
#include "telemetry/protocols.h"
#include "telemetry/sample.h"
#include "telemetry/transport/poll_stats.h"
#include "telemetry/transport/stop_flag.h"
#include "telemetry/tune_read.h"

class QThread;
class QSerialPort;

namespace qz {

class OutputChannelDefinition;
class DefinitionPoller;
class ObdPoller;
class ObdLinkState;

// The profile that polls an ECU with its definition's commands instead of reading text lines.
inline constexpr std::string_view DEFINITION_PROFILE = "Definición ECU (solo lectura)";
// The profile that talks to an ELM327 adapter (OBD-II) instead of reading text lines.
inline constexpr std::string_view OBD_PROFILE = "ELM327";

class EcuTransport {
public:
    using SampleCallback = std::function<void(const Sample&)>;
    // How an asynchronous connect ended: nothing when the link is up, else the Spanish reason.
    // Runs on the reader thread; the receiver hands it to its own thread.
    using OpenedCallback = std::function<void(const std::optional<std::string>& failure)>;

    static constexpr std::chrono::milliseconds READ_TIMEOUT{500};
    static constexpr std::chrono::milliseconds IDLE_WAIT{250};
    // A "line" longer than this without a line feed is taken as it is (and dropped by the parser),
    // so a device that never sends a line feed cannot grow the input without bound.
    static constexpr long long MAX_LINE_BYTES = 4096;
    // What a lost link means to the user; the system's own reason follows it in brackets.
    static constexpr const char* LOST_LINK_SENTENCE =
        "El dispositivo se desconectó o dejó de responder";

    // `on_sample` runs on the reader thread for every valid sample.
    explicit EcuTransport(SampleCallback on_sample);
    ~EcuTransport();
    EcuTransport(const EcuTransport&) = delete;
    EcuTransport& operator=(const EcuTransport&) = delete;

    // Selects a registered profile by key, or DEFINITION_PROFILE. ConnectionError while
    // connected, DataError for an unknown key.
    void set_protocol(const std::string& protocol_name);
    const ProtocolAdapter& protocol() const { return *protocol_; }
    bool definition_profile() const { return definition_profile_; }

    // The definition the definition profile polls with (nullptr: none, and connecting fails,
    // saying `unusable_reason` when a definition was loaded but cannot serve the link).
    // Takes effect at the next connect; a definition link polling now also takes it before its
    // next request when it asks for the same realtime block (the same channels read again with
    // a tune's constants).
    void set_definition(std::shared_ptr<const OutputChannelDefinition> definition,
                        std::string unusable_reason = {});
    const std::shared_ptr<const OutputChannelDefinition>& definition() const { return definition_; }
    // Blocks asked for per second at most (default 20, 0.1 to 1000); from the next connect.
    void set_poll_rate(double hz);
    double poll_rate() const { return poll_rate_hz_; }
    // The answers of the current (or last) definition connection.
    PollStats poll_stats() const { return counters_.snapshot(); }

    // The "ELM327" profile talks to an adapter: the channel keys it polls (standard keys and
    // PID_XX keys; empty: the standard channels), taken between two poll rounds, and what it found.
    void set_obd_channels(std::vector<std::string> keys);
    std::vector<std::string> obd_channels() const;
    const ObdLinkState& obd_state() const { return *obd_state_; }
    bool obd_profile() const { return obd_profile_; }

    // How a diagnosis request ended: the reading, or nothing and the Spanish reason. Runs on the
    // reader thread, or on the thread that closes the link before the request was served.
    using DiagnosisCallback =
        std::function<void(std::optional<obd::Diagnosis> reading, const std::string& failure)>;
    // Asks the adapter being polled for the car's diagnosis. The reader reads it between two
    // poll rounds, so the port keeps one user. False (and `done` never called) when no adapter
    // is being polled now.
    bool request_diagnosis(DiagnosisCallback done);
    // An adapter answered and is being polled (not a line device, not lost).
    bool obd_polling() const;

    // A read of the whole tune out of the ECU the definition link polls.
    struct TuneReadJob {
        std::shared_ptr<const TunePageLayout> layout;
        // Reader thread: after each piece read, and exactly once with the outcome.
        std::function<void(const TuneReadProgress&)> progress;
        std::function<void(TuneReadOutcome)> done;
        // Set from any thread: the read stops between two pieces.
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    };
    // The reader reads the tune between two realtime requests (polling pauses meanwhile and goes
    // on after it), so the port keeps one user. False (and `done` never called) when no ECU is
    // being polled through a definition now; a link that closes first calls `done` with why.
    bool request_tune_read(TuneReadJob job);
    // An ECU answered its signature and is being polled through the definition, not lost.
    bool definition_polling() const;

    // Device names of the serial ports, possibly none.
    std::vector<std::string> available_ports() const;

    // Opens `port` and starts the reader thread; ConnectionError leaves the transport disconnected.
    // Waits for the open and the signature check: for tools and tests; the window uses
    // connect_async.
    void connect(const std::string& port);
    // Starts the reader thread, which opens `port`, checks the signature and calls `done` with
    // the result; returns at once. What can be refused without the device (no port, no
    // definition) is still thrown here as ConnectionError. With `same_signature_as`, the ECU's
    // signature answer must equal it byte for byte before any data request.
    void connect_async(const std::string& port, OpenedCallback done,
                       std::optional<std::string> same_signature_as = std::nullopt);
    // Stops and joins the reader thread and closes the port; an open in progress is abandoned.
    void disconnect();

    bool connected() const { return connected_; }
    // An asynchronous connect is still trying.
    bool opening() const { return opening_; }
    // The ECU's signature answer on the last successful definition connection ("" for lines).
    std::string signature_answer() const;
    const std::string& port() const { return port_; }

    // Why the reader ended (the device was unplugged, say): LOST_LINK_SENTENCE with the system's
    // reason in brackets. Empty while the link reads, and again after the next connect.
    std::optional<std::string> reader_failure() const;

private:
    struct ReadResult {
        Sample sample;
        bool complete_line = false;
        bool failed = false;
        std::string error;
    };

    void read_lines(QSerialPort& serial);
    void poll_definition(DefinitionPoller& poller, QSerialPort& serial,
                         const OutputChannelDefinition& definition);
    // Runs the tune reads asked for meanwhile; true when it used the port.
    bool serve_tune_reads(QSerialPort& serial, const OutputChannelDefinition& definition);
    // Ends the tune reads still waiting, saying why.
    void drop_tune_reads(const std::string& why);
    ReadResult read_serial_sample(QSerialPort& serial);
    void check_can_connect(const std::string& port) const;
    void poll_obd(ObdPoller& poller);

    SampleCallback on_sample_;
    std::unique_ptr<ProtocolAdapter> protocol_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> opening_{false};
    std::string port_;
    std::unique_ptr<QThread> thread_;
    StopFlag stop_;
    std::string partial_line_;  // reader thread only: a line the read window cut short

    mutable std::mutex failure_mutex_;
    std::optional<std::string> failure_;
    std::string signature_answer_;

    bool definition_profile_ = false;
    std::shared_ptr<const OutputChannelDefinition> definition_;
    std::string unusable_reason_;
    double poll_rate_hz_ = 20.0;
    PollCounters counters_;

    bool obd_profile_ = false;
    std::unique_ptr<ObdLinkState> obd_state_;
    // Between the window and the reader thread: the wanted channels and the waiting requests.
    mutable std::mutex obd_mutex_;
    std::vector<std::string> obd_channels_;
    bool obd_channels_changed_ = false;
    bool obd_polling_ = false;
    std::vector<DiagnosisCallback> diagnosis_requests_;
    mutable std::mutex tune_mutex_;
    bool definition_polling_ = false;
    std::vector<TuneReadJob> tune_reads_;
    std::shared_ptr<const OutputChannelDefinition> next_channels_;  // for the link polling now
};

}  // namespace qz

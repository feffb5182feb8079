#pragma once
// The definition profile's side of the link, run on the reader thread: it asks the ECU for its
// signature, refuses an ECU whose signature is not the definition's, then asks for the realtime
// block again and again and turns each good answer into a Sample. The only bytes it ever writes
// are the definition's signature query and its realtime command.

#include <QSerialPort>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "definitions/output_channels.h"
#include "telemetry/definition_sample.h"
#include "telemetry/sample.h"
#include "telemetry/transport/poll_stats.h"
#include "telemetry/transport/stop_flag.h"

namespace qz {

inline constexpr double DEFAULT_POLL_RATE_HZ = 20.0;
inline constexpr double MAX_POLL_RATE_HZ = 1000.0;

class DefinitionPoller {
public:
    DefinitionPoller(QSerialPort& port, std::shared_ptr<const OutputChannelDefinition> definition,
                     StopFlag& stop, PollCounters& counters, double rate_hz);

    // Asks for the signature (a few tries) and compares it with the definition's, trailing NULs
    // and blanks ignored. The Spanish reason the ECU is refused, or nothing when it is the one.
    std::optional<std::string> check_signature();

    // The signature answer as the ECU sent it, once check_signature accepted it.
    const std::string& signature_answer() const { return signature_answer_; }

    // Polls until the stop flag is set (returns nothing) or the link is lost (returns the Spanish
    // report): a read error, a silence that LossRule calls lost, or SAME_DROP_IN_A_ROW answers
    // dropped for one reason. `between_rounds` runs before each realtime request; when it says
    // it used the port (a tune read), the time it took counts as neither silence nor a delay.
    std::optional<std::string> run(const std::function<void(const Sample&)>& on_sample,
                                   const std::function<bool()>& between_rounds = {});

    // How long one request waits for its answer before it counts as late.
    std::chrono::milliseconds answer_timeout() const;

    // Channels read anew for the same ECU (a tune's constants now known): from the next block
    // on, when they ask for the same realtime block; false (and nothing changes) otherwise.
    bool use_channels(std::shared_ptr<const OutputChannelDefinition> channels);

private:
    struct Answer {
        std::optional<DropReason> reason;  // nothing: a good block
        bool failed = false;               // the port failed; error_ says why
    };

    bool send(const std::string& command);
    // Reads one answer to a request just sent. `block` gets the data without framing.
    Answer receive(std::size_t expected, std::chrono::milliseconds timeout, std::string& block,
                   bool& any_byte);
    // Reads whatever the ECU sends until `timeout` or until `enough` bytes came and then a short
    // pause; for a legacy signature, whose length the ECU decides.
    std::string receive_text(std::size_t enough, std::chrono::milliseconds timeout);
    void discard_stale_input();
    // Waits for bytes up to `timeout`, looking at the stop flag meanwhile; false when none came.
    bool wait_for_bytes(std::chrono::milliseconds timeout);
    void remember_port_error();

    QSerialPort& port_;
    std::shared_ptr<const OutputChannelDefinition> definition_;
    StandardChannelMap standard_;
    StopFlag& stop_;
    PollCounters& counters_;
    std::chrono::microseconds period_;
    std::string error_;  // the port's error text when a read or write failed
    std::string signature_answer_;
};

// The ECU's answer as text fit for a message: printable ASCII kept, anything else as "?",
// trailing NULs and blanks removed, at most 64 characters.
std::string signature_text(std::string_view answer);

}  // namespace qz

/*
 * Talks to one ECU over an open serial port by question and answer. check_signature asks the ECU
 * who it is and refuses a different signature; run then repeats one realtime request at a steady
 * period, reads the block through receive, decodes it and hands a sample to the caller. Answers
 * come either in an envelope with a status byte and a CRC, or raw and known only by their length.
 * Waits for an answer go through wait_for_bytes, which watches the stop flag. The caller opens the
 * port first and calls check_signature before run, since run compares no signatures.
 */
#include "telemetry/transport/definition_poller.h"

#include <QByteArray>

#include <algorithm>
#include <thread>

#include "telemetry/ms_envelope.h"
#include "telemetry/transport/link_rules.h"
#include "telemetry/transport/port_errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An ECU's signature answer is short; anything longer is not one.
constexpr std::size_t MAX_SIGNATURE_BYTES = 256;
constexpr int SIGNATURE_TRIES = 2;
// After the expected length arrived, the ECU may still send a NUL or a blank.
constexpr milliseconds SIGNATURE_TAIL{30};
// The longest a read waits before it looks at the stop flag again.
constexpr milliseconds WAIT_SLICE{50};
// What the signature check says when it was stopped: the caller asked for it and shows nothing.
const std::string STOPPED = "Conexión cancelada.";

// The result is a view into the argument's own bytes, so that storage must outlive it. Text made
// of padding alone comes back empty; blanks inside the text stay.
std::string_view without_trailing_padding(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Zero or negative once the deadline is reached, and cut to whole milliseconds: 0.9 ms left gives
// 0. Callers test for zero or less before they wait, because a negative time would make
// waitForReadyRead wait without end.
milliseconds left_until(Clock::time_point deadline) {
    return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
}

std::string ms_text(milliseconds ms) {
    return text::integer(static_cast<std::int64_t>(ms.count()));
}

}  // namespace

// The padding goes first, so that it does not use up the 64 characters. Bytes from 0x80 up become
// "?" whether char is signed or not: signed they are negative and fail the first test, unsigned
// they fail the second.
std::string signature_text(std::string_view answer) {
    answer = without_trailing_padding(answer);
    std::string out;
    for (const char c : answer.substr(0, 64)) {
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

// The definition must not be null. standard_ is built from definition_, not from the parameter,
// which has been moved from by then; this relies on definition_ being declared first. A rate of 20
// Hz gives a period of 50000 µs, zero or less falls back to the default, and 5000 Hz is held at
// 1000 Hz, or 1000 µs.
DefinitionPoller::DefinitionPoller(QSerialPort& port,
                                   std::shared_ptr<const OutputChannelDefinition> definition,
                                   StopFlag& stop, PollCounters& counters, double rate_hz)
    : port_(port),
      definition_(std::move(definition)),
      standard_(*definition_),
      stop_(stop),
      counters_(counters),
      period_(std::chrono::microseconds(
          static_cast<long long>(1e6 / std::clamp(rate_hz > 0.0 ? rate_hz : DEFAULT_POLL_RATE_HZ,
                                                  0.1, MAX_POLL_RATE_HZ)))) {}

// run builds its command once and sizes its reads from the definition it started with, so a
// replacement must agree on command, framing and block size. Null is refused like any other
// mismatch.
bool DefinitionPoller::use_channels(std::shared_ptr<const OutputChannelDefinition> channels) {
    const OutputChannelDefinition& now = *definition_;
    if (!channels || channels->block_size() != now.block_size() ||
        channels->realtime_command() != now.realtime_command() ||
        channels->framing() != now.framing() || channels->signature() != now.signature() ||
        channels->channels().size() != now.channels().size())
        return false;
    // The samples are named after the channels the link started with: only the same names.
    for (std::size_t i = 0; i < now.channels().size(); ++i)
        if (channels->channels()[i].name != now.channels()[i].name) return false;
    // The map is built while channels still owns the object. After the move below, channels is
    // null and the reference now may point to a freed definition, so neither may be used past this
    // point.
    standard_ = StandardChannelMap(*channels);
    definition_ = std::move(channels);
    return true;
}

// A quarter of the definition's timeout, but at least 100 ms unless the whole is shorter: 2000 ms
// gives 500, 200 gives 100 and 60 gives 60. The inner min keeps the lower bound from passing the
// upper one, which std::clamp requires.
milliseconds DefinitionPoller::answer_timeout() const {
    const milliseconds whole = definition_->block_read_timeout();
    return std::clamp(whole / 4, std::min(milliseconds(100), whole), whole);
}

bool DefinitionPoller::send(const std::string& command) {
    const qint64 n = port_.write(command.data(), static_cast<qint64>(command.size()));
    if (n != static_cast<qint64>(command.size())) {
        remember_port_error();
        return false;
    }
    while (port_.bytesToWrite() > 0) {
        // Half a second without progress is not a failure by itself. The loop ends, send still
        // returns true, and the answer timeout judges the request; only a real port error makes
        // send fail here.
        if (!port_.waitForBytesWritten(500)) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                remember_port_error();
                return false;
            }
            break;
        }
    }
    return true;
}

void DefinitionPoller::discard_stale_input() {
    // Bytes of an answer that came too late would spoil the next one.
    for (int i = 0; i < 4; ++i) {
        // No event loop runs on this thread, so waitForReadyRead is what brings waiting bytes into
        // the port's buffer, even with 0 ms. Later turns give stragglers 5 ms each. Four turns at
        // most, so that a device that keeps sending cannot hold the poller here.
        if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(i == 0 ? 0 : 5)) return;
        port_.readAll();
    }
}

std::string DefinitionPoller::receive_text(std::size_t enough, milliseconds timeout) {
    std::string buffer;
    auto deadline = Clock::now() + timeout;
    bool tail = false;
    while (buffer.size() < MAX_SIGNATURE_BYTES) {
        if (!tail && buffer.size() >= enough) {
            tail = true;
            // The tail can shorten the wait but not stretch it: with 500 ms left the deadline
            // moves to 30 ms from now, with 10 ms left it stays where it was.
            deadline = std::min(deadline, Clock::now() + SIGNATURE_TAIL);
        }
        const milliseconds left = left_until(deadline);
        if (left.count() <= 0) break;
        if (stop_.is_set()) break;
        if (port_.bytesAvailable() == 0 && !wait_for_bytes(left)) {
            // A timeout or a stop also gives false, and the checks at the top of the loop end
            // those. A port error ends the read here with whatever has arrived.
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) break;
            continue;
        }
        const QByteArray bytes =
            port_.read(static_cast<qint64>(MAX_SIGNATURE_BYTES - buffer.size()));
        buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return buffer;
}

// The buffer is examined before the clock, so an answer completed by the last read still counts
// when the time is up. any_byte tells run that the ECU is alive even if the answer is dropped; it
// is not set when the port failed, so failed must be checked first.
DefinitionPoller::Answer DefinitionPoller::receive(std::size_t expected, milliseconds timeout,
                                                   std::string& block, bool& any_byte) {
    const bool framed = definition_->framing() == Framing::Envelope;
    // The envelope adds seven bytes to the data, the status byte and six of framing: a 100-byte
    // block has a limit of 107.
    const std::size_t limit = framed ? expected + 7 : expected;
    std::string buffer;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (framed) {
            const FrameReading frame = read_frame(buffer, std::max<std::size_t>(expected + 1, 1));
            if (frame.state == FrameState::BadCrc || frame.state == FrameState::BadLength) {
                any_byte = true;
                return {DropReason::BadCrc};
            }
            if (frame.state == FrameState::Complete) {
                any_byte = true;
                // MegaSquirt 3 marks realtime data with its own status; both mean "here it is".
                const FrameStatus status =
                    frame_status(static_cast<std::uint8_t>(frame.payload[0]));
                if (!carries_realtime_data(status)) return {drop_reason_for(status)};
                // The payload includes the status byte, so a 100-byte block needs 101. A longer
                // payload is accepted and cut to the block size.
                if (frame.payload.size() < expected + 1) return {DropReason::Short};
                block.assign(frame.payload.substr(1, expected));
                return {};
            }
        } else if (buffer.size() >= expected) {
            any_byte = true;
            block.assign(buffer, 0, expected);
            return {};
        }
        const milliseconds left = left_until(deadline);
        if (left.count() <= 0 || stop_.is_set()) break;
        if (port_.bytesAvailable() == 0 && !wait_for_bytes(left)) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                remember_port_error();
                Answer failed;
                failed.failed = true;
                return failed;
            }
            continue;
        }
        // Asks for one byte more than is missing, which keeps the size at 1 or more even when the
        // buffer has reached the limit.
        const QByteArray bytes =
            port_.read(static_cast<qint64>(limit - std::min(limit, buffer.size())) + 1);
        buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // Nothing received is Late, an answer that began but did not finish is Short. A stop leaves
    // the loop the same way, which is why run looks at the stop flag before it counts a drop.
    any_byte = !buffer.empty();
    return {buffer.empty() ? DropReason::Late : DropReason::Short};
}

// False stands for time up, a stop or a port error; callers that must tell them apart look at the
// port's error and their own deadline.
bool DefinitionPoller::wait_for_bytes(milliseconds timeout) {
    // In short slices, so that a disconnect never waits out a long answer timeout.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const milliseconds left = left_until(deadline);
        if (left.count() <= 0 || stop_.is_set()) return false;
        if (port_.waitForReadyRead(static_cast<int>(std::min(left, WAIT_SLICE).count())))
            return true;
        const auto error = port_.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) return false;
    }
}

void DefinitionPoller::remember_port_error() {
    // A read or write that fails on a port that opened means the device went away, whatever
    // the system calls it.
    error_ = failure_text(SystemFailure::DeviceRemoved, port_.errorString().toStdString());
}

// Silence, a damaged frame or an error status earns another try; a readable answer with a
// different signature is refused at once. The wait per try is held between 1 and 2 s: a definition
// timeout of 300 ms becomes 1000, 1500 stays, 5000 becomes 2000.
std::optional<std::string> DefinitionPoller::check_signature() {
    const OutputChannelDefinition& d = *definition_;
    const bool framed = d.framing() == Framing::Envelope;
    // At least a second: a busy machine or a slow adapter must not fail a good ECU.
    const milliseconds timeout =
        std::clamp(d.block_read_timeout(), milliseconds(1000), milliseconds(2000));
    const std::string_view wanted = without_trailing_padding(d.signature());
    for (int attempt = 0; attempt < SIGNATURE_TRIES; ++attempt) {
        if (stop_.is_set()) return STOPPED;
        discard_stale_input();
        std::string answer;
        if (framed) {
            if (!send(frame_payload(d.query_command()))) return error_;
            std::string buffer;
            const auto deadline = Clock::now() + timeout;
            FrameReading frame;
            // A frame may arrive in pieces, so it is parsed anew after each read. If time runs out
            // the state is still Incomplete, and the check after the loop moves on to the next
            // try.
            while ((frame = read_frame(buffer, MAX_SIGNATURE_BYTES)).state ==
                   FrameState::Incomplete) {
                const milliseconds left = left_until(deadline);
                if (left.count() <= 0) break;
                if (stop_.is_set()) return STOPPED;
                if (port_.bytesAvailable() == 0 && !wait_for_bytes(left)) continue;
                const QByteArray bytes = port_.read(MAX_SIGNATURE_BYTES + 6);
                buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            }
            if (frame.state != FrameState::Complete) continue;  // damaged or none: ask again
            if (is_error(frame_status(static_cast<std::uint8_t>(frame.payload[0])))) continue;
            answer.assign(frame.payload.substr(1));
        } else {
            if (!send(d.query_command())) return error_;
            answer = receive_text(wanted.size(), timeout);
            if (answer.empty()) continue;
        }
        if (without_trailing_padding(answer) == wanted) {
            // Kept as received, padding included: EcuTransport compares it byte for byte with the
            // answer of an earlier connection.
            signature_answer_ = answer;
            return std::nullopt;
        }
        return "La ECU conectada se identifica como «" + signature_text(answer) +
               "», pero la definición cargada es para «" + signature_text(wanted) +
               "»: no se le pidieron datos.";
    }
    return "La ECU no respondió a la consulta de firma (" + ms_text(timeout) + " ms de espera, " +
           text::integer(SIGNATURE_TRIES) +
           " intentos): revisa el puerto y que la definición sea la de este firmware.";
}

// Both callbacks run on the calling thread, so a slow one delays the next request.
std::optional<std::string> DefinitionPoller::run(
    const std::function<void(const Sample&)>& on_sample,
    const std::function<bool()>& between_rounds) {
    // Held for the whole run: use_channels may replace the poller's own between two rounds.
    const std::shared_ptr<const OutputChannelDefinition> held = definition_;
    const OutputChannelDefinition& d = *held;
    // Built once: use_channels accepts only a definition with the same framing and realtime
    // command, so this stays right after a change.
    const std::string command = d.framing() == Framing::Envelope
                                    ? frame_payload(d.realtime_command())
                                    : d.realtime_command();
    const milliseconds wait = answer_timeout();
    const LossRule loss = LossRule::for_link(period_, d.block_read_timeout());
    auto last_heard = Clock::now();
    auto next = Clock::now();
    std::optional<double> first_block;
    std::string block;
    std::size_t missed = 0;                       // requests in a row that got not a byte back
    DropReason streak_reason = DropReason::Late;  // meaningful while streak > 0
    std::size_t streak = 0;
    for (;;) {
        const auto now = Clock::now();
        if (next > now ? stop_.wait_for(next - now) : stop_.is_set()) return std::nullopt;
        // Slots missed by a slow round are not all made up. With a 50 ms period, a round due at 50
        // that starts at 120 sets the next one to max(100, 120) = 120, not to 100.
        next = std::max(next + period_, Clock::now());
        if (between_rounds && between_rounds()) {
            if (stop_.is_set()) return std::nullopt;
            // The streak of equal drops is left alone: it counts bad answers, and a tune read says
            // nothing about those.
            last_heard = Clock::now();
            next = Clock::now();
            missed = 0;
        }

        discard_stale_input();
        if (!send(command)) return error_;
        bool any_byte = false;
        const Answer answer = receive(d.block_size(), wait, block, any_byte);
        if (answer.failed) return error_;
        // Even a damaged answer shows that the ECU is there, so it ends the silence; the streak
        // below deals with answers that stay bad.
        if (any_byte) {
            last_heard = Clock::now();
            missed = 0;
        } else {
            ++missed;
        }
        if (!answer.reason) {
            streak = 0;
            const double stamp = wall_clock_seconds();
            if (!first_block) first_block = stamp;
            // A new vector for each block, because the sample takes it over and may outlive this
            // round.
            auto values = std::make_shared<std::vector<double>>();
            // definition_ and not d, so that replaced channels apply from this block on. The time
            // passed in counts from the first good block, which itself gets 0.
            definition_->decode(
                std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()),
                stamp - *first_block, *values);
            counters_.count_block();
            on_sample(standard_.sample(std::move(values), stamp));
            continue;
        }
        if (stop_.is_set()) return std::nullopt;  // a request cut short by the stop is no drop
        const DropReason reason = *answer.reason;
        counters_.count_drop(reason);
        // BadCrc, BadCrc, Short counts 1, 2, 1. A Late in between also starts the count again, so
        // only an unbroken run of one reason ends the link.
        streak = streak > 0 && streak_reason == reason ? streak + 1 : 1;
        streak_reason = reason;
        // Silence is the loss rule's to judge; any other reason that never lets a block through
        // ends the link here, naming it.
        if (reason != DropReason::Late && streak >= SAME_DROP_IN_A_ROW) {
            return "Se descartaron " + text::integer(static_cast<std::int64_t>(streak)) +
                   " respuestas seguidas de la ECU por el mismo motivo: " +
                   std::string(drop_reason_text(reason)) + ".";
        }
        const auto silence = std::chrono::duration_cast<milliseconds>(Clock::now() - last_heard);
        if (loss.lost(silence, missed)) {
            return "La ECU dejó de responder: más de " + ms_text(loss.silence_limit) +
                   " ms sin datos y " + text::integer(static_cast<std::int64_t>(missed)) +
                   " peticiones seguidas sin respuesta.";
        }
    }
}

}  // namespace qz

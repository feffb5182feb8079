#include "telemetry/transport/definition_poller.h"

#include <QByteArray>

#include <algorithm>
#include <thread>

#include "telemetry/ms_envelope.h"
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

std::string_view without_trailing_padding(std::string_view text) {
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

milliseconds left_until(Clock::time_point deadline) {
    return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
}

std::string ms_text(milliseconds ms) {
    return text::integer(static_cast<std::int64_t>(ms.count()));
}

}  // namespace

PollStats PollCounters::snapshot() const {
    PollStats s;
    s.blocks = blocks.load();
    s.bad_crc = bad_crc.load();
    s.short_answers = short_answers.load();
    s.late_answers = late_answers.load();
    s.error_status = error_status.load();
    return s;
}

void PollCounters::reset() {
    for (auto* c : {&blocks, &bad_crc, &short_answers, &late_answers, &error_status}) c->store(0);
}

std::string signature_text(std::string_view answer) {
    answer = without_trailing_padding(answer);
    std::string out;
    for (const char c : answer.substr(0, 64)) {
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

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

milliseconds DefinitionPoller::answer_timeout() const {
    const milliseconds whole = definition_->block_read_timeout();
    return std::clamp(whole / 4, std::min(milliseconds(100), whole), whole);
}

bool DefinitionPoller::send(const std::string& command) {
    const qint64 n = port_.write(command.data(), static_cast<qint64>(command.size()));
    if (n != static_cast<qint64>(command.size())) {
        error_ = port_.errorString().toStdString();
        return false;
    }
    while (port_.bytesToWrite() > 0) {
        if (!port_.waitForBytesWritten(500)) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                error_ = port_.errorString().toStdString();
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
            deadline = std::min(deadline, Clock::now() + SIGNATURE_TAIL);
        }
        const milliseconds left = left_until(deadline);
        if (left.count() <= 0) break;
        if (port_.bytesAvailable() == 0 &&
            !port_.waitForReadyRead(static_cast<int>(left.count()))) {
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

DefinitionPoller::Answer DefinitionPoller::receive(std::size_t expected, milliseconds timeout,
                                                   std::string& block, bool& any_byte) {
    const bool framed = definition_->framing() == Framing::Envelope;
    const std::size_t limit = framed ? expected + 7 : expected;
    std::string buffer;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (framed) {
            const FrameReading frame = read_frame(buffer, std::max<std::size_t>(expected + 1, 1));
            if (frame.state == FrameState::BadCrc || frame.state == FrameState::BadLength) {
                any_byte = true;
                return Answer::BadCrc;
            }
            if (frame.state == FrameState::Complete) {
                any_byte = true;
                if (static_cast<std::uint8_t>(frame.payload[0]) != STATUS_OK) {
                    return Answer::ErrorStatus;
                }
                if (frame.payload.size() < expected + 1) return Answer::Short;
                block.assign(frame.payload.substr(1, expected));
                return Answer::Good;
            }
        } else if (buffer.size() >= expected) {
            any_byte = true;
            block.assign(buffer, 0, expected);
            return Answer::Good;
        }
        const milliseconds left = left_until(deadline);
        if (left.count() <= 0) break;
        if (port_.bytesAvailable() == 0 &&
            !port_.waitForReadyRead(static_cast<int>(left.count()))) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                error_ = port_.errorString().toStdString();
                return Answer::Failed;
            }
            continue;
        }
        const QByteArray bytes =
            port_.read(static_cast<qint64>(limit - std::min(limit, buffer.size())) + 1);
        buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    any_byte = !buffer.empty();
    return buffer.empty() ? Answer::Late : Answer::Short;
}

std::optional<std::string> DefinitionPoller::check_signature() {
    const OutputChannelDefinition& d = *definition_;
    const bool framed = d.framing() == Framing::Envelope;
    // At least a second: a busy machine or a slow adapter must not fail a good ECU.
    const milliseconds timeout =
        std::clamp(d.block_read_timeout(), milliseconds(1000), milliseconds(2000));
    const std::string_view wanted = without_trailing_padding(d.signature());
    for (int attempt = 0; attempt < SIGNATURE_TRIES; ++attempt) {
        discard_stale_input();
        std::string answer;
        if (framed) {
            if (!send(frame_payload(d.query_command()))) return error_;
            std::string buffer;
            const auto deadline = Clock::now() + timeout;
            FrameReading frame;
            while ((frame = read_frame(buffer, MAX_SIGNATURE_BYTES)).state ==
                   FrameState::Incomplete) {
                const milliseconds left = left_until(deadline);
                if (left.count() <= 0) break;
                if (port_.bytesAvailable() == 0 &&
                    !port_.waitForReadyRead(static_cast<int>(left.count()))) {
                    continue;
                }
                const QByteArray bytes = port_.read(MAX_SIGNATURE_BYTES + 6);
                buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            }
            if (frame.state != FrameState::Complete) continue;  // damaged or none: ask again
            if (static_cast<std::uint8_t>(frame.payload[0]) != STATUS_OK) continue;
            answer.assign(frame.payload.substr(1));
        } else {
            if (!send(d.query_command())) return error_;
            answer = receive_text(wanted.size(), timeout);
            if (answer.empty()) continue;
        }
        if (without_trailing_padding(answer) == wanted) return std::nullopt;
        return "La ECU conectada se identifica como «" + signature_text(answer) +
               "», pero la definición cargada es para «" + signature_text(wanted) +
               "»: no se le pidieron datos.";
    }
    return "La ECU no respondió a la consulta de firma (" + ms_text(timeout) + " ms de espera, " +
           text::integer(SIGNATURE_TRIES) +
           " intentos): revisa el puerto y que la definición sea la de este firmware.";
}

std::optional<std::string> DefinitionPoller::run(
    const std::function<void(const Sample&)>& on_sample) {
    const OutputChannelDefinition& d = *definition_;
    const std::string command = d.framing() == Framing::Envelope
                                    ? frame_payload(d.realtime_command())
                                    : d.realtime_command();
    const milliseconds wait = answer_timeout();
    auto last_heard = Clock::now();
    auto next = Clock::now();
    std::optional<double> first_block;
    std::string block;
    for (;;) {
        const auto now = Clock::now();
        if (next > now ? stop_.wait_for(next - now) : stop_.is_set()) return std::nullopt;
        next = std::max(next + period_, Clock::now());

        discard_stale_input();
        if (!send(command)) return error_;
        bool any_byte = false;
        const Answer answer = receive(d.block_size(), wait, block, any_byte);
        if (any_byte) last_heard = Clock::now();
        switch (answer) {
            case Answer::Good: {
                const double stamp = wall_clock_seconds();
                if (!first_block) first_block = stamp;
                auto values = std::make_shared<std::vector<double>>();
                d.decode(
                    std::span(reinterpret_cast<const std::uint8_t*>(block.data()), block.size()),
                    stamp - *first_block, *values);
                ++counters_.blocks;
                on_sample(standard_.sample(std::move(values), stamp));
                continue;
            }
            case Answer::BadCrc:
                ++counters_.bad_crc;
                break;
            case Answer::Short:
                ++counters_.short_answers;
                break;
            case Answer::Late:
                ++counters_.late_answers;
                break;
            case Answer::ErrorStatus:
                ++counters_.error_status;
                break;
            case Answer::Failed:
                return error_;
        }
        if (Clock::now() - last_heard > d.block_read_timeout()) {
            return "La ECU dejó de responder: más de " + ms_text(d.block_read_timeout()) +
                   " ms sin datos.";
        }
    }
}

}  // namespace qz

#include "simulator/sim_definition_responder.h"

#include <algorithm>
#include <cmath>

#include "telemetry/ms_envelope.h"
#include "text/clamp.h"

namespace qz::sim {

namespace {

constexpr double ENGINE_STEP = 0.05;
// A model that fell far behind (a long pause) catches up at most this many steps per answer.
constexpr int MAX_CATCH_UP = 2000;
// Framed requests this program understands are short; a longer length is noise.
constexpr std::size_t MAX_REQUEST_PAYLOAD = 64;
constexpr std::size_t MAX_PENDING = 4096;
constexpr char STATUS_UNKNOWN_COMMAND = static_cast<char>(0x83);

}  // namespace

std::uint8_t default_realtime_status(const OutputChannelDefinition& definition) {
    return definition.signature().starts_with("MS3") ? STATUS_REALTIME_DATA : STATUS_OK;
}

DefinitionResponder::DefinitionResponder(std::shared_ptr<const OutputChannelDefinition> definition,
                                         std::uint64_t seed, double fault_share,
                                         std::optional<std::uint8_t> realtime_status)
    : definition_(std::move(definition)),
      standard_(*definition_),
      engine_(seed, ENGINE_STEP),
      random_(seed ^ 0x5DEECE66DULL),
      fault_share_(clamp(fault_share, 0.0, 1.0)),
      realtime_status_(realtime_status.value_or(default_realtime_status(*definition_))) {}

void DefinitionResponder::encode_standard(Channel channel, double shown,
                                          std::vector<std::uint8_t>& block) {
    const auto index = standard_.index(channel);
    if (!index) return;
    const OutputChannelDefinition& d = *definition_;
    const double wanted = standard_.from_shown(channel, shown);
    const OutputChannel& target = d.channels()[*index];
    if (target.form == ChannelForm::Scalar && d.inputs_of(*index).empty()) {
        OutputChannelDefinition::encode_raw(target, d.endianness(), wanted, block);
        return;
    }
    // A computed channel of one scalar input ("coolantRaw - 40"): the input that gives the
    // wanted value, found from two probes as the expression is a straight line in its input.
    const std::vector<std::uint32_t> inputs = d.inputs_of(*index);
    if (inputs.size() != 1) return;
    const OutputChannel& input = d.channels()[inputs[0]];
    if (input.form != ChannelForm::Scalar || !d.inputs_of(inputs[0]).empty()) return;
    const auto probe = [&](double x) {
        OutputChannelDefinition::encode_raw(input, d.endianness(), x, block);
        d.decode(block, 0.0, scratch_);
        return scratch_[*index];
    };
    const double at0 = probe(0.0);
    const double at100 = probe(100.0);
    if (!std::isfinite(at0) || !std::isfinite(at100) || at100 == at0) return;
    probe((wanted - at0) / (at100 - at0) * 100.0);
}

std::string DefinitionResponder::block_at(double seconds) {
    for (int i = 0; i < MAX_CATCH_UP && engine_.elapsed_seconds() + ENGINE_STEP <= seconds; ++i) {
        frame_ = engine_.next();
    }
    if (engine_.elapsed_seconds() == 0.0) frame_ = engine_.next();
    const TelemetryFrame& frame = frame_;

    std::vector<std::uint8_t> block(definition_->block_size(), 0);
    // What a real ECU computes beside the six line values, from the same engine.
    const double load = frame.map_kpa / 100.0;
    const double advance =
        clamp(8.0 + frame.rpm / 250.0 - 12.0 * std::max(0.0, load - 0.6), 4.0, 36.0);
    const double pulse =
        frame.rpm < 50.0 ? 0.0 : 0.9 + 7.5 * load * (14.7 / std::max(frame.afr, 9.0));
    const double speed = frame.tps > 3.0 ? clamp(frame.rpm / 65.0, 0.0, 220.0) : 0.0;
    const double iat = engine_.ambient_celsius() + 0.12 * (frame.clt - engine_.ambient_celsius());

    encode_standard(Channel::rpm, frame.rpm, block);
    encode_standard(Channel::map, frame.map_kpa, block);
    encode_standard(Channel::tps, frame.tps, block);
    encode_standard(Channel::clt, frame.clt, block);
    encode_standard(Channel::iat, std::round(iat * 10.0) / 10.0, block);
    encode_standard(Channel::afr, frame.afr, block);
    encode_standard(Channel::battery, frame.battery, block);
    encode_standard(Channel::advance, std::round(advance), block);
    encode_standard(Channel::pulse, std::round(pulse * 1000.0) / 1000.0, block);
    encode_standard(Channel::speed, std::round(speed), block);
    // The seconds counter most firmwares send first.
    for (const char* name : {"secl", "seconds"}) {
        if (const auto i = definition_->index_of(name)) {
            const OutputChannel& c = definition_->channels()[*i];
            if (c.form == ChannelForm::Scalar) {
                OutputChannelDefinition::encode_raw(c, definition_->endianness(),
                                                    std::fmod(std::floor(seconds), 256.0), block);
            }
        }
    }
    return std::string(block.begin(), block.end());
}

std::string DefinitionResponder::realtime_answer(bool framed, double seconds) {
    ++counts_.blocks;
    std::string data = block_at(seconds);
    AnswerFault fault = AnswerFault::None;
    if (fault_share_ > 0.0 && random_.uniform() < fault_share_) {
        const std::uint64_t kinds = framed ? 3 : 2;
        const std::uint64_t pick = random_.below(kinds);
        fault = pick == 0   ? AnswerFault::Short
                : pick == 1 ? AnswerFault::Silent
                            : AnswerFault::BadCrc;
        ++counts_.damaged;
    }
    if (fault == AnswerFault::Silent) return {};
    std::string answer =
        framed ? frame_payload(std::string(1, static_cast<char>(realtime_status_)) + data) : data;
    if (fault == AnswerFault::BadCrc) answer.back() = static_cast<char>(answer.back() ^ 0x5A);
    if (fault == AnswerFault::Short) answer.resize(1 + random_.below(answer.size() - 1));
    return answer;
}

std::string DefinitionResponder::feed(std::string_view bytes, double seconds) {
    pending_.append(bytes);
    if (pending_.size() > MAX_PENDING) pending_.erase(0, pending_.size() - MAX_PENDING);
    const OutputChannelDefinition& d = *definition_;
    std::string out;
    while (!pending_.empty()) {
        // A frame: two length bytes that make sense, then the payload and its CRC.
        const std::size_t length =
            pending_.size() >= 2
                ? (static_cast<std::size_t>(static_cast<std::uint8_t>(pending_[0])) << 8) |
                      static_cast<std::uint8_t>(pending_[1])
                : 0;
        if (static_cast<std::uint8_t>(pending_[0]) == 0 &&
            (pending_.size() < 2 || (length >= 1 && length <= MAX_REQUEST_PAYLOAD))) {
            const FrameReading frame = read_frame(pending_, MAX_REQUEST_PAYLOAD);
            if (frame.state == FrameState::Incomplete) break;
            if (frame.state == FrameState::Complete) {
                framed_seen_ = true;
                const std::string payload(frame.payload);
                pending_.erase(0, frame.consumed);
                if (payload == d.query_command()) {
                    ++counts_.signatures;
                    out += frame_payload(std::string(1, '\0') + d.signature());
                } else if (payload == d.realtime_command()) {
                    out += realtime_answer(true, seconds);
                } else {
                    out += frame_payload(std::string(1, STATUS_UNKNOWN_COMMAND));
                }
                continue;
            }
            // A damaged frame: drop its first byte and look again.
        } else if (!framed_seen_) {
            const std::string& query = d.query_command();
            const std::string& realtime = d.realtime_command();
            const auto waiting_for = [&](const std::string& command) {
                return pending_.size() < command.size() && command.starts_with(pending_);
            };
            if (pending_.starts_with(query)) {
                pending_.erase(0, query.size());
                ++counts_.signatures;
                out += d.signature();
                continue;
            }
            if (pending_.starts_with(realtime)) {
                pending_.erase(0, realtime.size());
                out += realtime_answer(false, seconds);
                continue;
            }
            if (waiting_for(query) || waiting_for(realtime)) break;
        }
        pending_.erase(0, 1);
    }
    return out;
}

}  // namespace qz::sim

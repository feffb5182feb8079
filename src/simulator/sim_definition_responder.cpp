/*
 * Plays the ECU's side of the serial protocol for a loaded definition. Bytes enter through feed,
 * which collects them until they form a request, framed or plain, and answers with the signature,
 * a realtime block or tune page data. Realtime blocks come from an engine model that is stepped up
 * to the caller's clock and encoded backwards through the definition, so that decoding gives the
 * model's values again. Page requests are recognised by shapes that serve_pages prepares, so pages
 * are answered only after it was called. A chosen share of the block and page answers is damaged
 * on purpose.
 */
#include "simulator/sim_definition_responder.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

// Only the default: a status passed to the constructor takes precedence over the one picked from
// the signature.
std::uint8_t default_realtime_status(const OutputChannelDefinition& definition) {
    return definition.signature().starts_with("MS3") ? STATUS_REALTIME_DATA : STATUS_OK;
}

// The definition must not be null. Members are initialised in the order they are declared, so
// definition_ has to be declared before standard_ and realtime_status_, which read through it.
// Faults draw from a generator of their own, apart from the one the engine is seeded with.
DefinitionResponder::DefinitionResponder(std::shared_ptr<const OutputChannelDefinition> definition,
                                         std::uint64_t seed, double fault_share,
                                         std::optional<std::uint8_t> realtime_status)
    : definition_(std::move(definition)),
      standard_(*definition_),
      engine_(seed, ENGINE_STEP),
      random_(seed ^ 0x5DEECE66DULL),
      fault_share_(clamp(fault_share, 0.0, 1.0)),
      realtime_status_(realtime_status.value_or(default_realtime_status(*definition_))) {}

// Works backwards from the value a reader should see to the raw bytes in `block`. A channel the
// definition does not have leaves the block untouched.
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
    // With several inputs many combinations would give the wanted value, and with none there is
    // nothing to set, so such a channel is left alone.
    if (inputs.size() != 1) return;
    const OutputChannel& input = d.channels()[inputs[0]];
    if (input.form != ChannelForm::Scalar || !d.inputs_of(inputs[0]).empty()) return;
    // Each probe writes into the real block and decodes it, replacing the input the probe before
    // it wrote. The last call therefore does more than test: it leaves the solved input in place.
    const auto probe = [&](double x) {
        OutputChannelDefinition::encode_raw(input, d.endianness(), x, block);
        d.decode(block, 0.0, scratch_);
        return scratch_[*index];
    };
    const double at0 = probe(0.0);
    const double at100 = probe(100.0);
    // Equal results mean the input does not move the channel, and the division below would be by
    // zero.
    if (!std::isfinite(at0) || !std::isfinite(at100) || at100 == at0) return;
    // For "coolantRaw - 40" and a wanted 90, the probes give -40 and 60, so the input becomes (90
    // + 40) / 100 * 100 = 130.
    probe((wanted - at0) / (at100 - at0) * 100.0);
}

// Steps the engine in fixed increments up to `seconds` and encodes its latest frame. The step
// limit covers 2000 * 0.05 = 100 s of engine time per call; a longer gap is worked off over the
// following calls. Bytes that no channel below writes stay zero.
std::string DefinitionResponder::block_at(double seconds) {
    for (int i = 0; i < MAX_CATCH_UP && engine_.elapsed_seconds() + ENGINE_STEP <= seconds; ++i) {
        frame_ = engine_.next();
    }
    // A request within the first 0.05 s finds no step due, so one is taken anyway to have a frame
    // to encode.
    if (engine_.elapsed_seconds() == 0.0) frame_ = engine_.next();
    const TelemetryFrame& frame = frame_;

    std::vector<std::uint8_t> block(definition_->block_size(), 0);
    // What a real ECU computes beside the six line values, from the same engine.
    const double load = frame.map_kpa / 100.0;
    // At 3000 rpm and 100 kPa: 8 + 12 - 12 * 0.4 = 15.2, sent as 15.
    const double advance =
        clamp(8.0 + frame.rpm / 250.0 - 12.0 * std::max(0.0, load - 0.6), 4.0, 36.0);
    // At 100 kPa and a ratio of 14.7 this gives 0.9 + 7.5 = 8.4. The floor of 9 keeps a very low
    // ratio from inflating the pulse or dividing by zero.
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
                // The counter wraps like a single byte: second 300 is sent as 44.
                OutputChannelDefinition::encode_raw(c, definition_->endianness(),
                                                    std::fmod(std::floor(seconds), 256.0), block);
            }
        }
    }
    return std::string(block.begin(), block.end());
}

// Decides the fate of one answer and counts it as damaged if a fault is picked. Plain answers
// choose between two kinds only, as they carry no CRC to spoil. A share of zero returns before any
// random number is drawn.
AnswerFault DefinitionResponder::pick_fault(bool framed) {
    if (fault_share_ <= 0.0 || random_.uniform() >= fault_share_) return AnswerFault::None;
    ++counts_.damaged;
    const std::uint64_t kinds = framed ? 3 : 2;
    const std::uint64_t pick = random_.below(kinds);
    return pick == 0 ? AnswerFault::Short : pick == 1 ? AnswerFault::Silent : AnswerFault::BadCrc;
}

// Replaces the pages served so far and works out how requests for the new ones look. Each page is
// padded with zeros or cut to the size its layout gives, which lets page_answer check ranges
// against the stored string alone.
void DefinitionResponder::serve_pages(TunePageLayout layout, std::vector<std::string> pages) {
    layout_ = std::move(layout);
    pages_ = std::move(pages);
    pages_.resize(layout_.pages.size());
    shapes_.clear();
    const auto differing = [](const std::string& a, const std::string& b) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) at.push_back(i);
        return at;
    };
    for (std::size_t i = 0; i < layout_.pages.size(); ++i) {
        const TunePage& page = layout_.pages[i];
        pages_[i].resize(page.size, '\0');
        RequestShape read;
        read.page = i;
        read.zero =
            page_command_bytes(page.read_command, page.identifier, layout_.endianness, 0, 0);
        // The positions of the offset and count are found by building the same command with 0 and
        // with 0xFFFF: every byte of the number changes from 0x00 to 0xFF, whatever the command's
        // format or byte order, and the fixed bytes stay equal.
        read.offset_at = differing(read.zero, page_command_bytes(page.read_command, page.identifier,
                                                                 layout_.endianness, 0xFFFF, 0));
        read.count_at = differing(read.zero, page_command_bytes(page.read_command, page.identifier,
                                                                layout_.endianness, 0, 0xFFFF));
        shapes_.push_back(std::move(read));
        if (!page.crc_command.empty()) {
            RequestShape crc;
            // A CRC request gets no variable positions, so it has to match byte for byte.
            crc.page = i;
            crc.crc = true;
            crc.zero = layout_.crc_request(page);
            shapes_.push_back(std::move(crc));
        }
    }
}

// Compares only the fixed bytes; offset and count positions accept anything. Whole means that
// `bytes` begins with a complete request and may run on past it, partial that everything so far
// fits but more is needed.
DefinitionResponder::Match DefinitionResponder::match(const RequestShape& shape,
                                                      std::string_view bytes) const {
    const auto hole = [&](std::size_t i) {
        return std::find(shape.offset_at.begin(), shape.offset_at.end(), i) !=
                   shape.offset_at.end() ||
               std::find(shape.count_at.begin(), shape.count_at.end(), i) != shape.count_at.end();
    };
    const std::size_t n = std::min(bytes.size(), shape.zero.size());
    for (std::size_t i = 0; i < n; ++i)
        if (!hole(i) && bytes[i] != shape.zero[i]) return Match::none;
    return bytes.size() >= shape.zero.size() ? Match::whole : Match::partial;
}

// Reads a two-byte number from the request: 0x01 0x02 is 258 in big-endian order and 513 in
// little-endian. A command without exactly two such bytes yields 0. The request must already have
// its full length, since the positions are not checked here.
std::uint16_t DefinitionResponder::field(const std::vector<std::size_t>& at,
                                         std::string_view bytes) const {
    if (at.size() != 2) return 0;
    const std::uint8_t first = static_cast<std::uint8_t>(bytes[at[0]]);
    const std::uint8_t second = static_cast<std::uint8_t>(bytes[at[1]]);
    return layout_.endianness == Endianness::Big ? std::uint16_t(first << 8 | second)
                                                 : std::uint16_t(second << 8 | first);
}

// Nothing at all means that the request fits no shape, while an empty string means that it was
// recognised but gets no bytes back. Callers need the difference: a framed request that fits
// nothing is refused with a status.
std::optional<std::string> DefinitionResponder::page_answer(std::string_view request, bool framed) {
    for (const RequestShape& shape : shapes_) {
        // The length is compared as well because match also reports whole for a request with
        // further bytes behind it.
        if (request.size() != shape.zero.size() || match(shape, request) != Match::whole) continue;
        const std::string& page = pages_[shape.page];
        std::string data;
        if (shape.crc) {
            ++counts_.crc_queries;
            const std::uint32_t sum = crc32(page);
            // The CRC goes out highest byte first, whatever byte order the layout uses for offsets
            // and counts.
            for (int s = 24; s >= 0; s -= 8) data += static_cast<char>((sum >> s) & 0xFF);
        } else {
            ++counts_.page_reads;
            const std::size_t offset = field(shape.offset_at, request);
            const std::size_t count = field(shape.count_at, request);
            if (offset + count > page.size()) {
                // Beyond the page: the firmware refuses it.
                if (framed) return frame_payload(std::string(1, static_cast<char>(0x84)));
                return std::string();
            }
            data = page.substr(offset, count);
        }
        const AnswerFault fault = pick_fault(framed);
        if (fault == AnswerFault::Silent) return std::string();
        std::string answer = framed ? frame_payload(std::string(1, '\0') + data) : data;
        // A frame ends with its CRC, so flipping bits in the last byte makes the check fail while
        // the length stays right.
        if (fault == AnswerFault::BadCrc) answer.back() = static_cast<char>(answer.back() ^ 0x5A);
        // A short answer keeps at least its first byte and loses at least its last; one of a
        // single byte or none cannot be shortened that way.
        if (fault == AnswerFault::Short && answer.size() > 1)
            answer.resize(1 + random_.below(answer.size() - 1));
        return answer;
    }
    return std::nullopt;
}

// The block is built before the fault is picked, so the engine moves on and the block is counted
// even when the answer is withheld.
std::string DefinitionResponder::realtime_answer(bool framed, double seconds) {
    ++counts_.blocks;
    std::string data = block_at(seconds);
    const AnswerFault fault = pick_fault(framed);
    if (fault == AnswerFault::Silent) return {};
    std::string answer =
        framed ? frame_payload(std::string(1, static_cast<char>(realtime_status_)) + data) : data;
    if (fault == AnswerFault::BadCrc) answer.back() = static_cast<char>(answer.back() ^ 0x5A);
    if (fault == AnswerFault::Short) answer.resize(1 + random_.below(answer.size() - 1));
    return answer;
}

// Requests may arrive split over several calls or several in one: an unfinished one waits in
// pending_ for the next call, and the answers to finished ones are joined in order. Bytes that
// cannot begin a request are dropped one at a time until something fits again.
std::string DefinitionResponder::feed(std::string_view bytes, double seconds) {
    pending_.append(bytes);
    // Keeps the newest bytes, so that unanswered input cannot grow without limit.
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
        // Accepted lengths are at most 64, so the high length byte of a frame is always zero. A
        // lone zero byte also counts as a possible frame, as its second length byte may still
        // come.
        if (static_cast<std::uint8_t>(pending_[0]) == 0 &&
            (pending_.size() < 2 || (length >= 1 && length <= MAX_REQUEST_PAYLOAD))) {
            const FrameReading frame = read_frame(pending_, MAX_REQUEST_PAYLOAD);
            if (frame.state == FrameState::Incomplete) break;
            if (frame.state == FrameState::Complete) {
                // From the first good frame on, plain commands are no longer looked for, so stray
                // bytes between frames cannot be taken for one.
                framed_seen_ = true;
                // Copied before the erase below changes the buffer it was read from.
                const std::string payload(frame.payload);
                pending_.erase(0, frame.consumed);
                if (payload == d.query_command()) {
                    ++counts_.signatures;
                    out += frame_payload(std::string(1, '\0') + d.signature());
                } else if (payload == d.realtime_command()) {
                    out += realtime_answer(true, seconds);
                } else if (auto answer = page_answer(payload, true)) {
                    out += *answer;
                } else {
                    out += frame_payload(std::string(1, STATUS_UNKNOWN_COMMAND));
                }
                continue;
            }
            // A damaged frame: drop its first byte and look again.
        } else if (!framed_seen_) {
            const std::string& query = d.query_command();
            const std::string& realtime = d.realtime_command();
            // True while the bytes so far are a proper beginning of the command, so they must be
            // kept rather than dropped.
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
            bool page_request = false;
            bool waiting_for_page = false;
            for (const RequestShape& shape : shapes_) {
                const Match m = match(shape, pending_);
                if (m == Match::whole) {
                    // Cut to exactly the shape's length because page_answer looks the request up
                    // again and accepts no extra bytes.
                    const std::string request = pending_.substr(0, shape.zero.size());
                    pending_.erase(0, shape.zero.size());
                    out += page_answer(request, false).value_or(std::string());
                    page_request = true;
                    break;
                }
                waiting_for_page = waiting_for_page || m == Match::partial;
            }
            if (page_request) continue;
            // Checked only after every complete match has failed: the bytes may still grow into a
            // request, so the loop stops and leaves them for the next call.
            if (waiting_for(query) || waiting_for(realtime) || waiting_for_page) break;
        }
        // Reached by a damaged frame, by bytes that fit no plain command, and by anything unframed
        // once frames are in use.
        pending_.erase(0, 1);
    }
    return out;
}

}  // namespace qz::sim

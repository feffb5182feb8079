/*
 * Turns the [OutputChannels] section of a definition into a plan for decoding realtime blocks, and
 * runs that plan. read_output_channels settles size, byte order and commands first, then parses
 * the channel lines, and compiles expressions last, because these may name channels declared
 * further down. A channel's position in the parsed list is its index in the per-channel vectors,
 * in plain_, in the computations and in what expressions reference. decode relies on this and on
 * the stored order, filling fixed channels before computed ones. A channel that cannot be read
 * keeps its place and decodes to not-a-number.
 */
#include "definitions/output_channels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "definitions/ini_loader.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Quotes file text inside an error message, cut to 80 bytes so that a very long line does not
// swamp it.
std::string in_guillemets(std::string_view text) {
    std::string shown(text.substr(0, 80));
    return "«" + shown + "»";
}

// Exact, case-sensitive match: "u08" gives nothing, and parse_channel_line then marks the channel
// unreadable.
std::optional<RawType> raw_type(std::string_view text) {
    static constexpr std::pair<std::string_view, RawType> TYPES[] = {
        {"U08", RawType::U08}, {"S08", RawType::S08}, {"U16", RawType::U16}, {"S16", RawType::S16},
        {"U32", RawType::U32}, {"S32", RawType::S32}, {"F32", RawType::F32},
    };
    for (const auto& [name, type] : TYPES)
        if (name == text) return type;
    return std::nullopt;
}

std::size_t type_size(RawType type) {
    switch (type) {
        case RawType::U08:
        case RawType::S08:
            return 1;
        case RawType::U16:
        case RawType::S16:
            return 2;
        // U32, S32 and F32.
        default:
            return 4;
    }
}

std::optional<std::uint32_t> whole_number(std::string_view text) {
    const std::optional<double> value = text::parse_decimal(text);
    // The bounds are 0 and 2^32 - 1 and must hold before the cast, because converting a double
    // outside the target's range is undefined. "12.0" passes as 12, "12.5" fails the floor
    // comparison.
    if (!value || *value < 0.0 || *value > 4294967295.0 || std::floor(*value) != *value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

// The size test keeps front() and back() off empty text and guarantees inside_braces two
// characters to drop.
bool is_braced(std::string_view text) {
    return text.size() >= 2 && text.front() == '{' && text.back() == '}';
}

// Call only after is_braced: on text shorter than two characters, size() - 2 would wrap around.
// "{}" gives an empty view.
std::string_view inside_braces(std::string_view text) {
    return text.substr(1, text.size() - 2);
}

// A letter or underscore first, then also digits, "-" and ".". A name with a blank inside is
// refused, so parse_channel_line passes over that line.
bool valid_channel_name(std::string_view name) {
    if (name.empty()) return false;
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// "[lo:hi]" with blanks allowed inside.
bool bit_range(std::string_view text, std::uint8_t& low, std::uint8_t& high) {
    // Five characters is the shortest form, "[0:0]".
    if (text.size() < 5 || text.front() != '[' || text.back() != ']') return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    const std::size_t colon = inner.find(':');
    if (colon == std::string_view::npos) return false;
    const auto strip = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    };
    const auto lo = whole_number(strip(inner.substr(0, colon)));
    const auto hi = whole_number(strip(inner.substr(colon + 1)));
    // 31 is the top bit of the widest raw type; whether the range fits a narrower type is for the
    // caller to test. low and high are written only once the whole text has proved valid.
    if (!lo || !hi || *lo > 31 || *hi > 31 || *lo > *hi) return false;
    low = static_cast<std::uint8_t>(*lo);
    high = static_cast<std::uint8_t>(*hi);
    return true;
}

// Joins `size` bytes, at most four, into one number. The bytes 01 02 give 258 as Big and 513 as
// Little. There is no bounds check here, so callers compare offset and size with the block first.
std::uint32_t read_unsigned(const std::uint8_t* p, std::size_t size, Endianness endianness) {
    std::uint32_t value = 0;
    if (endianness == Endianness::Big) {
        for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
    } else {
        // The decrement sits in the condition, so the loop handles index 0 and then stops, though
        // an unsigned i can never be below zero.
        for (std::size_t i = size; i-- > 0;) value = (value << 8) | p[i];
    }
    return value;
}

double read_raw(const OutputChannel& c, std::span<const std::uint8_t> block,
                Endianness endianness) {
    const std::size_t size = type_size(c.type);
    // Not-a-number survives the translate and scale arithmetic and at_resolution, so a channel
    // past the end of a short block comes out as missing instead of as a wrong figure.
    if (static_cast<std::size_t>(c.offset) + size > block.size()) return NOT_A_NUMBER;
    const std::uint32_t u = read_unsigned(block.data() + c.offset, size, endianness);
    switch (c.type) {
        case RawType::U08:
        case RawType::U16:
        case RawType::U32:
            return static_cast<double>(u);
        case RawType::S08:
            // Narrowing to the signed type of the same width brings the sign back: 0xFF becomes
            // -1. A direct conversion from u would give 255.
            return static_cast<double>(static_cast<std::int8_t>(u));
        case RawType::S16:
            return static_cast<double>(static_cast<std::int16_t>(u));
        case RawType::S32:
            return static_cast<double>(static_cast<std::int32_t>(u));
        case RawType::F32:
            // Reinterprets the four bytes as a float; a static_cast would convert the integer's
            // value instead.
            return static_cast<double>(std::bit_cast<float>(u));
    }
    return NOT_A_NUMBER;
}

double bits_value(const OutputChannel& c, std::span<const std::uint8_t> block,
                  Endianness endianness) {
    const std::size_t size = type_size(c.type);
    if (static_cast<std::size_t>(c.offset) + size > block.size()) return NOT_A_NUMBER;
    const std::uint32_t u = read_unsigned(block.data() + c.offset, size, endianness);
    // Both ends count, so [2:4] is 3 bits wide with mask 7. A raw 22 (binary 10110) shifted right
    // by 2 is 5, and 5 & 7 is 5.
    const unsigned width = static_cast<unsigned>(c.bit_high - c.bit_low) + 1u;
    // A full [0:31] range needs its own mask, because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
    return static_cast<double>((u >> c.bit_low) & mask);
}

// A channel line between parsing and compiling. Expressions are kept as text here because they can
// only be compiled once all names have an index.
struct ParsedLine {
    OutputChannel channel;
    std::string value_text;      // computed: the expression
    std::string scale_text;      // scalar: a computed scale, when braced
    std::string translate_text;  // scalar: a computed translate, when braced
};

// One "name = ..." line of [OutputChannels] as a channel, or nothing for other lines (the block
// size, the commands, arrays and strings).
std::optional<ParsedLine> parse_channel_line(std::string_view name, std::string_view value) {
    if (!valid_channel_name(name)) return std::nullopt;
    const std::vector<std::string_view> fields = split_fields(value);
    ParsedLine line;
    line.channel.name = std::string(name);
    OutputChannel& c = line.channel;
    if (is_braced(fields[0])) {
        c.form = ChannelForm::Computed;
        line.value_text = std::string(inside_braces(fields[0]));
        // Units in braces are not evaluated: the field is skipped and units stays empty.
        if (fields.size() > 1 && !is_braced(fields[1])) c.units = std::string(unquoted(fields[1]));
        return line;
    }
    const bool scalar = fields[0] == "scalar";
    const bool bits = fields[0] == "bits";
    if (!scalar && !bits) return std::nullopt;
    c.form = scalar ? ChannelForm::Scalar : ChannelForm::Bits;
    const std::optional<RawType> type = fields.size() > 1 ? raw_type(fields[1]) : std::nullopt;
    const std::optional<std::uint32_t> offset =
        fields.size() > 2 ? whole_number(fields[2]) : std::nullopt;
    // The channel is still returned, so its name keeps an index and other expressions can refer to
    // it; it only never gets a value.
    if (!type || !offset) {
        c.readable = false;
        return line;
    }
    c.type = *type;
    c.offset = *offset;
    if (bits) {
        // bit_range has to run before the last test, since it fills bit_high. On a U08, [0:7]
        // passes and [0:9] fails because 9 is not below 8.
        c.readable = fields.size() > 3 && bit_range(fields[3], c.bit_low, c.bit_high) &&
                     c.type != RawType::F32 && c.bit_high < 8 * type_size(c.type);
        return line;
    }
    if (fields.size() > 3 && !is_braced(fields[3])) c.units = std::string(unquoted(fields[3]));
    // Reads the scale or translate field. A missing or empty field takes the fallback; a braced
    // one also takes it, but leaves its expression in `computed` for compiling later. False means
    // neither a finite number nor an expression, which makes the channel unreadable.
    const auto number_field = [&](std::size_t index, double fallback, double& out,
                                  std::string& computed) {
        if (fields.size() <= index || fields[index].empty()) {
            out = fallback;
            return true;
        }
        if (is_braced(fields[index])) {
            computed = std::string(inside_braces(fields[index]));
            out = fallback;
            return true;
        }
        const std::optional<double> number = text::parse_decimal(fields[index]);
        if (!number || !std::isfinite(*number)) return false;
        out = *number;
        return true;
    };
    // Fields of a scalar line: form, type, offset, units, scale, translate. A bad scale ends the
    // check before translate is read.
    c.readable = number_field(4, 1.0, c.scale, line.scale_text) &&
                 number_field(5, 0.0, c.translate, line.translate_text);
    return line;
}

// The temporary list of fields is gone on return, but its views point into `value`, which must
// outlive the result.
std::string_view first_field(const std::string& value) {
    return unquoted(split_fields(value).front());
}

}  // namespace

// Linear and case-sensitive. At most one channel can match, because read_output_channels keeps one
// entry per name.
std::optional<std::size_t> OutputChannelDefinition::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].name == name) return i;
    return std::nullopt;
}

// Gathers what the value, scale and translate expressions refer to. A channel with fixed numbers
// has no computation and gives an empty list. read_output_channels also calls this while building,
// once the computations are in their final order.
std::vector<std::uint32_t> OutputChannelDefinition::inputs_of(std::size_t channel) const {
    std::vector<std::uint32_t> inputs;
    for (const Computation& step : computations_) {
        if (step.channel != channel) continue;
        for (const auto* e : {&step.value, &step.scale, &step.translate})
            if (*e)
                inputs.insert(inputs.end(), (*e)->references().begin(), (*e)->references().end());
    }
    // unique only drops equal neighbours, hence the sort: 3, 1, 3 becomes 1, 3.
    std::sort(inputs.begin(), inputs.end());
    inputs.erase(std::unique(inputs.begin(), inputs.end()), inputs.end());
    return inputs;
}

namespace {

// `value` to `power` (10^decimals): the double nearest the decimal it rounds to; a value too
// large to hold a fraction stays as it is.
double at_resolution(double value, double power) {
    // An infinite result, such as a division by zero in an expression may give, is turned into the
    // same missing value as not-a-number.
    if (!std::isfinite(value)) return std::numeric_limits<double>::quiet_NaN();
    const double scaled = value * power;
    // 9e15 lies just below 2^53, from where a double has no room for a fraction and rounding could
    // change nothing.
    if (std::fabs(scaled) >= 9e15) return value;
    // 62.993700000000004 at power 10000 rounds to 629937, and dividing gives 62.9937. Dividing by
    // the whole power matters: multiplying by 0.0001 would bring in a fresh error.
    return std::round(scaled) / power;
}

}  // namespace

void OutputChannelDefinition::decode(std::span<const std::uint8_t> block, double seconds,
                                     std::vector<double>& values) const {
    // Clears what the previous block left in the caller's vector. Unreadable channels are in
    // neither list below, so this is the value they keep.
    values.assign(channels_.size(), NOT_A_NUMBER);
    // Fixed channels go first, because the expressions further down read them out of `values` by
    // index.
    for (const std::uint32_t i : plain_) {
        const OutputChannel& c = channels_[i];
        if (c.form == ChannelForm::Bits) {
            // Already a whole number, so no rounding is needed.
            values[i] = bits_value(c, block, endianness_);
            continue;
        }
        const double shifted = read_raw(c, block, endianness_) + c.translate;
        // With scale 0.1 the divisor is 10, and a raw 131 becomes 131 / 10 = 13.1. A divisor of 0
        // means that the scale has no whole inverse and is multiplied instead.
        values[i] = at_resolution(divisors_[i] != 0.0 ? shifted / divisors_[i] : shifted * c.scale,
                                  powers_[i]);
    }
    // The stored order puts inputs before the steps that read them, so one pass is enough.
    for (const Computation& step : computations_) {
        const OutputChannel& c = channels_[step.channel];
        // A computed channel has no bytes of its own: its expression is the whole value.
        if (step.value) {
            values[step.channel] =
                at_resolution(step.value->evaluate(values, seconds), powers_[step.channel]);
            continue;
        }
        // Scale and translate are independent: either may be an expression while the other is the
        // number from the file or its default.
        const double scale = step.scale ? step.scale->evaluate(values, seconds) : c.scale;
        const double translate =
            step.translate ? step.translate->evaluate(values, seconds) : c.translate;
        values[step.channel] = at_resolution((read_raw(c, block, endianness_) + translate) * scale,
                                             powers_[step.channel]);
    }
}

void OutputChannelDefinition::encode_raw(const OutputChannel& c, Endianness endianness,
                                         double value, std::span<std::uint8_t> block) {
    const std::size_t size = type_size(c.type);
    // In these cases the block is left untouched: there are no raw bytes to fill, they would fall
    // outside the block, or the division below has no usable result.
    if (c.form != ChannelForm::Scalar || static_cast<std::size_t>(c.offset) + size > block.size() ||
        c.scale == 0.0 || !std::isfinite(value)) {
        return;
    }
    // Undoes (raw + translate) × scale: for 13.1 with scale 0.1 and translate 5 the raw value is
    // 131 - 5 = 126, and decoding gives (126 + 5) × 0.1 again.
    const double raw = value / c.scale - c.translate;
    std::uint32_t bits = 0;
    if (c.type == RawType::F32) {
        bits = std::bit_cast<std::uint32_t>(static_cast<float>(raw));
    } else {
        double low = 0.0;
        double high = 0.0;
        switch (c.type) {
            case RawType::U08:
                high = 255.0;
                break;
            case RawType::S08:
                low = -128.0;
                high = 127.0;
                break;
            case RawType::U16:
                high = 65535.0;
                break;
            case RawType::S16:
                low = -32768.0;
                high = 32767.0;
                break;
            case RawType::U32:
                high = 4294967295.0;
                break;
            // S32, the one type left, since F32 was handled above.
            default:
                low = -2147483648.0;
                high = 2147483647.0;
                break;
        }
        // Values outside the type stop at its limit instead of wrapping: 300 on a U08 is stored as
        // 255.
        const double whole = std::clamp(std::round(raw), low, high);
        // A negative double cannot be cast straight to an unsigned type, so it goes through int64:
        // -2 becomes 0xFFFFFFFE, and the loop below writes only as many low bytes as the type has.
        bits = whole < 0 ? static_cast<std::uint32_t>(static_cast<std::int64_t>(whole))
                         : static_cast<std::uint32_t>(whole);
    }
    std::uint8_t* p = block.data() + c.offset;
    for (std::size_t i = 0; i < size; ++i) {
        // i counts from the least significant byte. In a two-byte Big value, byte 0 goes to
        // position 1 and byte 1 to position 0.
        const std::size_t at = endianness == Endianness::Big ? size - 1 - i : i;
        p[at] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

// The steps depend on each other: block size and byte order before the commands built from them,
// all names before any expression, the order of computation before the resolutions. What would
// leave the link unusable throws; lesser trouble is added to the warnings.
OutputChannelDefinition read_output_channels(const PreprocessedDefinition& definition,
                                             const Expression::ConstantLookup& constants) {
    const PreprocessedSection* section = definition.find_section("OutputChannels");
    if (section == nullptr) {
        throw DataError(
            "La definición no tiene sección [OutputChannels]: no describe datos en vivo");
    }
    OutputChannelDefinition result;
    result.warnings_ = definition.warnings;

    const auto size_text = section->value_of("ochBlockSize");
    if (!size_text) throw DataError("La definición no declara ochBlockSize en [OutputChannels]");
    const std::string_view size_field = split_fields(*size_text).front();
    const std::optional<double> size = text::parse_decimal(size_field);
    if (!size || std::floor(*size) != *size || *size < 1.0) {
        throw DataError("ochBlockSize no es un número de bytes válido: " +
                        in_guillemets(size_field));
    }
    // The limit also keeps the size within the two-byte count that command_bytes takes below.
    if (*size > static_cast<double>(MAX_BLOCK_SIZE)) {
        throw DataError("La definición pide un bloque de datos de " + text::fixed(*size, 0) +
                        " bytes; el máximo es " +
                        text::integer(static_cast<std::int64_t>(MAX_BLOCK_SIZE)));
    }
    result.block_size_ = static_cast<std::size_t>(*size);

    if (const auto endian =
            definition.value_of({"Constants", "OutputChannels", "MegaTune"}, "endianness")) {
        // Anything other than "big" means Little, which is also the default when no endianness is
        // declared.
        result.endianness_ = unquoted(*endian) == "big" ? Endianness::Big : Endianness::Little;
    }
    if (const auto envelope = definition.value_of(
            {"Constants", "MegaTune", "TunerStudio", "OutputChannels"}, "messageEnvelopeFormat")) {
        // Any other envelope name leaves the framing at Legacy.
        if (unquoted(*envelope) == "msEnvelope_1.0") result.framing_ = Framing::Envelope;
    }
    if (const auto timeout =
            definition.value_of({"Constants", "MegaTune", "OutputChannels"}, "blockReadTimeout")) {
        if (const auto ms = text::parse_decimal(split_fields(*timeout).front());
            ms && std::isfinite(*ms)) {
            // Clamped to between 50 ms and a minute, so a declared 0 waits 50 ms. Text that is no
            // finite number leaves the default in place.
            result.block_read_timeout_ =
                std::chrono::milliseconds(static_cast<long>(std::clamp(*ms, 50.0, 60000.0)));
        }
    }

    const auto signature = definition.value_of({"MegaTune"}, "signature");
    result.signature_ = signature ? std::string(first_field(*signature)) : std::string();
    // One test covers both a missing signature and one that is declared but empty.
    if (result.signature_.empty()) {
        throw DataError("La definición no declara la firma del firmware (signature en [MegaTune])");
    }
    const auto query = definition.value_of({"MegaTune"}, "queryCommand");
    // "Q" stands in when the file gives no query command. Offset and count are 0, as this command
    // asks for no part of a block.
    result.query_command_ =
        command_bytes(query ? first_field(*query) : "Q", result.endianness_, 0, 0);
    const auto realtime = section->value_of("ochGetCommand");
    if (!realtime) {
        result.warnings_.push_back(
            "La definición no declara el comando de datos en tiempo real (ochGetCommand en "
            "[OutputChannels]): se usa «A», el de las ECU más antiguas.");
    }
    // Offset 0 and the full block size ask for the whole block at once. For 1024 bytes, "%2c"
    // becomes 04 00 in Big order and 00 04 in Little.
    result.realtime_command_ =
        command_bytes(realtime ? first_field(*realtime) : "A", result.endianness_, 0,
                      static_cast<std::uint16_t>(result.block_size_));
    if (result.query_command_.empty() || result.realtime_command_.empty()) {
        throw DataError("La definición declara un comando vacío");
    }

    // The channels, in the order their names first occur; a later line for the same name
    // replaces the earlier one in place.
    std::vector<ParsedLine> lines;
    // Name to position in `lines`. Positions never change once given, so they can serve as the
    // channel indices in the compiled expressions.
    std::unordered_map<std::string, std::size_t> index;
    for (const PreprocessedLine& raw : section->lines) {
        const std::size_t eq = raw.text.find('=');
        if (eq == std::string::npos) continue;
        std::string_view name = std::string_view(raw.text).substr(0, eq);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        std::string_view value = std::string_view(raw.text).substr(eq + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        std::optional<ParsedLine> line = parse_channel_line(name, value);
        // A cut line that still parses as a readable channel is used without a warning; `warned`
        // keeps a cut that was already reported from being reported twice.
        const auto& cut = definition.unfinished;
        if (cut && !cut->warned && cut->section == "OutputChannels" && cut->number == raw.number &&
            (!line || !line->channel.readable)) {
            // The file stops inside this channel's line.
            result.warnings_.push_back(cut_line_warning(cut->section, cut->number));
        }
        if (!line) continue;
        // lines.size() is the slot the push_back below will fill. If the name is known, emplace
        // changes nothing and `found` leads to the earlier line.
        const auto [found, added] = index.emplace(line->channel.name, lines.size());
        if (added) {
            // Tested before adding, so 4096 names are accepted and the next new one throws.
            // Repeated names do not count.
            if (lines.size() >= MAX_OUTPUT_CHANNELS) {
                throw DataError("La definición declara más de " +
                                text::integer(static_cast<std::int64_t>(MAX_OUTPUT_CHANNELS)) +
                                " canales de salida");
            }
            lines.push_back(std::move(*line));
        } else {
            lines[found->second] = std::move(*line);
        }
    }
    if (lines.empty()) throw DataError("La sección [OutputChannels] no declara ningún canal");
    {
        // Channels the block never reaches are shown as missing; say which, a few by name.
        std::vector<std::string> beyond;
        for (const ParsedLine& line : lines) {
            const OutputChannel& c = line.channel;
            if (c.form == ChannelForm::Computed) continue;
            // A U16 at offset 100 needs 102 bytes, so it is beyond a block of 101. The channel
            // stays readable, and decode finds it missing through the same comparison.
            if (static_cast<std::size_t>(c.offset) + type_size(c.type) > result.block_size_)
                beyond.push_back(c.name);
        }
        if (!beyond.empty()) {
            // Names at most five channels; the ellipsis shows that there are more, and the count
            // in front gives the full number.
            std::string names;
            for (std::size_t i = 0; i < beyond.size() && i < 5; ++i)
                names += (i ? ", " : "") + beyond[i];
            if (beyond.size() > 5) names += "…";
            result.warnings_.push_back(
                text::integer(static_cast<std::int64_t>(beyond.size())) +
                (beyond.size() == 1 ? " canal queda" : " canales quedan") +
                " fuera del bloque de " +
                text::integer(static_cast<std::int64_t>(result.block_size_)) +
                " bytes (ochBlockSize): " + names + ". Se muestran como no disponibles.");
        }
    }

    // Gives an expression the index of the channel it names, which is where decode will have put
    // that channel's value. It needs `index` to be complete.
    const Expression::Resolver resolve =
        [&](std::string_view name) -> std::optional<std::uint32_t> {
        const auto found = index.find(std::string(name));
        if (found == index.end()) return std::nullopt;
        return static_cast<std::uint32_t>(found->second);
    };
    const std::size_t n = lines.size();
    // One compiled step per channel, empty for fixed and unreadable ones. The ordering below takes
    // empty to mean that there is nothing to wait for.
    std::vector<std::optional<OutputChannelDefinition::Computation>> pending(n);
    for (std::size_t i = 0; i < n; ++i) {
        ParsedLine& line = lines[i];
        OutputChannel& c = line.channel;
        const bool computed = c.form == ChannelForm::Computed;
        if (!c.readable) continue;
        if (!computed && line.scale_text.empty() && line.translate_text.empty()) {
            result.plain_.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        OutputChannelDefinition::Computation step{static_cast<std::uint32_t>(i), {}, {}, {}};
        bool ok = true;
        if (computed) {
            step.value = Expression::compile(line.value_text, resolve, constants);
            ok = step.value.has_value();
        } else {
            if (!line.scale_text.empty()) {
                step.scale = Expression::compile(line.scale_text, resolve, constants);
                ok = step.scale.has_value();
            }
            if (ok && !line.translate_text.empty()) {
                step.translate = Expression::compile(line.translate_text, resolve, constants);
                ok = step.translate.has_value();
            }
        }
        // The channel is given up, but not those that refer to it: they still compile and read its
        // not-a-number.
        if (!ok) {
            c.readable = false;
            continue;
        }
        pending[i] = std::move(step);
    }

    // Computations in an order where each one's inputs come first; a channel that depends on
    // itself, directly or not, is unreadable. Iterative, so a long chain cannot exhaust the stack.
    enum : std::uint8_t { NEW, OPEN, DONE };
    std::vector<std::uint8_t> state(n, NEW);
    // Requires a pending step for i. Repeated inputs are harmless here, because the second time
    // the input is no longer NEW.
    const auto references = [&](std::size_t i) {
        std::vector<std::uint32_t> all;
        const auto& step = *pending[i];
        for (const auto* e : {&step.value, &step.scale, &step.translate})
            if (*e) all.insert(all.end(), (*e)->references().begin(), (*e)->references().end());
        return all;
    };
    // A depth-first walk from each channel not yet reached, with an explicit stack in place of
    // recursion.
    for (std::size_t root = 0; root < n; ++root) {
        if (!pending[root] || state[root] != NEW) continue;
        struct Visit {
            std::size_t node;
            std::vector<std::uint32_t> inputs;
            std::size_t next = 0;
        };
        std::vector<Visit> stack;
        stack.push_back({root, references(root)});
        state[root] = OPEN;
        while (!stack.empty()) {
            Visit& visit = stack.back();
            if (visit.next < visit.inputs.size()) {
                const std::uint32_t input = visit.inputs[visit.next++];
                if (!pending[input]) continue;
                // An OPEN input is waiting further down the stack, so this link closes a loop.
                // With a = {b} and b = {a}, the walk from a finds a OPEN while visiting b, and
                // both lose `readable`. A channel that names itself is caught here too.
                if (state[input] == OPEN) {
                    lines[input].channel.readable = false;
                    lines[visit.node].channel.readable = false;
                } else if (state[input] == NEW) {
                    state[input] = OPEN;
                    // This may move the stack's storage, so `visit` must not be used again before
                    // the next round fetches it anew.
                    stack.push_back({input, references(input)});
                }
                continue;
            }
            // Copied out because pop_back destroys the visit.
            const std::size_t node = visit.node;
            state[node] = DONE;
            stack.pop_back();
            // A step is added only when its inputs have been dealt with, which yields the order
            // decode needs: if a reads b, b is stored first. The moved-from optional still counts
            // as set, so it is the DONE state that prevents a second visit.
            result.computations_.push_back(std::move(*pending[node]));
        }
    }
    // A channel found in a loop computes nothing, whatever the order it was reached in.
    std::erase_if(result.computations_, [&](const OutputChannelDefinition::Computation& step) {
        // erase_if keeps the order of the remaining steps, so inputs still precede their readers.
        // A step reading a removed channel finds not-a-number there.
        return !lines[step.channel].channel.readable;
    });

    result.channels_.reserve(n);
    result.divisors_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double scale = lines[i].channel.scale;
        const double inverse = scale != 0.0 ? 1.0 / scale : 0.0;
        // Accepts a scale whose inverse is whole but for rounding error: 0.1 gives 10 and 0.001
        // gives 1000, while 0.3 gives 3.33… and stays at 0. A scale of 0 has inverse 0 here and
        // fails the strict comparison.
        if (std::fabs(scale) < 1.0 && std::fabs(inverse) <= 1e9 &&
            std::fabs(inverse - std::round(inverse)) < 1e-9 * std::fabs(inverse)) {
            result.divisors_[i] = std::round(inverse);
        }
        result.channels_.push_back(std::move(lines[i].channel));
    }
    // Resolutions: fixed ones first, then the computed ones in the order they are computed, so
    // every input's is known before the channel that reads it.
    constexpr int MOST = OutputChannelDefinition::MOST_CHANNEL_DECIMALS;
    result.decimals_.assign(n, MOST);
    for (std::size_t i = 0; i < n; ++i) {
        // For integer types the decimals of scale and translate add up, as in a product: 0.05 ×
        // 0.1 = 0.005 has three. A scalar with an expression gets a provisional figure here, which
        // the next loop replaces. Floats keep the maximum.
        const OutputChannel& c = result.channels_[i];
        if (c.form == ChannelForm::Bits)
            result.decimals_[i] = 0;
        else if (c.form == ChannelForm::Scalar && c.type != RawType::F32)
            result.decimals_[i] = std::min(
                MOST, text::decimals_used(c.scale, MOST) + text::decimals_used(c.translate, MOST));
    }
    for (const OutputChannelDefinition::Computation& step : result.computations_) {
        // Stays at -1 when the step reads no other channel, for instance only constants, and the
        // maximum then applies. Inputs with 0 and 1 decimals give 1 + 2 = 3; an input with 3 gives
        // 5, cut to 4.
        int finest = -1;
        for (const std::uint32_t input : result.inputs_of(step.channel))
            if (input != step.channel) finest = std::max(finest, result.decimals_[input]);
        result.decimals_[step.channel] = finest < 0 ? MOST : std::min(MOST, finest + 2);
    }
    // Worked out once here, so that decode needs no pow call for each value.
    result.powers_.resize(n);
    for (std::size_t i = 0; i < n; ++i) result.powers_[i] = std::pow(10.0, result.decimals_[i]);
    return result;
}

OutputChannelDefinition parse_output_channels(std::string_view bytes,
                                              const DefinitionSettings& settings,
                                              const Expression::ConstantLookup& constants) {
    return read_output_channels(preprocess_definition(bytes, settings), constants);
}

OutputChannelDefinition load_output_channels(const std::filesystem::path& path,
                                             const DefinitionSettings& settings,
                                             const Expression::ConstantLookup& constants) {
    return parse_output_channels(read_definition_bytes(path), settings, constants);
}

// One pass over the text. Each branch leaves i on the last character it used, and the loop's own
// increment moves on. The result may contain zero bytes, so its size counts and not a terminator.
std::string command_bytes(std::string_view text, Endianness endianness, std::uint16_t offset,
                          std::uint16_t count) {
    std::string out;
    // 258 is appended as 01 02 in Big order and as 02 01 in Little.
    const auto two_bytes = [&](std::uint16_t value) {
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 0xFF);
        if (endianness == Endianness::Big) {
            out += high;
            out += low;
        } else {
            out += low;
            out += high;
        }
    };
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // May be shorter than two characters at the end of the text; a lone final "%" gives an
            // empty code and ends in the error below.
            const std::string_view code = text.substr(i + 1, 2);
            if (code == "2o") {
                two_bytes(offset);
            } else if (code == "2c") {
                two_bytes(count);
            } else if (!code.empty() && code[0] == '%') {
                // "%%" stands for one percent sign, so only one further character is used up.
                out += '%';
                i += 1;
                continue;
            } else {
                throw DataError("El comando " + in_guillemets(text) + " usa " +
                                in_guillemets(std::string("%") + std::string(code)) +
                                ", que este programa no sabe llenar");
            }
            i += 2;
            continue;
        }
        // A backslash as the very last character has nothing to escape and is copied as it is.
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const char e = text[++i];
        if (e == 'x' || e == 'X') {
            int value = 0;
            int digits = 0;
            // Takes at most two hex digits: "\x123" is the byte 0x12 followed by the character
            // "3".
            while (digits < 2 && i + 1 < text.size() && hex(text[i + 1]) >= 0) {
                value = value * 16 + hex(text[++i]);
                ++digits;
            }
            if (digits == 0)
                throw DataError("El comando " + in_guillemets(text) + " tiene un \\x sin cifras");
            out += static_cast<char>(value);
        } else if (e == '$') {
            std::size_t end = i + 1;
            // The name runs up to the first character that is no letter, digit or underscore, so
            // in "\$tsCanId\x07" it ends at the second backslash.
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
                ++end;
            }
            const std::string_view name = text.substr(i + 1, end - i - 1);
            if (name != "tsCanId") {
                throw DataError("El comando " + in_guillemets(text) + " usa la variable " +
                                in_guillemets(std::string(name)) + ", que este programa no conoce");
            }
            out += '\0';  // the ECU's CAN id: 0, the one a directly connected ECU has
            i = end - 1;
        } else if (e >= '0' && e <= '7') {
            int value = e - '0';
            int digits = 1;
            // Up to three octal digits including the one already read: "\0" is 0 and "\101" is 65.
            while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
                value = value * 8 + (text[++i] - '0');
                ++digits;
            }
            // Three octal digits can reach 511, so only the low eight bits are kept: "\777" gives
            // 255.
            out += static_cast<char>(value & 0xFF);
        } else if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else {
            out += e;  // "\\", "\"" and anything else stand for themselves
        }
    }
    return out;
}

}  // namespace qz

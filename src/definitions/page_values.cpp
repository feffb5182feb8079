/*
 * Converts between a constant's raw bytes in a page and the value shown to the user, in both
 * directions. page_value_problem is the gate: decode_page_value and encode_page_value dereference
 * the offset, scale and translate without testing them, so it must have returned nothing first.
 * Both directions share read_word for the byte order and pick their branch by the constant's kind.
 * For numbers, stored_number and shown_number lead from bits to display, and stored_word leads
 * back. Nothing is kept between calls; the page belongs to the caller and encoding changes it in
 * place.
 */
#include "definitions/page_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// Bytes taken by one cell. The one-byte types and ascii fall to the default, so a new wider
// storage type must be added here or its cells would be read and spaced as single bytes.
std::size_t unit_size(StorageType type) {
    switch (type) {
        case StorageType::u16:
        case StorageType::s16:
            return 2;
        case StorageType::u32:
        case StorageType::s32:
        case StorageType::f32:
            return 4;
        default:
            return 1;
    }
}

// Gathers the bytes from the most significant down, whichever end of the cell that is. Bytes 01 F4
// give 500 as big endian and 62465 as little endian.
std::uint32_t read_word(std::string_view bytes, std::size_t at, std::size_t size,
                        Endianness endianness) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < size; ++k) {
        const std::size_t from = endianness == Endianness::Big ? k : size - 1 - k;
        // The cast to unsigned char stops a byte of 0x80 or more from being sign-extended and
        // setting the higher bits of the word.
        word = (word << 8) | static_cast<unsigned char>(bytes[at + from]);
    }
    return word;
}

// The reverse of read_word, working from the least significant byte up. Bits above the cell's size
// are dropped, which is what lets a negative number widened to 32 bits fit: -1 in one byte is
// written as FF.
void write_word(std::string& bytes, std::size_t at, std::size_t size, Endianness endianness,
                std::uint32_t word) {
    for (std::size_t k = 0; k < size; ++k) {
        const std::size_t to = endianness == Endianness::Big ? size - 1 - k : k;
        bytes[at + to] = static_cast<char>((word >> (8 * k)) & 0xFF);
    }
}

// The stored number of one cell, as the storage type reads its bits.
double stored_number(StorageType type, std::uint32_t word) {
    // Narrowing to the signed type restores the sign: the word 0xFF read as s08 becomes -1, while
    // an unsigned type keeps 255.
    switch (type) {
        case StorageType::s08:
            return static_cast<std::int8_t>(word);
        case StorageType::s16:
            return static_cast<std::int16_t>(word);
        case StorageType::s32:
            return static_cast<std::int32_t>(word);
        case StorageType::f32:
            return std::bit_cast<float>(word);
        default:
            return word;
    }
}

std::uint32_t stored_word(StorageType type, double stored) {
    if (type == StorageType::f32) return std::bit_cast<std::uint32_t>(static_cast<float>(stored));
    const TypeRange range = type_range(type);
    // Rounding comes before clamping, so the result is a whole number within the type. In the
    // default rounding mode a tie goes to the even neighbour: 2.5 is stored as 2.
    const double held = std::clamp(std::nearbyint(stored), range.low, range.high);
    // A negative double has no defined conversion to an unsigned integer, so signed types pass
    // through int32 first. Unsigned types skip that step because a large u32 would not fit in
    // int32.
    if (range.low < 0) return static_cast<std::uint32_t>(static_cast<std::int32_t>(held));
    return static_cast<std::uint32_t>(held);
}

// The decimals a shown value needs so that every stored integer keeps its own text: those of the
// scale and of the translate's step together, at least the constant's digits.
int exact_decimals(const ConstantDefinition& constant) {
    if (constant.type == StorageType::f32) return -1;
    const double scale = *constant.scale.value;
    const double translate = *constant.translate.value;
    // The scale and the shifted origin each add their decimals. A scale of 0.5 with a translate of
    // 0.5 needs 1 for the scale and 2 for the product 0.25, so 3 in all.
    const int needed = text::decimals_used(scale, 9) + text::decimals_used(translate * scale, 9);
    return std::clamp(std::max(needed, constant.digits.value_or(0)), 0, 9);
}

// A negative decimals count, which exact_decimals gives for f32, means the number is returned
// unrounded.
double shown_number(const ConstantDefinition& constant, double stored, int decimals) {
    const double shown = (stored + *constant.translate.value) * *constant.scale.value;
    return decimals < 0 ? shown : text::round_decimal(shown, decimals);
}

}  // namespace

// The tests run in an order that matters: the offset, scale and translate are known to exist
// before later code dereferences them.
std::optional<std::string> page_value_problem(const ConstantDefinition& constant,
                                              std::size_t page_size) {
    if (constant.pc_variable || !constant.offset) return "no está en una página de la ECU";
    if (!constant.scale.value || !constant.translate.value)
        return "su escala depende de otros valores";
    if (constant.kind != ConstantClass::string && constant.type == StorageType::ascii)
        return "tipo de almacenamiento no válido";
    // Keeps the later shifts inside the word. For a one-byte type bit_high may be at most 7.
    if (constant.kind == ConstantClass::bits &&
        (constant.bit_low < 0 || constant.bit_high < constant.bit_low ||
         constant.bit_high >= int(8 * unit_size(constant.type))))
        return "bits fuera de su palabra";
    // A negative offset wraps to a huge unsigned number here, and the sum could wrap back to a
    // small one, so the sign is tested separately below. An end equal to the page size still fits:
    // offset 126 with 2 bytes in a page of 128.
    const std::size_t end = std::size_t(*constant.offset) + constant.size_in_bytes();
    if (*constant.offset < 0 || end > page_size)
        return "queda fuera de la página " + text::integer(constant.page) + " (" +
               text::integer(std::int64_t(page_size)) + " bytes)";
    return std::nullopt;
}

PageValue decode_page_value(const ConstantDefinition& constant, std::string_view page,
                            Endianness endianness) {
    PageValue value;
    const std::size_t at = std::size_t(*constant.offset);
    const std::size_t size = unit_size(constant.type);
    switch (constant.kind) {
        case ConstantClass::string: {
            std::string_view text = page.substr(at, std::size_t(constant.length));
            // Text stops at the first NUL; without one, find returns npos and the whole field is
            // kept.
            text = text.substr(0, text.find('\0'));
            value.shape = PageValueShape::string;
            value.text = std::string(text);
            return value;
        }
        case ConstantClass::bits: {
            const std::uint32_t word = read_word(page, at, size, endianness);
            const int width = constant.bit_high - constant.bit_low + 1;
            // Shifting a 32-bit one by 32 is undefined, so a full-width field gets its mask
            // directly. Bits 4 to 6 give width 3 and mask 7, and the word 0x50 then yields index
            // 5.
            const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
            const std::uint32_t index = (word >> constant.bit_low) & mask;
            value.shape = PageValueShape::option;
            // A place the list does not name is kept as its number, so nothing is lost.
            const bool named =
                index < constant.options.size() && constant.options[index] != "INVALID";
            value.text = named ? constant.options[index] : text::integer(index);
            return value;
        }
        case ConstantClass::scalar:
        case ConstantClass::array: {
            value.shape = constant.kind == ConstantClass::array ? PageValueShape::array
                                                                : PageValueShape::number;
            // The same decimals serve all cells, and they travel with the value so that it can be
            // written out at the resolution it was rounded to.
            value.decimals = exact_decimals(constant);
            const std::size_t cells =
                constant.kind == ConstantClass::array
                    ? std::size_t(constant.shape_columns) * std::size_t(constant.shape_rows)
                    : 1;
            value.numbers.reserve(cells);
            for (std::size_t i = 0; i < cells; ++i) {
                const double stored =
                    stored_number(constant.type, read_word(page, at + i * size, size, endianness));
                value.numbers.push_back(shown_number(constant, stored, value.decimals));
            }
            return value;
        }
    }
    return value;
}

// Each DataError is thrown before the page is touched, so a refused value leaves the bytes as they
// were.
void encode_page_value(const ConstantDefinition& constant, const PageValue& value,
                       std::string& page, Endianness endianness) {
    const std::size_t at = std::size_t(*constant.offset);
    const std::size_t size = unit_size(constant.type);
    switch (constant.kind) {
        case ConstantClass::string: {
            const std::size_t length = std::size_t(constant.length);
            std::string bytes = value.text.substr(0, length);
            // Padding with NULs overwrites the tail of a longer earlier text and keeps the page's
            // size unchanged. A text that fills the field has no terminator.
            bytes.resize(length, '\0');
            page.replace(at, length, bytes);
            return;
        }
        case ConstantClass::bits: {
            std::optional<std::uint32_t> index;
            // The first matching option wins when the list repeats a text. Names are tried before
            // numbers, so an option called "5" at place 2 is written as 2.
            for (std::size_t i = 0; i < constant.options.size(); ++i)
                if (constant.options[i] == value.text && constant.options[i] != "INVALID") {
                    index = static_cast<std::uint32_t>(i);
                    break;
                }
            // Takes back the plain numbers that decoding gives for unnamed or INVALID places. The
            // upper limit keeps the cast to 32 bits in range.
            if (!index) {
                const auto number = text::parse_decimal(value.text);
                if (!number || *number < 0 || std::trunc(*number) != *number || *number > 1e9)
                    throw DataError(constant.name + ": la opción \"" + value.text +
                                    "\" no está en la lista de la definición");
                index = static_cast<std::uint32_t>(*number);
            }
            const int width = constant.bit_high - constant.bit_low + 1;
            const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
            // An index too wide for the field is refused, since its extra bits would spill into
            // the neighbouring ones.
            if (*index > mask)
                throw DataError(constant.name + ": la opción \"" + value.text +
                                "\" no cabe en sus bits");
            std::uint32_t word = read_word(page, at, size, endianness);
            // Other settings may share this word, so only the field's own bits change. Writing 2
            // into bits 4 to 6 of 0xFF clears them to 0x8F and gives 0xAF.
            word = (word & ~(mask << constant.bit_low)) | (*index << constant.bit_low);
            write_word(page, at, size, endianness, word);
            return;
        }
        case ConstantClass::scalar:
        case ConstantClass::array: {
            const std::size_t cells =
                constant.kind == ConstantClass::array
                    ? std::size_t(constant.shape_columns) * std::size_t(constant.shape_rows)
                    : 1;
            if (value.numbers.size() != cells)
                throw DataError(constant.name + ": se esperaban " +
                                text::integer(std::int64_t(cells)) + " valores y hay " +
                                text::integer(std::int64_t(value.numbers.size())));
            const double scale = *constant.scale.value;
            const double translate = *constant.translate.value;
            for (std::size_t i = 0; i < cells; ++i) {
                const double shown = value.numbers[i];
                // Undoes shown_number: 12.5 at scale 0.1 and translate 0 goes back to 125. A zero
                // scale cannot be inverted, so 0 is stored.
                const double stored = scale != 0 ? shown / scale - translate : 0.0;
                // NaN and infinity become 0 before conversion, because clamping does not remove a
                // NaN and casting one to an integer is undefined.
                write_word(page, at + i * size, size, endianness,
                           stored_word(constant.type, std::isfinite(stored) ? stored : 0));
            }
            return;
        }
    }
}

}  // namespace qz

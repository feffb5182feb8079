/*
 * Decodes UTF-8 strictly, one sequence at a time, and builds the checking, repairing and trimming
 * of text on that step. The walkers move on by the length each step reports, which is at least one
 * byte even for bad input, so a broken text cannot stall them. Nothing is kept between calls.
 * append_utf8 goes the other way, from code point to bytes.
 */
#include "text/unicode.h"

namespace qz::text {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

// `pos` must lie inside `bytes`: the lead byte is read without a check, while the bytes after it
// are checked against the end.
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t need = 0;
    char32_t cp = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only spell values below 0x80, which have a
    // one-byte form.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or F5..FF can start nothing, so just that byte is used
        // up.
        return {0, 1, false};
    }

    // Counts the lead and the continuation bytes accepted so far. A byte that fails is not
    // counted, so the next step reads it afresh: E2 82 41 gives an invalid step of length 2, then
    // "A".
    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        const std::size_t idx = pos + 1 + k;
        if (idx >= bytes.size()) return {0, length, false};
        const unsigned char byte = at(idx);
        const bool ok = k == 0 ? (byte >= low && byte <= high) : is_continuation(byte);
        if (!ok) return {0, length, false};
        // Each continuation byte brings six bits: C3 B1 gives 0x03, then 0x03 << 6 | 0x31 = 0xF1.
        cp = (cp << 6) | (byte & 0x3F);
        ++length;
    }
    return {cp, length, true};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Utf8Step step = decode_utf8_at(bytes, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

std::string utf8_drop_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, pos);
        if (step.valid) out.append(bytes.substr(pos, step.length));
        pos += step.length;
    }
    return out;
}

std::string utf8_replace_invalid(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII runs are by far the most common; copy them without decoding.
        std::size_t run = pos;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
        if (run > pos) {
            out.append(bytes.substr(pos, run - pos));
            pos = run;
            continue;
        }
        const Utf8Step step = decode_utf8_at(bytes, pos);
        if (step.valid)
            out.append(bytes.substr(pos, step.length));
        else
            out.append("\xEF\xBF\xBD");
        pos += step.length;
    }
    return out;
}

// The lead byte takes the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_unicode_space(char32_t cp) {
    if (cp == ' ' || (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x1F)) return true;
    // Settles the remaining ASCII with one comparison before the longer list.
    if (cp < 0x85) return false;
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Utf8Step step = decode_utf8_at(text, begin);
        if (!step.valid || !is_unicode_space(step.code_point)) break;
        begin += step.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
        const Utf8Step step = decode_utf8_at(text, start);
        // The length test catches leftover continuation bytes: for "A" followed by 0x80, `start`
        // falls back to the "A", whose step ends before `end`, so trimming stops there.
        if (!step.valid || start + step.length != end || !is_unicode_space(step.code_point)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace qz::text

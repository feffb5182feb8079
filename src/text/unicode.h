#pragma once
// UTF-8 decoding of outside bytes (serial lines, definition files) and Unicode white space.

#include <cstddef>
#include <string>
#include <string_view>

namespace qz::text {

// One step of strict UTF-8 decoding: the code point at `bytes[pos]` and its length. An invalid
// sequence gives `valid` false and the length of its maximal valid prefix (at least one byte), so
// that each bad run becomes exactly one replacement.
struct Utf8Step {
    char32_t code_point;
    std::size_t length;
    bool valid;
};
Utf8Step decode_utf8_at(std::string_view bytes, std::size_t pos);

// True when every byte belongs to a valid UTF-8 sequence.
bool is_valid_utf8(std::string_view bytes);

// Strict UTF-8 with every byte that is not part of a valid sequence dropped.
std::string utf8_drop_invalid(std::string_view bytes);

// Strict UTF-8 with every invalid run replaced by U+FFFD.
std::string utf8_replace_invalid(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// White space as Unicode counts it (the ASCII blanks, U+001C..U+001F, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_space(char32_t code_point);

// `text` (valid UTF-8) without white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace qz::text

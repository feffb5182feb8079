#pragma once
// Small readings of definition-file text shared by the preprocessor and the section readers.

#include <optional>
#include <string_view>

namespace qz {

// The text without blanks at either end: ASCII white space (space, tab, vertical tab, form feed,
// CR, LF), as the preprocessor has always trimmed a line.
std::string_view trim_blanks(std::string_view text);

// The text up to its first ";" that stands outside double quotes (a ";" inside a quoted title is
// no comment); the whole text when it has none.
std::string_view without_comment(std::string_view text);

// "key = value": the text before the first "=" and the text after it, each without its blanks.
// False (key and value untouched) when there is no "=" or the key is empty.
bool split_key_line(std::string_view line, std::string_view& key, std::string_view& value);

// A whole, non-negative number up to 10^8 written as a plain decimal ("128", "2.0", " 3 ");
// nothing for anything else, so a hostile file cannot overflow a size.
std::optional<int> small_integer(std::string_view text);

}  // namespace qz

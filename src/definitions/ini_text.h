#pragma once
// Small readings of definition-file text shared by the section readers.

#include <optional>
#include <string_view>

namespace qz {

// The text without blanks (space, tab, CR, LF) at either end.
std::string_view trim_blanks(std::string_view text);

// A whole, non-negative number up to 10^8 written as a plain decimal ("128", "2.0", " 3 ");
// nothing for anything else, so a hostile file cannot overflow a size.
std::optional<int> small_integer(std::string_view text);

}  // namespace qz

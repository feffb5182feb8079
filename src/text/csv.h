#pragma once
// The one way a CSV field is written.

#include <string>
#include <string_view>

namespace qz::text {

// Appends one field as CSV writes it: enclosed in double quotes (with inner quotes doubled) only
// when it holds a comma, a double quote, CR or LF; otherwise unchanged.
void append_csv_field(std::string& out, std::string_view field);

// The same field as a text of its own.
std::string csv_field(std::string_view field);

}  // namespace qz::text

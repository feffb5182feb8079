#pragma once
// The rows of a channel log as the headless logger writes them: a header of "Time" and the
// channel names exactly as given, then one row per block with the seconds since the first block
// and every value in the program's shortest form, an empty cell where a value is unavailable.

#include <span>
#include <string>
#include <string_view>

namespace qz {

// "Time,name1,name2…" and the line end. A name holding a comma, a quote or a line end is quoted
// the CSV way.
std::string channel_csv_header(std::span<const std::string> names);

// One row: the time, then each value (not-a-number and infinities as empty cells), then the line
// end; appended to `out` so a writer can gather many rows before it writes.
void append_channel_csv_row(std::string& out, double seconds, std::span<const double> values);

inline constexpr std::string_view CHANNEL_CSV_LINE_END = "\r\n";

}  // namespace qz

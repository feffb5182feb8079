#pragma once
// Local time of day and the zero-padded numbers dates and clocks are written with. Written digit
// by digit, so no locale can change them.

#include <ctime>
#include <string>

namespace qz::text {

// The local calendar parts of a wall-clock stamp. Only a time far outside any clock's range fails
// the local reading; the UTC reading is the best left then.
std::tm local_time_parts(std::time_t when);

// Appends `value` with zeros in front up to `width` digits ("07", "2026"); a negative value or one
// already that wide is written as it is.
void append_padded(std::string& out, long long value, int width);

// The local time of day of a wall-clock stamp (seconds since the epoch) as "HH:MM:SS", the
// fraction of the second dropped.
std::string local_clock_text(double seconds_since_epoch);

// The same to the nearest millisecond: "HH:MM:SS.mmm".
std::string local_clock_millis_text(double seconds_since_epoch);

}  // namespace qz::text

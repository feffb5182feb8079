#pragma once

#include <string>

namespace qz::text {

// The local time of day of a wall-clock stamp (seconds since the epoch) as "HH:MM:SS", the
// fraction of the second dropped. Written digit by digit, so no locale can change it.
std::string local_clock_text(double seconds_since_epoch);

}  // namespace qz::text

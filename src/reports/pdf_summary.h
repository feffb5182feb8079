#pragma once
// The one-page summary of the log: product, export time, sample count and the newest reading.

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

// `when` in local time as "YYYY-MM-DD HH:MM" (24-hour clock), written digit by digit so that no
// locale can change it.
std::string local_minute_text(std::time_t when);

// The 19 lines of the summary: the product name "QZ MOTOR GARAGE", "Informe de telemetría ·
// {date}", the sample count, and every field of `newest` but the timestamp as "  KEY: value".
std::vector<std::string> summary_lines(const Sample& newest, std::size_t count, std::time_t now);

}  // namespace qz

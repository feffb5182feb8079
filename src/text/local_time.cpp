/*
 * Splits a wall-clock stamp into calendar parts and writes its time of day as padded digits, the
 * millisecond form building on the plain one.
 */
#include "text/local_time.h"

#include <cmath>

#include "text/number_format.h"

namespace qz::text {

std::tm local_time_parts(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes the result first and returns zero on success; the POSIX one takes
    // it second and returns null on failure.
    if (localtime_s(&parts, &when) != 0) gmtime_s(&parts, &when);
#else
    if (::localtime_r(&when, &parts) == nullptr) ::gmtime_r(&when, &parts);
#endif
    return parts;
}

void append_padded(std::string& out, long long value, int width) {
    const std::string digits = integer(value);
    if (value >= 0 && static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

std::string local_clock_text(double seconds_since_epoch) {
    // NaN and infinities cannot be converted to time_t. floor keeps stamps before the epoch in
    // their own second: -0.5 belongs to -1, where a bare cast would give 0.
    if (!std::isfinite(seconds_since_epoch)) return "--:--:--";
    const std::tm local =
        local_time_parts(static_cast<std::time_t>(std::floor(seconds_since_epoch)));
    std::string out;
    append_padded(out, local.tm_hour, 2);
    out += ':';
    append_padded(out, local.tm_min, 2);
    out += ':';
    append_padded(out, local.tm_sec, 2);
    return out;
}

std::string local_clock_millis_text(double seconds_since_epoch) {
    if (!std::isfinite(seconds_since_epoch)) return "--:--:--.---";
    // Rounded to whole milliseconds first: the stamp 0.05 s after a whole second may be held as
    // 0.0499999, and 59.9999 must carry into the next second, never read "59.1000".
    const double millis = std::round(seconds_since_epoch * 1000.0);
    const double whole = std::floor(millis / 1000.0);
    std::string out = local_clock_text(whole);
    out += '.';
    // 12.3456 gives 12346 milliseconds and 12 whole seconds, leaving 346.
    append_padded(out, static_cast<long long>(millis - whole * 1000.0), 3);
    return out;
}

}  // namespace qz::text

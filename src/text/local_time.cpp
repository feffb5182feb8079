#include "text/local_time.h"

#include <cmath>

#include "text/number_format.h"

namespace qz::text {

std::tm local_time_parts(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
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

}  // namespace qz::text

#include "text/local_time.h"

#include <cmath>
#include <ctime>

namespace qz::text {

namespace {
void two_digits(std::string& out, int value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}
}  // namespace

std::string local_clock_text(double seconds_since_epoch) {
    if (!std::isfinite(seconds_since_epoch)) return "--:--:--";
    const std::time_t whole = static_cast<std::time_t>(std::floor(seconds_since_epoch));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &whole);
#else
    localtime_r(&whole, &local);
#endif
    std::string out;
    two_digits(out, local.tm_hour);
    out += ':';
    two_digits(out, local.tm_min);
    out += ':';
    two_digits(out, local.tm_sec);
    return out;
}

}  // namespace qz::text

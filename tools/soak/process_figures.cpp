/*
 * Collects the memory figures from /proc/self/status and the processor time from getrusage(); a
 * source that cannot be read leaves its figures at zero.
 */
#include "process_figures.h"

#include <sys/resource.h>

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

namespace qz::soak {

namespace {

// "VmRSS:     12345 kB" → 12345.
std::int64_t kib_after(std::string_view line) {
    while (!line.empty() && (line.front() < '0' || line.front() > '9')) line.remove_prefix(1);
    std::int64_t value = 0;
    // Stops at the blank before "kB"; with no digits left it fails and value stays 0.
    std::from_chars(line.data(), line.data() + line.size(), value);
    return value;
}

}  // namespace

ProcessFigures process_figures() {
    ProcessFigures figures;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) figures.rss_kib = kib_after(line.substr(6));
        if (line.starts_with("VmHWM:")) figures.peak_rss_kib = kib_after(line.substr(6));
    }
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        // 2 s and 500000 µs give 2.5.
        const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        figures.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return figures;
}

}  // namespace qz::soak

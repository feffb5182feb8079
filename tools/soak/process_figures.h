#pragma once
// What this process costs the machine, read from the kernel: resident memory now and at its
// largest, and processor time used.

#include <cstdint>

namespace qz::soak {

struct ProcessFigures {
    std::int64_t rss_kib = 0;       // resident memory now
    std::int64_t peak_rss_kib = 0;  // the largest resident memory so far
    double cpu_seconds = 0.0;       // user and system time together
};

ProcessFigures process_figures();

}  // namespace qz::soak

// Text logs as they come from disk: any bytes give a log or a DataError. A log is always
// rectangular, its time never goes back, its markers lie within it, and what it holds stays in
// proportion to the bytes it was read from.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logs/log_file.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qz::LogData log;
    try {
        log = qz::parse_log_text(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    for (const qz::LogColumn& column : log.columns)
        if (column.values.size() != log.rows()) std::abort();
    for (std::size_t i = 0; i < log.rows(); ++i) {
        if (!std::isfinite(log.time[i])) std::abort();
        if (i > 0 && log.time[i] < log.time[i - 1]) std::abort();
    }
    for (const qz::LogMarker& marker : log.markers)
        if (!log.empty() && (marker.time < log.start_time() || marker.time > log.end_time()))
            std::abort();
    if (log.memory_bytes() > 64 * size + (1u << 20)) std::abort();
    if (!log.empty()) {
        const auto row = log.row_at(log.start_time() + log.duration() / 2);
        if (!row || *row >= log.rows()) std::abort();
    }
    return 0;
}

#pragma once
// The log as CSV: a header line and one line per sample, oldest first, CR LF after every line.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "telemetry/sample.h"

namespace qz {

inline constexpr std::string_view CSV_HEADER = "timestamp,rpm,map,tps,clt,afr,battery";

// The whole file: the header, then each sample's timestamp, rpm, map, tps, clt, afr and battery in
// the shortest form that reads back exactly (14 is "14.0"); a channel the sample's source did not
// deliver is an empty cell. ASCII only; the same bytes under any locale.
std::string log_csv_text(std::span<const Sample> samples);

// Writes log_csv_text(samples) to `path`, creating or replacing it whole. A failure leaves an
// existing file as it was and throws FileError with the system's message.
void write_log_csv(const std::filesystem::path& path, std::span<const Sample> samples);

}  // namespace qz

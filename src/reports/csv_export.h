#pragma once
// The log as CSV: a header line and one line per sample, oldest first, CR LF after every line.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/sample.h"
#include "telemetry/sample_buffer.h"

namespace qz {

inline constexpr std::string_view CSV_HEADER = "timestamp,rpm,map,tps,clt,afr,battery";

// The whole file: the header, then each sample's timestamp, rpm, map, tps, clt, afr and battery in
// the shortest form that reads back exactly (14 is "14.0"); a channel the sample's source did not
// deliver is an empty cell. The same bytes under any locale, ASCII but for the notes below.
//
// Samples from a replay say so first, in "#" note lines the log readers pass over: the file they
// were played from and when it was recorded (replay_source_notes).
std::string log_csv_text(std::span<const Sample> samples, const SampleSource& source = {});

// A replay's notes, UTF-8: "Reproducción de {file}" and "Grabado el {YYYY-MM-DD HH:MM:SS}"
// (local time; "Grabado hacia el … (según la fecha del archivo)" when only the file's date tells,
// "Hora de grabación desconocida" when nothing does). None for a live source.
std::vector<std::string> replay_source_notes(const SampleSource& source);

// Writes log_csv_text(samples, source) to `path`, creating or replacing it whole. A failure leaves
// an existing file as it was and throws FileError with the system's message.
void write_log_csv(const std::filesystem::path& path, std::span<const Sample> samples,
                   const SampleSource& source = {});

}  // namespace qz

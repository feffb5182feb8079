#pragma once
// Reads a telemetry log that the workstation exported as CSV, for the bench simulator to send
// again at its recorded pace. The file comes from outside: anything unexpected is a DataError
// naming the line, never a crash or a guess.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "telemetry/protocols.h"

namespace qz::sim {

struct ReplayRow {
    double timestamp;  // seconds since the epoch, as recorded
    TelemetryFrame frame;
};

// The columns are found by their names in the header line (timestamp, rpm, map, tps, clt, afr,
// battery; any order, other columns ignored), so both the short export and a full sample dump
// read. CR LF or LF line ends, an optional UTF-8 byte-order mark, fields quoted the CSV way; blank
// lines are skipped. Every row must have as many fields as the header and a finite decimal number
// (point as the separator) in each column read.
std::vector<ReplayRow> read_replay_csv(std::string_view bytes);

// An exported log is far smaller; a larger file is refused before it is read whole.
inline constexpr std::size_t MAX_REPLAY_BYTES = std::size_t{64} << 20;

// read_replay_csv on the bytes of the file at `path` (make it from text with path_from_utf8). A
// file the system refuses, or one larger than MAX_REPLAY_BYTES, gives a FileError whose message is
// the reason alone, in the system's words, without the path.
std::vector<ReplayRow> load_replay_file(const std::filesystem::path& path);

}  // namespace qz::sim

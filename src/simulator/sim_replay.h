#pragma once
// Reads a telemetry log that the workstation exported as CSV, for the bench simulator to send
// again at its recorded pace. The file comes from outside: anything unexpected is a DataError
// naming the line, never a crash or a guess.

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

}  // namespace qz::sim

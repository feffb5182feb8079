/*
 * Formats a frame's readings in wire order and gives the line end separately, which is how
 * FaultInjector::apply takes the two.
 */
#include "simulator/sim_line_writer.h"

#include "text/number_format.h"

namespace qz::sim {

std::string telemetry_line(const TelemetryFrame& frame) {
    std::string line;
    for (double value :
         {frame.rpm, frame.map_kpa, frame.tps, frame.clt, frame.afr, frame.battery}) {
        if (!line.empty()) line += ',';
        line += text::shortest(value);
    }
    return line;
}

std::string_view line_end_text(LineEnd end) {
    return end == LineEnd::CrLf ? "\r\n" : "\n";
}

}  // namespace qz::sim

#pragma once
// Telemetry lines as a device sends them: the six readings joined by commas, each in the shortest
// form that reads back to the same number, whatever the locale.

#include <string>
#include <string_view>

#include "telemetry/protocols.h"

namespace qz::sim {

enum class LineEnd { Lf, CrLf };

// "852.0,35.7,0.0,21.3,14.68,13.82" (no line end).
std::string telemetry_line(const TelemetryFrame& frame);

// "\n" or "\r\n".
std::string_view line_end_text(LineEnd end);

}  // namespace qz::sim

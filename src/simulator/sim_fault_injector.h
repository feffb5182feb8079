#pragma once
// Damages a share of the simulator's lines the way real serial links damage them. Every damaged
// line is one the workstation must drop: each kind of damage is chosen so that no piece of it can
// still pass for a six-number frame.

#include <cstdint>
#include <string>
#include <string_view>

#include "simulator/sim_random.h"

namespace qz::sim {

enum class LineFault {
    None,
    Cut,           // a stray line end in the middle: two pieces, each short of six fields
    NotUtf8,       // line noise: one field's characters replaced by bytes that are not UTF-8
    MissingField,  // one field and its comma lost
    DecimalComma,  // a firmware printing for a decimal-comma locale: "14,7;12,6"
    StrayText,     // a Bluetooth module's status text ("+CONNECTED") written into the line
};

struct Emission {
    std::string bytes;  // what goes on the wire, line end(s) included
    LineFault fault = LineFault::None;
};

class FaultInjector {
public:
    // `share` of the lines, from 0 (none) to 1 (all), is damaged. The same seed damages the same
    // lines the same way.
    FaultInjector(std::uint64_t seed, double share);

    // `line` is a six-field telemetry line without its line end.
    Emission apply(std::string_view line, std::string_view line_end);

private:
    SimRandom random_;
    double share_;
};

}  // namespace qz::sim

#pragma once
// The command line of qz-ecu-sim.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/sim_line_writer.h"
#include "tool_command_line.h"

namespace qz::sim {

using cli::UsageError;

struct SimOptions {
    bool help = false;
    bool use_pty = true;  // else `port`
    std::string port;
    double rate_hz = 20.0;
    std::optional<std::uint64_t> seed;
    std::string replay_file;      // empty: the engine model
    std::string definition_file;  // not empty: answer that definition's requests
    std::string tune_file;        // with a definition: the tune its pages hold
    double speed = 1.0;
    bool loop = false;
    double fault_share = 0.0;
    // With --definition: the status byte of framed realtime answers (nothing: the firmware's own).
    std::optional<std::uint8_t> status_byte;
    std::optional<double> duration_seconds;
    std::optional<std::uint64_t> count;
    LineEnd line_end = LineEnd::CrLf;
    // An ELM327 adapter and a car instead of a line-streaming ECU.
    bool elm327 = false;
    std::string obd_protocol = "can11";
    std::string elm327_faults;  // "nodata,slow,unknown,drop", or empty
    std::string car_quirks;     // "no-multi-pid,busy", or empty
};

inline constexpr double MAX_RATE_HZ = 10000.0;

// `args` without the program name. UsageError for anything that does not make a run.
SimOptions parse_options(const std::vector<std::string>& args);

std::string help_text();

}  // namespace qz::sim

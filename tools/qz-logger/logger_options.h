#pragma once
// The command line of qz-logger.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tool_command_line.h"

namespace qz::logger {

using cli::UsageError;

struct LoggerOptions {
    bool help = false;
    std::string definition_file;  // or
    std::string profile;          // a line profile's name
    std::string port;
    double rate_hz = 20.0;
    std::optional<std::uint64_t> count;
    std::optional<double> duration_seconds;
    std::string out_file;
};

// `args` without the program name. UsageError for anything that does not make a run.
LoggerOptions parse_options(const std::vector<std::string>& args);

std::string help_text();

}  // namespace qz::logger

#pragma once
// qz-logger --obd: live values or the diagnosis of a car through an ELM327 adapter.

#include <string>
#include <vector>

namespace qz::logger {

// Runs the whole --obd command line (`args` without the program name); the exit status:
// 0 done (Ctrl+C included), 1 no adapter, no vehicle or a lost link, 2 bad arguments.
int run_obd(const std::vector<std::string>& args);

std::string obd_help_text();

}  // namespace qz::logger

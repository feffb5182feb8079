#pragma once
// Ctrl+C (SIGINT), SIGTERM and SIGHUP ask a tool to stop cleanly: its loop sees the request and
// finishes its file. A second one leaves at once with exit code 130.

#include <string>

namespace qz::cli {

void install_stop_handlers();
bool stop_requested();
// A file removed on the way out when the second signal cuts the clean stop short (the note the
// simulator leaves beside its device).
void remove_on_forced_exit(const std::string& path);

}  // namespace qz::cli

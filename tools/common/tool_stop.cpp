#include "tool_stop.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace qz::cli {

namespace {

// What a signal handler may touch: the request flag and a fixed buffer.
volatile std::sig_atomic_t g_stop_requested = 0;
char g_remove_path[4096] = {};

extern "C" void on_stop_signal(int) {
    if (g_stop_requested) {
#ifndef _WIN32
        if (g_remove_path[0]) ::unlink(g_remove_path);
        ::_exit(130);
#else
        std::_Exit(130);
#endif
    }
    g_stop_requested = 1;
}

}  // namespace

void install_stop_handlers() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked call returns and the loop sees the request
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
#else
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
#endif
}

bool stop_requested() {
    return g_stop_requested != 0;
}

void remove_on_forced_exit(const std::string& path) {
    if (path.size() >= sizeof g_remove_path) return;
    std::memcpy(g_remove_path, path.c_str(), path.size() + 1);
}

}  // namespace qz::cli

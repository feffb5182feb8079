#pragma once
// `qz-tune read`: the whole tune out of an ECU into an XML tune file, as the definition says.

#include <string>

namespace qz::tool {

struct ReadOptions {
    std::string definition;  // UTF-8 path
    std::string port;
    int baud = 115200;
    std::string out;  // UTF-8 path
    bool json = false;
};

// Exit 0 with the file written whole; 1 when no tune could be read (no file left behind).
int run_read(const ReadOptions& options);

}  // namespace qz::tool

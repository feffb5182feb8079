#pragma once
// Runs one UI command so that no exception ever reaches Qt's event loop. A command catches the
// error kinds it knows and shows its box itself; anything else ends the command with one report
// on standard error and the window keeps running.

#include <exception>
#include <functional>
#include <iostream>

namespace qz {

inline void guarded(const char* command, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        std::cerr << command << ": " << e.what() << std::endl;
    } catch (...) {
        std::cerr << command << ": error desconocido" << std::endl;
    }
}

}  // namespace qz

#pragma once

#include <clocale>
#include <locale>

namespace qz::test {

// Take the locale from the environment, as QApplication does for the real program, so that a run
// under LC_ALL=es_ES.UTF-8 exercises the decimal-comma trap.
inline void adopt_environment_locale() {
    std::setlocale(LC_ALL, "");
    try {
        std::locale::global(std::locale(""));
    } catch (const std::exception&) {
        // Locale not generated on this machine: keep "C".
    }
}

}  // namespace qz::test

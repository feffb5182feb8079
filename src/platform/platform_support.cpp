/*
 * Finds out the system, processor and word size, and picks the main window's first size.
 * detect_runtime fills a RuntimePlatform, whose supported() decides which form label() takes.
 */
#include "platform/platform_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "text/number_format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace qz {

namespace {

std::string lower(std::string value) {
    // ASCII letters only, so the locale cannot change the comparison in supported().
    for (char& ch : value)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return value;
}

}  // namespace

bool RuntimePlatform::supported() const {
    const std::string m = lower(machine);
    return bits == 64 && (m == "amd64" || m == "x86_64");
}

std::string RuntimePlatform::label() const {
    if (supported()) return system + " x86_64 · 64 bits";
    return system + " " + machine + " · " + text::integer(bits) + " bits";
}

RuntimePlatform detect_runtime() {
    RuntimePlatform platform;
    // The largest ptrdiff_t is 2^63 - 1 in a 64-bit program and 2^31 - 1 in a 32-bit one; this
    // measures the program, not the processor.
    platform.bits =
        static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()) > 4294967296ULL ? 64
                                                                                               : 32;
#ifdef _WIN32
    platform.system = "Windows";
    SYSTEM_INFO info;
    // The native call names the real processor even to a 32-bit program running on 64-bit Windows.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            platform.machine = "AMD64";
            break;
        case PROCESSOR_ARCHITECTURE_ARM64:
            platform.machine = "ARM64";
            break;
        case PROCESSOR_ARCHITECTURE_INTEL:
            platform.machine = "x86";
            break;
        default:
            platform.machine = "";
            break;
    }
#else
    utsname names{};
    // On failure both names stay empty, and supported() is then false.
    if (uname(&names) == 0) {
        platform.system = names.sysname;
        platform.machine = names.machine;
    }
#endif
    return platform;
}

WindowSize desktop_geometry_for(int screen_width, int screen_height) {
    // A 1920 × 1080 screen gives 1728, cut to 1600, and 928; a 1366 × 768 one gives 1229 and 660,
    // raised to 720, so the window can come out taller than 86 %.
    const int width = std::min(1600, std::max(1100, static_cast<int>(screen_width * 0.9)));
    const int height = std::min(1000, std::max(720, static_cast<int>(screen_height * 0.86)));
    return {width, height};
}

std::string geometry_text(WindowSize size) {
    return text::integer(size.width) + "x" + text::integer(size.height);
}

}  // namespace qz

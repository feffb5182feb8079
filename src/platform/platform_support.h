#pragma once
// What the program runs on, and the first size of the main window.

#include <string>

namespace qz {

struct RuntimePlatform {
    std::string system;   // "Linux", "Windows", ... ; empty when unknown
    std::string machine;  // processor name in the platform's own case ("x86_64", "AMD64")
    int bits = 64;        // word size of the running program

    // 64-bit program on an x86-64 processor.
    bool supported() const;
    // "{system} x86_64 · 64 bits" when supported, else "{system} {machine} · {bits} bits".
    std::string label() const;
};

RuntimePlatform detect_runtime();

struct WindowSize {
    int width;
    int height;
};

// The first window size for a screen of `screen_width` × `screen_height` pixels: 90 % × 86 % of
// it, truncated, kept within 1100..1600 × 720..1000.
WindowSize desktop_geometry_for(int screen_width, int screen_height);

// "{width}x{height}".
std::string geometry_text(WindowSize size);

}  // namespace qz

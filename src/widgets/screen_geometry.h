#pragma once

#include "platform/platform_support.h"

class QWidget;

namespace qz {

// The first window size for the screen that shows `root`, as "{width}x{height}".
std::string desktop_geometry(const QWidget& root);

// The same as numbers, to apply to the window.
WindowSize desktop_window_size(const QWidget& root);

}  // namespace qz

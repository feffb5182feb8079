#pragma once
// The splash shown while the window is built: the cover picture from the assets, or the
// program's name when the picture cannot be read.

class QWidget;

namespace qz {

// How long the splash stays, in milliseconds.
inline constexpr int SPLASH_MS = 1400;

// A new frameless window centred on the primary screen, shown at once (the events it needs to
// paint are processed). The caller closes it; it deletes itself when closed.
QWidget* show_splash();
// The splash now, and `window` in its place after SPLASH_MS.
QWidget* show_splash_before(QWidget& window);

}  // namespace qz

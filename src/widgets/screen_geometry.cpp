/*
 * Turns the size of the screen showing a widget into a window size, as numbers or as text.
 */
#include "widgets/screen_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qz {

WindowSize desktop_window_size(const QWidget& root) {
    const QScreen* screen = root.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, 0 × 0 is passed on.
    const QSize size = screen ? screen->size() : QSize(0, 0);
    return desktop_geometry_for(size.width(), size.height());
}

std::string desktop_geometry(const QWidget& root) {
    return geometry_text(desktop_window_size(root));
}

}  // namespace qz

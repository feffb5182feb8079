/*
 * Switches the window between its usual layout and one live page on the full screen through a
 * single toggle(), which the Esc shortcut also calls, though only to leave.
 */
#include "workspace/live/live_full_screen.h"

#include <QMainWindow>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>

namespace qz {

LiveFullScreen::LiveFullScreen(QMainWindow& window, QTabWidget& tabs, QWidget& live,
                               QList<QWidget*> chrome)
    : QObject(&window), window_(window), tabs_(tabs), live_(live), chrome_(std::move(chrome)) {
    chrome_ << tabs_.tabBar();
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
    leave->setContext(Qt::WindowShortcut);
    connect(leave, &QShortcut::activated, this, [this] {
        if (active_) toggle();
    });
}

void LiveFullScreen::toggle() {
    active_ = !active_;
    for (QWidget* part : chrome_) part->setVisible(!active_);
    if (active_) {
        // Read before showFullScreen() changes the window's state, since the way back picks
        // showMaximized() or showNormal() from it.
        was_maximized_ = window_.isMaximized();
        tabs_.setCurrentWidget(&live_);
        window_.showFullScreen();
    } else if (was_maximized_) {
        window_.showMaximized();
    } else {
        window_.showNormal();
    }
}

}  // namespace qz

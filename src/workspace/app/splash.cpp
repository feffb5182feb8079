/*
 * Shows a borderless start-up picture, or the program's name when the picture cannot be loaded,
 * and later swaps it for the main window. show_splash() builds and shows the splash at once;
 * show_splash_before() adds a one-shot timer that deletes it and shows the window passed in. That
 * timer fires only once an event loop is running.
 */
#include "workspace/app/splash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "widgets/palette.h"
#include "workspace/app/program_info.h"
#include "workspace/common/style_helpers.h"

namespace qz {

QWidget* show_splash() {
    constexpr int WIDTH = 1080;
    constexpr int HEIGHT = 505;
    auto* window = new QLabel(
        nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    window->setObjectName("splash");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setFixedSize(WIDTH, HEIGHT);
    window->setAlignment(Qt::AlignCenter);
    window->setStyleSheet(QString("QLabel { background: %1; }").arg(COLORS.bg.qname()));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the size falls back to the splash's own, which gives position 0, 0. On a
    // 1920 x 1080 screen the corner lands at 420, 287; on one smaller than the splash max() holds
    // it at 0.
    const QSize screen_size = screen ? screen->size() : QSize(WIDTH, HEIGHT);
    window->move(std::max(0, (screen_size.width() - WIDTH) / 2),
                 std::max(0, (screen_size.height() - HEIGHT) / 2));

    const QString cover = QDir(asset_dir()).filePath("qz-motor-cover.gif");
    QPixmap image;
    if (QFileInfo::exists(cover) && image.load(cover, "GIF")) {
        window->setPixmap(image);  // centred; cut at the edges when larger
    } else {
        window->setText(APP_NAME);
        window->setFont(arial(38, true));
        window->setStyleSheet(QString("QLabel { background: %1; color: %2; }")
                                  .arg(COLORS.bg.qname(), COLORS.blue.qname()));
    }
    window->show();
    QCoreApplication::processEvents();
    return window;
}

QWidget* show_splash_before(QWidget& window) {
    QPointer<QWidget> splash = show_splash();
    // The timer is tied to window, so the callback is dropped if window is destroyed first. The
    // QPointer is null if the splash was closed and deleted earlier, and deleting null does
    // nothing.
    QTimer::singleShot(SPLASH_MS, &window, [splash, &window] {
        delete splash.data();
        window.show();
    });
    return splash;
}

}  // namespace qz

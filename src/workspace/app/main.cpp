// Entry point: reads the command line, builds the main window, runs the event loop until the
// window is destroyed, and makes sure the port is closed and the reader thread joined.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <memory>

#include "workspace/app/command_line.h"
#include "workspace/app/main_window.h"
#include "workspace/app/qt_translation.h"

int main(int argc, char** argv) {
    // --help and --version need no display: they are answered before the window system is reached.
    if (const std::optional<int> status = qz::answer_without_display(argc, argv)) return *status;
    QApplication application(argc, argv);
    qz::install_qt_spanish(application);
    // QApplication has taken Qt's own options (-platform, -style, …) off the list by now.
    const qz::CommandLineRequest request =
        qz::read_command_line(QCoreApplication::arguments(), QDir::currentPath());
    if (const std::optional<int> status = qz::finish_early(request)) return *status;
    // The splash is the only window on screen while the main window is built; closing it must not
    // end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                "QZ Motor Garage", "qz-motor-garage");
    if (request.line.reset_settings) settings->clear();
    QPointer<qz::MainWindow> window = new qz::MainWindow(nullptr, std::move(settings));
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, &application, &QCoreApplication::quit);
    // Files named on the command line open once the event loop runs, as if dropped on the window.
    if (!request.line.files.isEmpty())
        QTimer::singleShot(0, window, [window, files = request.line.files] {
            if (window) window->open_files(files);
        });
    QApplication::exec();
    // The window's destructor disconnects the transport when it is still connected.
    delete window.data();
    return 0;
}

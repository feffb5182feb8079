// Entry point: reads the command line, builds the main window, runs the event loop until the
// window is destroyed, and makes sure the port is closed and the reader thread joined.
#include <QApplication>
#include <QDir>
#include <QPointer>

#include "workspace/app.h"
#include "workspace/command_line.h"

int main(int argc, char** argv) {
    // --help and --version need no display: they are answered before the window system is reached.
    if (const std::optional<int> status = qz::answer_without_display(argc, argv)) return *status;
    QApplication application(argc, argv);
    // QApplication has taken Qt's own options (-platform, -style, …) off the list by now.
    const qz::CommandLineRequest request =
        qz::read_command_line(QCoreApplication::arguments(), QDir::currentPath());
    if (const std::optional<int> status = qz::finish_early(request)) return *status;
    // The splash is the only window on screen while the main window is built; closing it must not
    // end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QPointer<qz::App> app = new qz::App;
    app->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(app, &QObject::destroyed, &application, &QCoreApplication::quit);
    QApplication::exec();
    // The window's destructor disconnects the transport when it is still connected.
    delete app.data();
    return 0;
}

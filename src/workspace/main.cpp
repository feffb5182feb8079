// Entry point: builds the main window, runs the event loop until the window is destroyed, and
// makes sure the port is closed and the reader thread joined.
#include <QApplication>
#include <QPointer>

#include "workspace/main_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The splash is the only window on screen while the main window is built; closing it must not
    // end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QPointer<qz::MainWindow> window = new qz::MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(window, &QObject::destroyed, &application, &QCoreApplication::quit);
    QApplication::exec();
    // The window's destructor disconnects the transport when it is still connected.
    delete window.data();
    return 0;
}

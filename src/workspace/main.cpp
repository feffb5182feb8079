// Entry point: no arguments, no configuration. Builds the main window, runs the event loop until
// the window is destroyed, and makes sure the port is closed and the reader thread joined.
#include <QApplication>
#include <QPointer>

#include "workspace/app.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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

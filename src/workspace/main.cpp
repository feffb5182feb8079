#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("QZ MOTOR GARAGE  |  v0.1.0");
    window.setMinimumSize(1100, 720);
    window.show();
    return app.exec();
}

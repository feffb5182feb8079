#pragma once
// The live panel alone on the whole screen: the window's menu, header, tab bar and footer hide,
// and leaving (again, or Esc) gives the window back as it was, maximized or not.

#include <QList>
#include <QObject>

class QMainWindow;
class QTabWidget;
class QWidget;

namespace qz {

class LiveFullScreen : public QObject {
    Q_OBJECT
public:
    // `chrome` is what hides around the tabs; `live` is the page shown full screen.
    LiveFullScreen(QMainWindow& window, QTabWidget& tabs, QWidget& live, QList<QWidget*> chrome);

    bool active() const { return active_; }
    void toggle();

private:
    QMainWindow& window_;
    QTabWidget& tabs_;
    QWidget& live_;
    QList<QWidget*> chrome_;
    bool active_ = false;
    bool was_maximized_ = false;
};

}  // namespace qz

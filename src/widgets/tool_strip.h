#pragma once
// A row of tool buttons that never cuts an action off: the buttons that do not fit the width the
// strip is given go, in their order, into the menu of a "⋯" button at its end. Leading widgets
// (a value field) always stay in the row.

#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;

namespace qz {

class ToolStrip : public QWidget {
    Q_OBJECT
public:
    explicit ToolStrip(QWidget* parent = nullptr);

    // Before any action: shown at the start of the row, whatever the width.
    void add_widget(QWidget* widget);
    void add_action(QAction* action);
    void add_separator();

    // The "⋯" button, shown only while some action does not fit.
    QToolButton* overflow_button() const { return overflow_; }
    // The actions now in its menu, in their order.
    QList<QAction*> overflow_actions() const;
    // The button of `action` in the row; nullptr for an action not added.
    QToolButton* button_for(const QAction* action) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Item {
        QAction* action = nullptr;  // nullptr: a separator
        QWidget* widget = nullptr;  // its button, or the separator line
    };
    // Fills the row from the start while the buttons fit and moves the rest into the menu.
    void arrange();

    QHBoxLayout* row_;
    QList<QWidget*> leading_;
    QList<Item> items_;
    QToolButton* overflow_;
    QMenu* menu_;
    bool arranging_ = false;
};

}  // namespace qz

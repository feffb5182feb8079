/*
 * Lays out a row of tool buttons and moves those that do not fit into a menu behind a "⋯" button.
 * The add methods put widgets into the layout and record them; arrange then decides for each
 * action and separator whether it shows, and lists the overflow in the menu. It runs again after
 * an addition, a resize, or a change of action, style or font. Insert positions rely on a fixed
 * layout order: leading widgets, actions and separators, the stretch, the overflow button.
 */
#include "widgets/tool_strip.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace qz {

ToolStrip::ToolStrip(QWidget* parent)
    : QWidget(parent),
      row_(new QHBoxLayout(this)),
      overflow_(new QToolButton(this)),
      menu_(new QMenu(this)) {
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(1);
    row_->addStretch(1);
    overflow_->setObjectName(QStringLiteral("tool_strip_overflow"));
    overflow_->setText(QString::fromUtf8("⋯"));
    overflow_->setToolTip(QString::fromUtf8("Más acciones"));
    overflow_->setPopupMode(QToolButton::InstantPopup);
    overflow_->setMenu(menu_);
    overflow_->hide();
    menu_->setObjectName(QStringLiteral("tool_strip_menu"));
    row_->addWidget(overflow_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ToolStrip::add_widget(QWidget* widget) {
    // Goes after the earlier leading widgets and ahead of every action, even one added before it.
    row_->insertWidget(int(leading_.size()), widget);
    leading_.push_back(widget);
    arrange();
}

void ToolStrip::add_action(QAction* action) {
    auto* button = new QToolButton(this);
    // The name is read once, here, so the action needs its object name before it is added.
    button->setObjectName(QStringLiteral("tool_") + action->objectName());
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Before the stretch and the "⋯" button.
    row_->insertWidget(row_->count() - 2, button);
    items_.push_back({action, button});
    // An action hidden or renamed changes what fits.
    connect(action, &QAction::changed, this, &ToolStrip::arrange);
    arrange();
}

void ToolStrip::add_separator() {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(7);
    row_->insertWidget(row_->count() - 2, line);
    items_.push_back({nullptr, line});
    arrange();
}

QList<QAction*> ToolStrip::overflow_actions() const {
    QList<QAction*> actions;
    for (QAction* action : menu_->actions())
        if (!action->isSeparator()) actions.push_back(action);
    return actions;
}

QToolButton* ToolStrip::button_for(const QAction* action) const {
    // Separators are stored with a null action and a QFrame, so the cast holds only for a non-null
    // `action`.
    for (const Item& item : items_)
        if (item.action == action) return static_cast<QToolButton*>(item.widget);
    return nullptr;
}

QSize ToolStrip::sizeHint() const {
    // Adds up the same widths as arrange, so at exactly this width nothing overflows. Visibility
    // is asked of the action, because arrange hides the widgets themselves.
    int width = 0;
    int height = overflow_->sizeHint().height();
    for (QWidget* widget : leading_) {
        width += widget->sizeHint().width() + row_->spacing();
        height = std::max(height, widget->sizeHint().height());
    }
    for (const Item& item : items_)
        if (!item.action || item.action->isVisible())
            width += item.widget->sizeHint().width() + row_->spacing();
    return {width, height};
}

QSize ToolStrip::minimumSizeHint() const {
    // The leading widgets and the "⋯" button: every action stays reachable through its menu.
    int width = overflow_->sizeHint().width();
    for (QWidget* widget : leading_) width += widget->minimumSizeHint().width() + row_->spacing();
    return {width, sizeHint().height()};
}

void ToolStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool ToolStrip::event(QEvent* event) {
    const bool done = QWidget::event(event);
    // The buttons' widths change with the style and the font.
    if (event->type() == QEvent::Show || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange || event->type() == QEvent::Polish)
        arrange();
    return done;
}

void ToolStrip::arrange() {
    // A nested call would clear the menu while the outer one is still filling it.
    if (arranging_) return;
    arranging_ = true;
    const int spacing = row_->spacing();
    int used = 0;
    for (QWidget* widget : leading_) used += widget->sizeHint().width() + spacing;
    int all = used;
    for (const Item& item : items_)
        if (!item.action || item.action->isVisible())
            all += item.widget->sizeHint().width() + spacing;
    const bool overflows = all > width();
    // Room for the "⋯" button is set aside only on overflow. At width 300, with that button 20
    // wide and spacing 1, a total of 300 fits whole, while 301 leaves 279 for the row.
    const int room = width() - (overflows ? overflow_->sizeHint().width() + spacing : 0);

    // QMenu deletes the separators it made itself; actions it does not own stay alive.
    menu_->clear();
    bool full = false;
    bool separator_due = false;  // a separator between overflowed actions
    // A separator waits here until a later action fits, so none is left at the end of the row, and
    // of several in succession only the last is shown.
    QWidget* pending_line = nullptr;
    for (const Item& item : items_) {
        if (!item.action) {
            item.widget->hide();
            if (full)
                separator_due = !menu_->isEmpty();
            else
                pending_line = item.widget;
            continue;
        }
        if (!item.action->isVisible()) {
            item.widget->hide();
            continue;
        }
        const int line = pending_line ? pending_line->sizeHint().width() + spacing : 0;
        const int wanted = item.widget->sizeHint().width() + spacing;
        if (!full && used + line + wanted <= room) {
            if (pending_line) pending_line->show();
            pending_line = nullptr;
            used += line + wanted;
            item.widget->show();
            continue;
        }
        // From here on every visible action goes to the menu, even a narrow one that would still
        // fit, which keeps the order.
        full = true;
        pending_line = nullptr;
        item.widget->hide();
        if (separator_due) menu_->addSeparator();
        separator_due = false;
        menu_->addAction(item.action);
    }
    overflow_->setVisible(!menu_->isEmpty());
    arranging_ = false;
}

}  // namespace qz

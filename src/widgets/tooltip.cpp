#include "widgets/tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/palette.h"
#include "widgets/scene.h"

namespace qz {

namespace {

// The note's own style sheet, so a style sheet of the application cannot restyle it.
QString note_style(const QFont& font) {
    return QStringLiteral(
               "QWidget#qz_hover_note { background: %1; border: none; }"
               "QLabel { background: %2; color: %3; border: none; margin: 0px;"
               " padding: 7px 10px; font-family: \"%4\"; font-size: %5px; font-weight: %6; }")
        .arg(COLORS.blue.qname(), COLORS.panel2.qname(), COLORS.white.qname(), font.family())
        .arg(font.pixelSize())
        .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

}  // namespace

Tooltip::Tooltip(QWidget* widget, std::string text)
    : QObject(widget), widget_(widget), text_(std::move(text)) {
    delay_.setSingleShot(true);
    delay_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
    delay_.setInterval(DELAY_MS);
    connect(&delay_, &QTimer::timeout, this, &Tooltip::show);
    widget_->installEventFilter(this);
}

Tooltip::~Tooltip() {
    delete window_.data();
}

namespace {

bool is_popup(QObject* object) {
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<QWidget*>(object);
    return widget->isWindow() &&
           (widget->windowType() == Qt::Popup || qobject_cast<const QMenu*>(widget));
}

}  // namespace

void Tooltip::watch_application(bool on) {
    if (on == watching_ || !QCoreApplication::instance()) return;
    watching_ = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

bool Tooltip::closes_note(QObject* watched, QEvent* event) const {
    switch (event->type()) {
        // Whatever the user does next, the note is in the way: a click, a key, the wheel.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        // A drop-down list or a menu opens over the note's place.
        case QEvent::Show:
            return is_popup(watched);
        // Once shown: another widget takes the focus, the window goes to the back, or the widget
        // moves with its window and would leave the note behind, over something else.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            return window_ != nullptr;
        case QEvent::Move:
        case QEvent::Resize:
            return window_ && watched->isWidgetType() && watched != window_.data() &&
                   static_cast<QWidget*>(watched)->isWindow() &&
                   tooltip_position(*widget_) != window_->pos();
        default:
            return false;
    }
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watching_ && (delay_.isActive() || window_) && closes_note(watched, event)) {
        hide();
        return false;
    }
    if (watched == widget_) {
        switch (event->type()) {
            case QEvent::Enter:
                schedule();
                break;
            case QEvent::Leave:
            case QEvent::Hide:  // a hidden widget can no longer be hovered
                hide();
                break;
            default:
                break;
        }
    }
    return false;  // the widget's own handling always runs too
}

void Tooltip::schedule() {
    // Under an open drop-down list or menu the pointer is over the popup, not this widget.
    if (QApplication::activePopupWidget()) return;
    delay_.start();
    watch_application(true);
}

void Tooltip::show() {
    if (window_) return;
    // Viewable: the widget and everything that holds it is shown, and its window is not iconified.
    if (!widget_->isVisible() || widget_->window()->isMinimized()) return;
    if (QApplication::activePopupWidget()) {
        watch_application(false);
        return;
    }
    // One note at a time, whichever widget it belongs to.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other->objectName() == QLatin1String(NOTE_NAME)) delete other;

    // The note never takes the pointer or the focus: a click goes to whatever lies under it.
    auto* note =
        new QWidget(widget_, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                 Qt::WindowDoesNotAcceptFocus);
    note->setObjectName(QLatin1String(NOTE_NAME));
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->setAttribute(Qt::WA_ShowWithoutActivating);
    note->setAttribute(Qt::WA_StyledBackground);

    const QFont font = to_qfont(Font{"Arial", 9, false}, pixels_per_point(widget_));
    note->setStyleSheet(note_style(font));

    auto* label = new QLabel(note);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(font);
    label->setText(
        wrap_lines(QString::fromStdString(text_), QFontMetrics(font), WRAP_PIXELS).join('\n'));

    // One pixel of the blue window shows around the label as its border.
    auto* layout = new QVBoxLayout(note);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(label);

    note->adjustSize();
    note->move(tooltip_position(*widget_));
    note->show();
    window_ = note;
    watch_application(true);
}

void Tooltip::hide() {
    delay_.stop();
    watch_application(false);
    if (window_) delete window_.data();
}

QPoint tooltip_position(const QWidget& widget) {
    const QPoint top_left = widget.mapToGlobal(QPoint(0, 0));
    return {top_left.x() + 12, top_left.y() + widget.height() + 5};
}

QStringList wrap_lines(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) lines << line;
            line = word;
            // A word wider than the whole line is cut between characters.
            while (line.size() > 1 && metrics.horizontalAdvance(line) > width) {
                qsizetype fit = line.size() - 1;
                while (fit > 1 && metrics.horizontalAdvance(line.left(fit)) > width) --fit;
                lines << line.left(fit);
                line = line.mid(fit);
            }
        }
        lines << line;
    }
    return lines;
}

}  // namespace qz

#include "widgets/tooltip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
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

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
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
    delay_.start();
}

void Tooltip::show() {
    if (window_) return;
    // Viewable: the widget and everything that holds it is shown, and its window is not iconified.
    if (!widget_->isVisible() || widget_->window()->isMinimized()) return;

    auto* note = new QWidget(widget_, Qt::ToolTip | Qt::FramelessWindowHint);
    note->setObjectName(QStringLiteral("qz_hover_note"));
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
}

void Tooltip::hide() {
    delay_.stop();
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

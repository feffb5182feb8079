/*
 * Builds the strips above and below the tabs as plain Qt widgets. The status, hover and port
 * labels start with the text StatusLines holds now and then follow its change signals, so a caller
 * changes StatusLines and not the labels. Two helpers keep a long port text in check: one label
 * paints a shortened copy, and an event filter limits that label's width. Both builders return a
 * frame without a parent, so the caller has to place it in a layout or own it.
 */
#include "workspace/app/window_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "widgets/palette.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/style_helpers.h"

namespace qz {

namespace {

// A line that ends in "…" when it does not fit, instead of pushing its neighbours out.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout shrink the label below the length of its text; QLabel's
    // own hint would hold room for the whole line. The height stays as QLabel gives it.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        // text() stays whole and only the painted copy is cut, so a label that grows shows more
        // again without being given its text anew.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(),
                              shown, foregroundRole());
    }
};

// Keeps the port line to at most half of the footer, so the hover line always has room.
class HalfWidth : public QObject {
public:
    HalfWidth(QWidget* footer, QWidget* line) : QObject(footer), line_(line) {
        footer->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The footer already has its new size when the Resize event arrives. A width of 1001 gives
        // a limit of 500, by integer division. The cast holds because the filter is installed on
        // the footer only.
        if (event->type() == QEvent::Resize)
            line_->setMaximumWidth(static_cast<QWidget*>(watched)->width() / 2);
        // False lets the footer handle the event as well; true would stop it here.
        return false;
    }

private:
    QWidget* line_;
};

}  // namespace

QFrame* make_window_header(StatusLines& lines, QWidget* connection_bar) {
    auto* header = new QFrame;
    header->setObjectName("header");
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 8);
    row->setSpacing(0);

    auto* logo = new QHBoxLayout;
    logo->setSpacing(0);
    logo->addWidget(styled_label("QZ", COLORS.blue, COLORS.bg, arial(34, true)), 0,
                    Qt::AlignVCenter);
    logo->addWidget(styled_label(" MOTOR", COLORS.white, COLORS.bg, arial(27, true)), 0,
                    Qt::AlignVCenter);
    QLabel* garage = styled_label(" GARAGE", COLORS.red, COLORS.bg, arial(17, true));
    // The top margin shifts the smaller word down, below the centre line it shares with the two
    // larger ones.
    garage->setContentsMargins(0, 17, 0, 0);
    logo->addWidget(garage, 0, Qt::AlignVCenter);
    row->addLayout(logo);
    row->addStretch(1);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 0, 0, 0);
    QLabel* status =
        styled_label(lines.status(), lines.status_color(), COLORS.bg, arial(10, true));
    status->setObjectName("status_line");
    // The label is the context object, so the connection ends with it and the lambda cannot run on
    // a dead pointer. Text and color come in one signal and change together.
    QObject::connect(&lines, &StatusLines::status_changed, status,
                     [status](const QString& text, Color color) {
                         status->setText(text);
                         set_label_colors(status, color.qname(), COLORS.bg);
                     });
    right->addWidget(status, 0, Qt::AlignRight | Qt::AlignTop);
    right->addSpacing(8);
    right->addWidget(connection_bar);
    right->addSpacing(8);
    right->addStretch(1);
    row->addLayout(right);
    return header;
}

QFrame* make_window_footer(StatusLines& lines) {
    auto* footer = new QFrame;
    footer->setFixedHeight(28);
    footer->setObjectName("footer");
    footer->setStyleSheet(QString("QFrame#footer { background: %1; }").arg(COLORS.panel2.qname()));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QLabel* fixed =
        styled_label("USB / ELM327 · MS1 / MS2 / MS3 · Microsquirt", COLORS.muted, COLORS.panel2);
    fixed->setContentsMargins(14, 0, 14, 0);
    QLabel* hover = styled_label(lines.hover(), COLORS.blue, COLORS.panel2);
    hover->setObjectName("hover_line");
    hover->setContentsMargins(14, 0, 14, 0);
    // The hover line takes what the other two leave; a longer text is cut at the right.
    hover->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hover->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QObject::connect(&lines, &StatusLines::hover_changed, hover, &QLabel::setText);
    auto* port_line = new ElidedLabel(lines.port_line());
    set_label_colors(port_line, COLORS.silver.qname(), COLORS.panel2);
    port_line->setObjectName("port_line");
    port_line->setContentsMargins(14, 0, 14, 0);
    port_line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The pointer is not kept: the footer is the filter's parent and deletes it.
    new HalfWidth(footer, port_line);
    QObject::connect(&lines, &StatusLines::port_line_changed, port_line, &QLabel::setText);
    row->addWidget(fixed);
    row->addWidget(hover, 1);
    row->addWidget(port_line);
    return footer;
}

}  // namespace qz

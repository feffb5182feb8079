#pragma once
// Small builders for the window's labels and fonts. Style sheets are scoped to QLabel so that
// they never cascade into other kinds of children.

#include <QFont>
#include <QLabel>
#include <QString>
#include <optional>

#include "widgets/palette.h"

namespace qz {

inline QFont arial(int points, bool bold = false) {
    QFont font("Arial");
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

inline void set_label_colors(QLabel* label, const QString& color, const Color& background) {
    label->setStyleSheet(
        QString("QLabel { color: %1; background: %2; }").arg(color, background.qname()));
}

// A label with its text color (a palette color or a fixed "#rrggbb"), background and font.
inline QLabel* styled_label(const QString& text, const QString& color, const Color& background,
                            std::optional<QFont> font = std::nullopt) {
    auto* label = new QLabel(text);
    set_label_colors(label, color, background);
    if (font) label->setFont(*font);
    return label;
}

inline QLabel* styled_label(const QString& text, const Color& color, const Color& background,
                            std::optional<QFont> font = std::nullopt) {
    return styled_label(text, color.qname(), background, std::move(font));
}

}  // namespace qz

#include <QFrame>
#include <QMargins>
#include <QVBoxLayout>

namespace qz {

// A titled panel: the dark frame with its blue title, inside a holder that keeps `spacing` pixels
// around it. Items go in `layout`, under the title.
struct Card {
    QWidget* holder;
    QFrame* frame;
    QVBoxLayout* layout;
};

inline Card make_card(const QString& title, int spacing = 8,
                      QMargins padding = QMargins(12, 10, 12, 10)) {
    auto* frame = new QFrame;
    frame->setObjectName("card");
    frame->setStyleSheet(
        QString("QFrame#card { background: %1; border: 0; }").arg(COLORS.panel.qname()));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    layout->addWidget(styled_label(title, COLORS.blue, COLORS.panel, arial(10, true)));
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(spacing, spacing, spacing, spacing);
    holder_layout->addWidget(frame);
    return {holder, frame, layout};
}

}  // namespace qz

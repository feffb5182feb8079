#pragma once
// Finds the words a user cannot read: for each visible label, button, check box and form field of
// a window, the color its text is drawn in (its palette, which style sheets set) against the
// color that is actually under it on screen (the commonest pixel of its rectangle in a grab of
// the window), with the WCAG contrast ratio of the two.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace qz::test {

// WCAG 2 relative luminance of an sRGB color.
inline double relative_luminance(const QColor& c) {
    const auto channel = [](int value) {
        const double v = value / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

inline double contrast_ratio(const QColor& a, const QColor& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct FaintText {
    std::string where;  // the widget's class, object name and text
    QColor text;
    QColor background;
    double ratio;
};

// The text a widget shows and the palette role it is drawn with; empty when it shows none that
// this check understands.
inline QString shown_text(const QWidget* w, QPalette::ColorRole* role) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        *role = QPalette::WindowText;
        return label->text();
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(w)) {
        // Inside a spin box or an editable combo box the field is that widget's own.
        *role = QPalette::Text;
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
        *role = QPalette::Text;
        return spin->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        *role = combo->isEditable() ? QPalette::Text : QPalette::ButtonText;
        return combo->isEditable() ? QString() : combo->currentText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        *role = w->foregroundRole();
        return button->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        *role = QPalette::WindowText;
        return group->title();
    }
    return {};
}

// The color most pixels of `area` have.
inline QColor commonest_color(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (const auto& [color, n] : counts)
        if (n > most) best = color, most = n;
    return QColor::fromRgb(best);
}

// Every visible text of `top` (a window or a dialog, shown) below `minimum`.
inline std::vector<FaintText> faint_texts(QWidget& top, double minimum = 3.0) {
    QApplication::processEvents();
    const QImage image = top.grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<FaintText> faint;
    for (QWidget* w : top.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&top) || w->window() != top.window()) continue;
        // A spin box's or a combo box's field is checked as part of its owner.
        if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                                            qobject_cast<QComboBox*>(w->parentWidget())))
            continue;
        QPalette::ColorRole role = QPalette::NoRole;
        const QString text = shown_text(w, &role);
        if (text.trimmed().isEmpty()) continue;
        const QRect area(w->mapTo(&top, QPoint(0, 0)), w->size());
        if (area.intersected(image.rect()).isEmpty()) continue;
        w->ensurePolished();
        const QColor ink =
            w->palette().color(w->isEnabled() ? QPalette::Active : QPalette::Disabled, role);
        const QColor under = commonest_color(image, area);
        const double ratio = contrast_ratio(ink, under);
        if (ratio < minimum) {
            faint.push_back({std::string(w->metaObject()->className()) + " " +
                                 w->objectName().toStdString() + " «" + text.toStdString() + "»",
                             ink, under, ratio});
        }
    }
    return faint;
}

inline std::string describe(const std::vector<FaintText>& faint) {
    std::string out;
    for (const FaintText& f : faint) {
        out += f.where + ": " + f.text.name().toStdString() + " on " +
               f.background.name().toStdString() + " = " + std::to_string(f.ratio) + "\n";
    }
    return out;
}

}  // namespace qz::test

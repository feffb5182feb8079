#include "widgets/difference_heat_map.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>

#include "text/number_format.h"

namespace qz {

namespace {

Color blend(Color from, Color to, double share) {
    const double t = std::clamp(share, 0.0, 1.0);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
        return std::uint8_t(std::lround(a + (b - a) * t));
    };
    return Color{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

std::string signed_text(double value, std::optional<int> digits) {
    std::string text =
        digits ? text::fixed(value, std::clamp(*digits, 0, 6)) : text::shortest(value);
    if (value > 0) text.insert(text.begin(), '+');
    return text;
}

}  // namespace

Color difference_color(double difference, double largest) {
    if (!std::isfinite(difference) || difference == 0) return COLORS.panel;
    const double size = std::isfinite(largest) && largest > 0
                            ? std::min(1.0, std::fabs(difference) / largest)
                            : 1.0;
    // A small change still stands out from the unchanged cells around it.
    return blend(COLORS.panel2, difference > 0 ? COLORS.red : COLORS.blue, 0.3 + 0.7 * size);
}

DifferenceHeatMap::DifferenceHeatMap(QWidget* parent) : QTableWidget(parent) {
    setObjectName("difference_heat_map");
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Nothing to select: a highlight would hide the color of the cell under it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setStyleSheet(QString("QTableWidget { background: %1; color: %2; gridline-color: %3; }")
                      .arg(COLORS.panel.qname(), COLORS.white.qname(), COLORS.grid.qname()));
}

void DifferenceHeatMap::set_differences(int rows, int cols, const std::vector<double>& differences,
                                        std::optional<int> digits) {
    clear_differences();
    if (rows < 1 || cols < 1 || differences.size() != std::size_t(rows) * std::size_t(cols)) return;
    double largest = 0;
    for (const double d : differences)
        if (std::isfinite(d)) largest = std::max(largest, std::fabs(d));
    setRowCount(rows);
    setColumnCount(cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double d = differences[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
            auto* item = new QTableWidgetItem(
                d == 0 ? QString() : QString::fromStdString(signed_text(d, digits)));
            const Color fill = difference_color(d, largest);
            item->setBackground(fill.qcolor());
            item->setForeground(COLORS.white.qcolor());
            item->setTextAlignment(Qt::AlignCenter);
            setItem(r, c, item);
        }
}

void DifferenceHeatMap::clear_differences() {
    clearContents();
    setRowCount(0);
    setColumnCount(0);
}

}  // namespace qz

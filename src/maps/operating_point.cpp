/*
 * Finds where a sample falls on a map: the neighbouring rows and columns, and how far it lies
 * between them. operating_point_for_sample chooses the row reading by what the row axis measures,
 * then locate_operating_point places each reading with place_on_axis and joins the two results. An
 * unusable axis or reading gives nothing, not a guessed point.
 */
#include "maps/operating_point.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace qz {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

bool holds_word(const std::string& text, std::string_view word) {
    return text.find(word) != std::string::npos;
}

}  // namespace

// Shares of the corners (row0, col0), (row0, col1), (row1, col0), (row1, col1), adding up to 1.
// Fractions 0.25 down and 0.5 across give 0.375, 0.375, 0.125, 0.125. When both rows or both
// columns are the same, the fraction counts as 0, so the whole share goes to the first.
std::array<double, 4> OperatingPoint::weights() const {
    const double r = row0 == row1 ? 0.0 : row_fraction;
    const double c = col0 == col1 ? 0.0 : col_fraction;
    return {(1 - r) * (1 - c), (1 - r) * c, r * (1 - c), r * c};
}

std::optional<AxisPlacement> place_on_axis(const std::vector<double>& bins, double value) {
    if (bins.empty() || !std::isfinite(value)) return std::nullopt;
    for (double bin : bins)
        if (!std::isfinite(bin)) return std::nullopt;
    const int n = static_cast<int>(bins.size());
    if (n == 1) return AxisPlacement{0, 0, 0.0};
    const bool rising = bins.back() > bins.front();
    // Equal ends give no direction to search in, so the axis is refused even if the bins between
    // them differ.
    if (bins.back() == bins.front()) return std::nullopt;
    for (int i = 0; i + 1 < n; ++i) {
        const double step = bins[std::size_t(i) + 1] - bins[std::size_t(i)];
        // A zero step passes: repeated bins are allowed inside an axis.
        if (rising ? step < 0 : step > 0) return std::nullopt;
    }
    // Along the rising direction the comparisons below read the same for falling bins.
    const auto before = [rising](double a, double b) { return rising ? a < b : a > b; };
    // A value at or beyond an end is held at that bin, with lower equal to upper.
    if (!before(bins.front(), value)) return AxisPlacement{0, 0, 0.0};
    if (!before(value, bins.back())) return AxisPlacement{n - 1, n - 1, 0.0};
    // The last bin at or before the value; repeated bins give way to the next distinct one.
    int lower = 0;
    while (lower + 1 < n && !before(value, bins[std::size_t(lower) + 1])) ++lower;
    // The value now lies before bins[upper] and not before bins[lower], so the span is not zero.
    // With bins 10, 20, 20, 40, the value 25 gives lower 2, upper 3 and fraction 5 / 20 = 0.25.
    const int upper = lower + 1;
    const double span = bins[std::size_t(upper)] - bins[std::size_t(lower)];
    double fraction = (value - bins[std::size_t(lower)]) / span;
    // Huge bins of opposite sign can overflow the span and leave NaN here.
    if (!std::isfinite(fraction)) fraction = 0.0;
    fraction = std::min(1.0, std::max(0.0, fraction));
    return AxisPlacement{lower, upper, fraction};
}

std::optional<OperatingPoint> locate_operating_point(const MapData& map, double col_value,
                                                     double row_value) {
    if (!map.row_axis || !map.col_axis) return std::nullopt;
    // Ensures that the bin indices found below fit the map's declared rows and columns.
    if (static_cast<int>(map.row_axis->values.size()) != map.rows ||
        static_cast<int>(map.col_axis->values.size()) != map.cols)
        return std::nullopt;
    const auto across = place_on_axis(map.col_axis->values, col_value);
    const auto down = place_on_axis(map.row_axis->values, row_value);
    if (!across || !down) return std::nullopt;
    OperatingPoint point;
    point.row0 = down->lower;
    point.row1 = down->upper;
    point.row_fraction = down->fraction;
    point.col0 = across->lower;
    point.col1 = across->upper;
    point.col_fraction = across->fraction;
    // Halfway between two bins counts for the upper one, as rounding half up would.
    point.row = down->fraction >= 0.5 ? down->upper : down->lower;
    point.col = across->fraction >= 0.5 ? across->upper : across->lower;
    return point;
}

AxisQuantity axis_quantity(const MapAxis& axis) {
    const std::string name = lower_ascii(axis.name);
    const std::string units = lower_ascii(axis.units);
    if (units == "rpm" || holds_word(name, "rpm")) return AxisQuantity::rpm;
    // Comes before the pressure test, so a name holding both "tps" and "map" counts as throttle,
    // even with kPa units.
    if (holds_word(name, "tps") || holds_word(name, "throttle") || holds_word(name, "acelerador") ||
        holds_word(name, "mariposa"))
        return AxisQuantity::tps_percent;
    if (units == "kpa" || holds_word(name, "map") || holds_word(name, "kpa"))
        return AxisQuantity::map_kpa;
    return AxisQuantity::unknown;
}

std::optional<OperatingPoint> operating_point_for_sample(const MapData& map, double rpm,
                                                         double map_kpa, double tps_percent) {
    if (!map.row_axis || !map.col_axis) return std::nullopt;
    // Engine speed must run across the columns; a map with its axes swapped gives nothing.
    if (axis_quantity(*map.col_axis) != AxisQuantity::rpm) return std::nullopt;
    switch (axis_quantity(*map.row_axis)) {
        case AxisQuantity::map_kpa:
            return locate_operating_point(map, rpm, map_kpa);
        case AxisQuantity::tps_percent:
            return locate_operating_point(map, rpm, tps_percent);
        default:
            return std::nullopt;
    }
}

}  // namespace qz

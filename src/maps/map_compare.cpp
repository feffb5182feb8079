#include "maps/map_compare.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "text/number_format.h"

namespace qz {

namespace {

double cell_or_nan(const MapData& map, int row, int col) {
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(col);
    if (r >= map.values.size() || c >= map.values[r].size())
        return std::numeric_limits<double>::quiet_NaN();
    return map.values[r][c];
}

}  // namespace

MapComparison compare_map_cells(const MapData& a, const MapData& b) {
    MapComparison result;
    const int rows = std::max(0, std::min(a.rows, b.rows));
    const int cols = std::max(0, std::min(a.cols, b.cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const double va = cell_or_nan(a, r, c);
            const double vb = cell_or_nan(b, r, c);
            const double difference = vb - va;
            const double magnitude = std::fabs(difference);
            if (std::isnan(magnitude)) continue;  // never listed, never the maximum
            result.maximum = std::max(result.maximum, magnitude);
            if (magnitude >= DIFFERENCE_THRESHOLD) result.cells.push_back({r, c, va, vb});
        }
    }
    return result;
}

std::array<std::string, 4> difference_row_texts(const CellDifference& cell) {
    return {"R" + text::integer(cell.row + 1) + " / C" + text::integer(cell.col + 1),
            text::fixed(cell.a, 2), text::fixed(cell.b, 2),
            text::signed_fixed(cell.difference(), 2)};
}

std::string comparison_summary(const MapComparison& comparison) {
    return text::integer(static_cast<std::int64_t>(comparison.cells.size())) +
           " celdas diferentes · máximo " + text::fixed(comparison.maximum, 2);
}

}  // namespace qz

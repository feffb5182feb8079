#include "maps/map_hover.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "text/number_format.h"

namespace qz {

namespace {

// Truncated toward zero, then limited to 0 … count − 1. Limited before the conversion, so a
// position far outside the view never overflows an int.
int cell_index(double position, double extent, int count) {
    const double fraction = position / std::max(1.0, extent) * count;
    const double whole = std::isnan(fraction) ? 0.0 : std::trunc(fraction);
    return static_cast<int>(std::clamp(whole, 0.0, static_cast<double>(count - 1)));
}

}  // namespace

std::optional<HoverCell> hover_cell(const MapData& map, double x, double y, double width,
                                    double height) {
    if (!map.has_cells()) return std::nullopt;
    const HoverCell cell{cell_index(y, height, map.rows), cell_index(x, width, map.cols)};
    // A map built in memory may be shorter than its declared size; never read past its end.
    const auto r = static_cast<std::size_t>(cell.row);
    if (r >= map.values.size() || static_cast<std::size_t>(cell.col) >= map.values[r].size())
        return std::nullopt;
    return cell;
}

std::optional<std::string> map_hover_text(const MapData& map, double x, double y, double width,
                                          double height) {
    const std::optional<HoverCell> cell = hover_cell(map, x, y, width, height);
    if (!cell) return std::nullopt;
    const double value =
        map.values[static_cast<std::size_t>(cell->row)][static_cast<std::size_t>(cell->col)];
    return "Celda R" + text::integer(cell->row + 1) + "/C" + text::integer(cell->col + 1) +
           " · valor " + text::fixed(value, 2) +
           " · Ajuste: cambia poco, compara AFR/MAP y guarda una copia antes de escribir";
}

}  // namespace qz

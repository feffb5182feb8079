/*
 * Lists the cells in which two maps differ and words the result for display. Cells are paired by
 * equal axis bins when both maps have complete axes, and by position otherwise; each pair goes
 * through add, which keeps the list and the maximum. When the axes disagree, interpolate_at_bins
 * can resample the second map at the bins of the first, and that result can be compared again.
 */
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
    // A negative index becomes a huge unsigned one here, so the single upper bound test catches it
    // too. The NaN returned for an absent cell is later dropped by add.
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(col);
    if (r >= map.values.size() || c >= map.values[r].size())
        return std::numeric_limits<double>::quiet_NaN();
    return map.values[r][c];
}

bool has_both_axes(const MapData& map) {
    // The axis lengths must equal the counts because callers index the bins with row and column
    // numbers.
    return map.row_axis && map.col_axis &&
           map.row_axis->values.size() == static_cast<std::size_t>(map.rows) &&
           map.col_axis->values.size() == static_cast<std::size_t>(map.cols);
}

// Bins are equal when they differ by less than what any tune stores.
bool same_bin(double x, double y) {
    // The tolerance is absolute up to 1 and relative above it: 1e-9 near zero, but 6e-6 at 6000.
    return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

// For each bin of `from`, the index of the equal bin in `in`, or -1.
std::vector<int> matching_bins(const std::vector<double>& from, const std::vector<double>& in) {
    std::vector<int> out(from.size(), -1);
    for (std::size_t i = 0; i < from.size(); ++i)
        for (std::size_t j = 0; j < in.size(); ++j)
            if (same_bin(from[i], in[j])) {
                // The first match wins, so repeated bins in `from` all get the same index.
                out[i] = static_cast<int>(j);
                break;
            }
    return out;
}

std::string size_text(const MapData& map) {
    return text::integer(map.rows) + "×" + text::integer(map.cols);
}

std::string bin_text(double value) {
    // Whole values print without decimals; the 1e15 limit keeps the cast well inside the 64-bit
    // range.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::shortest(value);
}

std::string range_text(const MapAxis& axis) {
    if (axis.values.empty()) return "—";
    std::string out = bin_text(axis.values.front()) + "–" + bin_text(axis.values.back());
    if (!axis.units.empty()) out += " " + axis.units;
    return out;
}

void add(MapComparison& result, int r, int c, double va, double vb) {
    const double magnitude = std::fabs(vb - va);
    if (std::isnan(magnitude)) return;  // never listed, never the maximum
    // The maximum also counts differences below the threshold, so it can be above zero while no
    // cell is listed.
    result.maximum = std::max(result.maximum, magnitude);
    if (magnitude >= DIFFERENCE_THRESHOLD) result.cells.push_back({r, c, va, vb});
}

// Where `value` falls among rising or falling `bins`: the lower index and the share of the next.
std::pair<int, double> locate(const std::vector<double>& bins, double value) {
    const int n = static_cast<int>(bins.size());
    // With fewer than two bins there is no interval to interpolate in.
    if (n < 2) return {0, 0.0};
    const bool rising = bins.back() >= bins.front();
    const auto before = [&](double x, double y) { return rising ? x < y : x > y; };
    // Values beyond either end take the edge bin instead of being extrapolated. At the far end the
    // index is n - 2 with share 1, so index + 1 still names a bin.
    if (!before(bins.front(), value)) return {0, 0.0};
    if (!before(value, bins.back())) return {n - 2, 1.0};
    int i = 0;
    while (i < n - 2 && !before(value, bins[std::size_t(i) + 1])) ++i;
    const double span = bins[std::size_t(i) + 1] - bins[std::size_t(i)];
    // For bins 1000, 2000, 3000 and value 2500 this gives index 1 and share 0.5. Falling bins work
    // too, as both differences are negative: 250 between 300 and 200 is -50 / -100 = 0.5.
    return {i, span == 0.0 ? 0.0 : (value - bins[std::size_t(i)]) / span};
}

// A cell of zero weight never spoils the result, even when it is not a number.
double lerp(double x, double y, double t) {
    // The early returns are needed because NaN times zero is still NaN.
    if (t <= 0.0) return x;
    if (t >= 1.0) return y;
    return x * (1 - t) + y * t;
}

bool monotonic(const std::vector<double>& bins) {
    // Equal neighbours are accepted, but a single bin is not. The loop starts at the second bin,
    // which is why the first one is tested for finiteness at the end.
    if (bins.size() < 2) return false;
    const bool rising = bins.back() > bins.front();
    for (std::size_t i = 1; i < bins.size(); ++i)
        if (!std::isfinite(bins[i]) || (rising ? bins[i] < bins[i - 1] : bins[i] > bins[i - 1]))
            return false;
    return std::isfinite(bins.front());
}

}  // namespace

MapComparison compare_map_cells(const MapData& a, const MapData& b) {
    MapComparison result;
    if (has_both_axes(a) && has_both_axes(b)) {
        // Row and column numbers in the result refer to `a`, so its axes are the ones kept for
        // labelling them.
        result.row_axis = a.row_axis;
        result.col_axis = a.col_axis;
        const std::vector<int> rows = matching_bins(a.row_axis->values, b.row_axis->values);
        const std::vector<int> cols = matching_bins(a.col_axis->values, b.col_axis->values);
        // The axes agree only when the sizes match and every bin maps to its own index; the same
        // bins in another order count as a mismatch.
        const bool same =
            a.rows == b.rows && a.cols == b.cols &&
            std::ranges::all_of(rows, [&, i = 0](int j) mutable { return j == i++; }) &&
            std::ranges::all_of(cols, [&, i = 0](int j) mutable { return j == i++; });
        for (int r = 0; r < a.rows; ++r) {
            // A bin of `a` that `b` lacks is skipped and not reported as a difference; the
            // mismatch text tells the user instead.
            if (rows[std::size_t(r)] < 0) continue;
            for (int c = 0; c < a.cols; ++c) {
                if (cols[std::size_t(c)] < 0) continue;
                add(result, r, c, cell_or_nan(a, r, c),
                    cell_or_nan(b, rows[std::size_t(r)], cols[std::size_t(c)]));
            }
        }
        if (!same) {
            result.can_interpolate = true;
            result.mismatch = "los ejes no coinciden: A " + size_text(a) + " (" +
                              range_text(*a.col_axis) + " · " + range_text(*a.row_axis) + "), B " +
                              size_text(b) + " (" + range_text(*b.col_axis) + " · " +
                              range_text(*b.row_axis) + ")";
        }
        return result;
    }
    // Without two complete pairs of axes, cells are paired by position over the common corner: 3×4
    // against 4×3 compares 9 cells.
    const int rows = std::max(0, std::min(a.rows, b.rows));
    const int cols = std::max(0, std::min(a.cols, b.cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            add(result, r, c, cell_or_nan(a, r, c), cell_or_nan(b, r, c));
    if (a.rows != b.rows || a.cols != b.cols)
        result.mismatch = "los tamaños no coinciden: A " + size_text(a) + ", B " + size_text(b) +
                          "; solo se comparan las " + text::integer(std::int64_t(rows) * cols) +
                          " celdas comunes";
    else if (a.has_axes() != b.has_axes())
        result.mismatch = "los ejes no coinciden: solo un mapa tiene ejes";
    return result;
}

MapData interpolate_at_bins(const MapData& b, const MapData& a) {
    // When interpolation is impossible `b` comes back unchanged, so the result has the shape of
    // `a` only if these tests pass.
    if (!has_both_axes(a) || !has_both_axes(b) || !monotonic(b.row_axis->values) ||
        !monotonic(b.col_axis->values))
        return b;
    MapData out(b.name, a.rows, a.cols,
                std::vector<std::vector<double>>(std::size_t(a.rows),
                                                 std::vector<double>(std::size_t(a.cols))));
    // The bins come from `a`, but the name, values and digits remain those of `b`.
    out.row_axis = a.row_axis;
    out.col_axis = a.col_axis;
    out.digits = b.digits;
    for (int r = 0; r < a.rows; ++r) {
        const auto [i, u] = locate(b.row_axis->values, a.row_axis->values[std::size_t(r)]);
        for (int c = 0; c < a.cols; ++c) {
            const auto [j, v] = locate(b.col_axis->values, a.col_axis->values[std::size_t(c)]);
            const int i1 = std::min(i + 1, b.rows - 1);
            const int j1 = std::min(j + 1, b.cols - 1);
            // Blends along the columns in the two neighbouring rows, then between those rows.
            // Corners 10, 20 over 30, 40 with both shares 0.5 give 15 and 35, then 25.
            const double top = lerp(cell_or_nan(b, i, j), cell_or_nan(b, i, j1), v);
            const double bottom = lerp(cell_or_nan(b, i1, j), cell_or_nan(b, i1, j1), v);
            out.values[std::size_t(r)][std::size_t(c)] = lerp(top, bottom, u);
        }
    }
    return out;
}

std::string cell_place_text(const MapComparison& comparison, int row, int col) {
    const auto bin = [](const std::optional<MapAxis>& axis,
                        int index) -> std::optional<std::string> {
        if (!axis || index < 0 || std::size_t(index) >= axis->values.size()) return std::nullopt;
        std::string out = bin_text(axis->values[std::size_t(index)]);
        // An axis without units is labelled with its name.
        const std::string& unit = axis->units.empty() ? axis->name : axis->units;
        if (!unit.empty()) out += " " + unit;
        return out;
    };
    const auto across = bin(comparison.col_axis, col);
    const auto down = bin(comparison.row_axis, row);
    // Both bins must be known; otherwise the place falls back to one-based numbers, so row 0,
    // column 2 reads "R1 / C3".
    if (across && down) return *across + " · " + *down;
    return "R" + text::integer(row + 1) + " / C" + text::integer(col + 1);
}

std::array<std::string, 4> difference_row_texts(const CellDifference& cell) {
    // An empty comparison has no axes, so the place is given in the R / C form.
    return difference_row_texts(cell, MapComparison{});
}

std::array<std::string, 4> difference_row_texts(const CellDifference& cell,
                                                const MapComparison& comparison) {
    return {cell_place_text(comparison, cell.row, cell.col), text::fixed(cell.a, 2),
            text::fixed(cell.b, 2), text::signed_fixed(cell.difference(), 2)};
}

std::string comparison_summary(const MapComparison& comparison) {
    std::string out = text::integer(static_cast<std::int64_t>(comparison.cells.size())) +
                      " celdas diferentes · máximo " + text::fixed(comparison.maximum, 2);
    if (!comparison.mismatch.empty()) out += " · " + comparison.mismatch;
    return out;
}

}  // namespace qz

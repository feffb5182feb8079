/*
 * Turns a table of numbers into scenes: a slanted field of coloured triangles, one per cell, or a
 * set of curves. Both builders loop over the cells Grid finds, take the finite range from
 * surface_range and scale heights with surface_fraction. Geometry3d serves the triangles, the
 * marker and surface_3d_point alike, which keeps them aligned. SurfaceCanvas holds the map, mode
 * and marker, and draw() rebuilds the whole scene after a new map, a changed marker or a resize.
 */
#include "widgets/surface_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/clamp.h"
#include "text/number_format.h"

namespace qz {

namespace {

// Least span a height is divided by: a flat table of fives gives 0 / 0.01 = 0 instead of 0 / 0.
constexpr double MIN_SPAN = 0.01;
// Returned for a cell that a short row lacks; being NaN, it fails the same isfinite checks as a
// stored NaN.
constexpr double NOT_A_CELL = std::numeric_limits<double>::quiet_NaN();

// The table as it really is: a ragged or short `values` never lets a loop read past its end.
struct Grid {
    // Held by reference: a Grid must not outlive its map.
    const MapData& map;
    int rows = 0;
    int cols = 0;

    explicit Grid(const MapData& m) : map(m) {
        if (m.rows <= 0 || m.cols <= 0) return;
        rows = static_cast<int>(
            std::min<std::size_t>(static_cast<std::size_t>(m.rows), m.values.size()));
        std::size_t longest = 0;
        for (int r = 0; r < rows; ++r) longest = std::max(longest, m.values[std::size_t(r)].size());
        // The longest row sets the width, and at() fills up the shorter ones. A map declared 3 × 4
        // whose rows hold 2, 3 and 1 values becomes 3 × 3.
        cols = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m.cols), longest));
        if (cols == 0) rows = 0;
    }
    bool has_cells() const { return rows > 0 && cols > 0; }
    // `r` must lie in 0 to rows − 1 and `c` must not be negative; only a column past its row's end
    // is caught.
    double at(int r, int c) const {
        const auto& row = map.values[std::size_t(r)];
        return std::size_t(c) < row.size() ? row[std::size_t(c)] : NOT_A_CELL;
    }
};

std::string range_text(double value, bool any) {
    return any ? text::fixed(value, 1) : "—";
}

}  // namespace

SurfaceRange surface_range(const MapData& map) {
    const Grid grid(map);
    SurfaceRange range;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            const double v = grid.at(r, c);
            if (!std::isfinite(v)) continue;
            if (!range.any) {
                range = {v, v, true};
            } else {
                range.low = std::min(range.low, v);
                range.high = std::max(range.high, v);
            }
        }
    }
    return range;
}

// Gives 0 at `low` and 1 at `high`, without clamping. Ends closer than MIN_SPAN never reach 1:
// from 5 to 5.005, the high end gives 0.005 / 0.01 = 0.5.
double surface_fraction(double value, double low, double high) {
    const double span = high - low;
    if (std::isfinite(span)) return (value - low) / std::max(MIN_SPAN, span);
    // Finite ends further apart than the largest double: halve everything first.
    return (value / 2 - low / 2) / std::max(MIN_SPAN, high / 2 - low / 2);
}

// Runs from green (30, 170, 85) at the low end to red (250, 45, 85) at the high end, with (140,
// 107, 85) halfway. Clamping the ratio first keeps both channels within a byte.
Color surface_color(double value, double low, double high) {
    if (!std::isfinite(value)) return COLORS.muted;
    const double ratio = clamp(surface_fraction(value, low, high), 0.0, 1.0);
    const auto red = static_cast<std::uint8_t>(std::trunc(30 + 220 * ratio));
    const auto green = static_cast<std::uint8_t>(std::trunc(170 - 125 * ratio));
    return Color{red, green, 0x55};
}

namespace {

// Room kept around a surface with axes for the bin labels and the range text.
constexpr double AXES_SIDE = 56.0;
constexpr double AXES_TOP = 40.0;
constexpr double AXES_BOTTOM = 46.0;

// Maps cells to pixels: a column step goes right by sx and down by 0.35 · sy, a row step goes left
// by sx and down as much, and a height of 1 lifts by sz. (ox, oy) is where cell (0, 0) starts at
// height 0.
struct Geometry3d {
    double ox, oy, sx, sy, sz;
    Geometry3d(const Grid& grid, double width, double height, bool axes)
        : ox(width * 0.5),
          oy(height * 0.72),
          sx(width / std::max(20.0, grid.cols * 1.8)),
          sy(height / std::max(20.0, grid.rows * 2.2)),
          sz(height * 0.42) {
        if (!axes) return;
        // The whole surface inside the view at any size: the cells span rows + cols − 1 steps
        // across, and their depth plus the tallest cell down.
        const double across = std::max(1.0, width - 2 * AXES_SIDE);
        const double down = std::max(1.0, height - AXES_TOP - AXES_BOTTOM);
        // Four rows and five columns in a width of 500 share 388 pixels in 8 steps of 48.5, so the
        // surface reaches from x = 56 to x = 444.
        sx = across / std::max(1, grid.rows + grid.cols - 1);
        sz = down * 0.45;
        // The 0.35 cancels the factor applied when plotting, so the floor takes the 55% of `down`
        // that sz leaves.
        sy = down * 0.55 / (0.35 * std::max(1, grid.rows + grid.cols));
        ox = AXES_SIDE + (grid.rows - 1) * sx;
        oy = AXES_TOP + sz;
    }
};

// Shows only every n-th bin when they are too many to read: at most `most` labels.
int label_step(int count, int most) {
    // Division rounded up: 20 bins with room for 8 give a step of 3, so bins 0, 3, … 18 make 7
    // labels.
    return std::max(1, (count + most - 1) / most);
}

std::string bin_label(double value) {
    // The limit keeps the value well inside the 64-bit range, where the cast is defined; other
    // bins go to shortest().
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::shortest(value);
}

std::string axis_title(const MapAxis& axis) {
    if (axis.name.empty()) return axis.units;
    return axis.units.empty() ? axis.name : axis.name + " (" + axis.units + ")";
}

bool axis_fits(const std::optional<MapAxis>& axis, int count) {
    // Requires one bin per cell actually present, so callers can index the values by cell. A table
    // cut short by Grid loses the labels of a full-length axis.
    return axis && axis->values.size() == static_cast<std::size_t>(count);
}

const Font LABEL_FONT{"Arial", 8.0, false};

// The blended height (0 to 1 of the range) at a fractional cell position.
double blended_z(const Grid& grid, const SurfaceRange& range, double row, double col) {
    const int r0 = std::clamp(static_cast<int>(std::floor(row)), 0, grid.rows - 1);
    const int c0 = std::clamp(static_cast<int>(std::floor(col)), 0, grid.cols - 1);
    const int r1 = std::min(r0 + 1, grid.rows - 1);
    const int c1 = std::min(c0 + 1, grid.cols - 1);
    const double fr = std::clamp(row - r0, 0.0, 1.0);
    const double fc = std::clamp(col - c0, 0.0, 1.0);
    const int cells[4][2] = {{r0, c0}, {r0, c1}, {r1, c0}, {r1, c1}};
    // Bilinear weights, adding up to 1: half a row down and a quarter column across they are
    // 0.375, 0.125, 0.375 and 0.125.
    const double weights[4] = {(1 - fr) * (1 - fc), (1 - fr) * fc, fr * (1 - fc), fr * fc};
    double z = 0.0;
    double total = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double v = grid.at(cells[i][0], cells[i][1]);
        if (!std::isfinite(v)) continue;
        z += weights[i] * surface_fraction(v, range.low, range.high);
        total += weights[i];
    }
    // Dividing by the weight actually used keeps a missing corner from pulling the height down.
    // With no usable corner the point lies on the floor, like a non-finite cell in
    // surface_3d_scene.
    return total > 0.0 ? z / total : 0.0;
}

Point point_3d(const Grid& grid, const SurfaceRange& range, const Geometry3d& g, double row,
               double col) {
    // The middle of the cell's triangle: a third of the way along its top edge, halfway down.
    const double z = blended_z(grid, range, row, col);
    return {g.ox + (col - row) * g.sx + g.sx / 3.0,
            g.oy + (col + row) * g.sy * 0.35 + g.sy * 0.35 - z * g.sz};
}

}  // namespace

// Uses the same size limits and geometry as surface_3d_scene, so the result matches the centre of
// the marker dot drawn there. A map without cells gives (0, 0).
Point surface_3d_point(const MapData& map, double width, double height, double row, double col) {
    const Grid grid(map);
    if (!grid.has_cells()) return {};
    const Geometry3d g(grid, std::max(1.0, width), std::max(1.0, height), map.has_axes());
    return point_3d(grid, surface_range(map), g, row, col);
}

Scene surface_3d_scene(const MapData& map, double width, double height,
                       const SurfaceMarker* marker) {
    const Grid grid(map);
    Scene scene;
    if (!grid.has_cells()) return scene;
    width = std::max(1.0, width);
    height = std::max(1.0, height);
    const SurfaceRange range = surface_range(map);
    const Geometry3d g(grid, width, height, map.has_axes());
    const double ox = g.ox;
    const double oy = g.oy;
    const double sx = g.sx;
    const double sy = g.sy;
    const double sz = g.sz;

    scene.items.reserve(std::size_t(grid.rows) * std::size_t(grid.cols) + 1);
    for (int r = grid.rows - 1; r >= 0; --r) {
        for (int c = 0; c < grid.cols; ++c) {
            const double v = grid.at(r, c);
            const bool finite = std::isfinite(v);
            // A cell that is no number still gets its triangle, at floor height and in the muted
            // colour.
            const double z = finite ? surface_fraction(v, range.low, range.high) : 0.0;
            const double x = ox + (c - r) * sx;
            const double y = oy + (c + r) * sy * 0.35 - z * sz;
            const double x2 = x + sx;
            const double y2 = y + sy * 0.35;
            const double x3 = x2 - sx;
            const double y3 = y2 + sy * 0.35;
            // x3 equals x, so the triangle's left side is vertical and its tip points right.
            scene.add(PolygonItem{{{x, y}, {x2, y2}, {x3, y3}},
                                  surface_color(v, range.low, range.high),
                                  COLORS.grid,
                                  1.0});
        }
    }
    // Bins along the two front edges, on the floor of the surface.
    if (axis_fits(map.col_axis, grid.cols)) {
        const int step = label_step(grid.cols, 8);
        for (int c = 0; c < grid.cols; c += step) {
            // Row index `rows` is one past the last row, which places the labels just below the
            // front edge.
            const double x = ox + (c - grid.rows) * sx + sx * 0.5;
            const double y = oy + (c + grid.rows) * sy * 0.35 + 12.0;
            scene.add(TextItem{{x, y},
                               bin_label(map.col_axis->values[std::size_t(c)]),
                               COLORS.silver,
                               Anchor::center,
                               LABEL_FONT});
        }
        const double mid = grid.cols / 2.0;
        scene.add(TextItem{{ox + (mid - grid.rows) * sx, oy + (mid + grid.rows) * sy * 0.35 + 28.0},
                           axis_title(*map.col_axis) + " →",
                           COLORS.muted,
                           Anchor::center,
                           LABEL_FONT});
    }
    if (axis_fits(map.row_axis, grid.rows)) {
        const int step = label_step(grid.rows, 8);
        for (int r = 0; r < grid.rows; r += step) {
            const double x = ox + (grid.cols - r) * sx + 6.0;
            const double y = oy + (grid.cols + r) * sy * 0.35 + 4.0;
            scene.add(TextItem{{x, y},
                               bin_label(map.row_axis->values[std::size_t(r)]),
                               COLORS.silver,
                               Anchor::west,
                               LABEL_FONT});
        }
        scene.add(TextItem{{width - AXES_SIDE, AXES_TOP + 4.0},
                           "↙ " + axis_title(*map.row_axis),
                           COLORS.muted,
                           Anchor::center,
                           LABEL_FONT});
    }
    if (marker) {
        std::vector<Point> trail;
        trail.reserve(marker->trail.size());
        // Marker points carry the column in x and the row in y, while point_3d takes the row
        // first.
        for (const Point& p : marker->trail) trail.push_back(point_3d(grid, range, g, p.y, p.x));
        if (trail.size() >= 2) scene.add(LineItem{std::move(trail), COLORS.silver, 2.0});
        const Point at = point_3d(grid, range, g, marker->at.y, marker->at.x);
        scene.add(
            OvalItem{{at.x - 5, at.y - 5, at.x + 5, at.y + 5}, COLORS.white, COLORS.blue, 2.0});
    }
    scene.add(TextItem{
        {18.0, 18.0},
        "MIN " + range_text(range.low, range.any) + "   MAX " + range_text(range.high, range.any),
        COLORS.silver,
        Anchor::north_west,
        std::nullopt});
    return scene;
}

Scene surface_2d_scene(const MapData& map, double width, double height) {
    const Grid grid(map);
    Scene scene;
    if (!grid.has_cells()) return scene;
    width = std::max(1.0, width);
    height = std::max(1.0, height);
    const SurfaceRange range = surface_range(map);

    // A one-column map (a curve kept as a column) is drawn along its rows.
    const bool down_rows = grid.cols == 1 && grid.rows >= 2;
    const int points = down_rows ? grid.rows : grid.cols;
    const int series = down_rows ? 1 : grid.rows;
    const auto value = [&](int s, int i) { return down_rows ? grid.at(i, 0) : grid.at(s, i); };
    const std::optional<MapAxis>& x_axis = down_rows ? map.row_axis : map.col_axis;
    const bool x_bins = axis_fits(x_axis, points);
    const bool legend = !down_rows && series >= 2 && axis_fits(map.row_axis, grid.rows);

    // The rows drawn: all of them, or with a legend at most eight spread over the table.
    constexpr int MOST_LEGEND_ROWS = 8;
    std::vector<int> drawn;
    if (legend && series > MOST_LEGEND_ROWS) {
        // Even steps that include both ends: 20 rows give 0, 3, 5, 8, 11, 14, 16 and 19. Above 8
        // rows the step exceeds 1, so none repeats.
        for (int k = 0; k < MOST_LEGEND_ROWS; ++k)
            drawn.push_back(
                static_cast<int>(std::lround(k * (series - 1.0) / (MOST_LEGEND_ROWS - 1))));
    } else {
        for (int r = 0; r < series; ++r) drawn.push_back(r);
    }

    const double left = 55.0;
    const double top = 22.0;
    const double right = width - (legend ? 96.0 : 20.0);
    const double bottom = height - (x_bins ? 42.0 : 35.0);
    const double column_step_divisor = std::max(1, points - 1);

    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const int r = drawn[k];
        // Legend colours follow the place in `drawn`, not the cell values; a legend needs two
        // rows, so the upper end is at least 1.
        const Color color =
            legend ? surface_color(double(k), 0.0, double(drawn.size() - 1)) : COLORS.blue;
        // A cell that is no number breaks the curve; each run of finite cells is drawn alone.
        std::vector<Point> run;
        auto flush = [&] {
            if (run.size() >= 2) scene.add(LineItem{std::move(run), color, 2.0, true});
            // A moved-from vector has unspecified content, so it is emptied for the next run. This
            // also drops a lone cell, which makes no line.
            run.clear();
        };
        for (int c = 0; c < points; ++c) {
            const double v = value(r, c);
            if (!std::isfinite(v)) {
                flush();
                continue;
            }
            const double x = left + (right - left) * c / column_step_divisor;
            // Screen y grows downward, so height is taken off the bottom: in a view 300 high
            // without bins, 0.5 lands at 265 − 121.5 = 143.5.
            const double y = bottom - (bottom - top) * surface_fraction(v, range.low, range.high);
            run.push_back({x, y});
        }
        flush();
        if (legend) {
            const double y = top + 6.0 + 15.0 * double(k);
            scene.add(LineItem{{{right + 10.0, y}, {right + 26.0, y}}, color, 2.0});
            std::string name = bin_label(map.row_axis->values[std::size_t(r)]);
            if (!map.row_axis->units.empty()) name += " " + map.row_axis->units;
            scene.add(TextItem{{right + 30.0, y}, name, COLORS.silver, Anchor::west, LABEL_FONT});
        }
    }

    // Five level lines at quarters of the plot height, added after the curves and so lying over
    // them.
    for (int tick = 0; tick <= 4; ++tick) {
        const double y = top + (bottom - top) * tick / 4.0;
        scene.add(LineItem{{{left, y}, {right, y}}, COLORS.grid, 1.0});
    }
    scene.add(TextItem{
        {12.0, top}, range_text(range.high, range.any), COLORS.silver, Anchor::west, std::nullopt});
    scene.add(TextItem{{12.0, bottom},
                       range_text(range.low, range.any),
                       COLORS.silver,
                       Anchor::west,
                       std::nullopt});
    // Without a matching axis a general caption is enough; returning here also guarantees that
    // x_axis holds a value below.
    if (!x_bins) {
        scene.add(TextItem{{width / 2.0, height - 10.0},
                           "Celdas del mapa →",
                           COLORS.muted,
                           Anchor::center,
                           std::nullopt});
        return scene;
    }
    // Allows one label per 48 pixels: a plot 400 wide has room for 8, so 20 points are labelled at
    // every third. The minimum of 2 keeps label_step's divisor positive on a narrow view.
    const int step = label_step(points, std::max(2, static_cast<int>((right - left) / 48.0)));
    for (int c = 0; c < points; c += step) {
        const double x = left + (right - left) * c / column_step_divisor;
        scene.add(TextItem{{x, bottom + 12.0},
                           bin_label(x_axis->values[std::size_t(c)]),
                           COLORS.silver,
                           Anchor::center,
                           LABEL_FONT});
    }
    scene.add(TextItem{{(left + right) / 2.0, height - 10.0},
                       axis_title(*x_axis) + " →",
                       COLORS.muted,
                       Anchor::center,
                       LABEL_FONT});
    return scene;
}

// A mode other than "2d" gives the 3D surface, the only one that shows the marker. A null map
// gives an empty scene.
Scene surface_scene(const MapData* map, std::string_view mode, double width, double height,
                    const SurfaceMarker* marker) {
    if (!map) return {};
    return mode == "2d" ? surface_2d_scene(*map, width, height)
                        : surface_3d_scene(*map, width, height, marker);
}

SurfaceCanvas::SurfaceCanvas(QWidget* parent) : SceneView(parent, COLORS.panel) {}

void SurfaceCanvas::set_map(const MapData& map, std::string mode) {
    map_data_ = map;
    mode_ = std::move(mode);
    draw();
}

// draw_2d() and draw_3d() dereference the map without a check of their own, so they rely on the
// test here.
void SurfaceCanvas::draw() {
    if (!map_data_) {
        clear_scene();
        return;
    }
    set_scene(mode_ == "2d" ? draw_2d() : draw_3d());
}

Scene SurfaceCanvas::draw_3d() const {
    return surface_3d_scene(*map_data_, draw_width(), draw_height(), marker_ ? &*marker_ : nullptr);
}

// An equal marker returns early and spares a rebuild of the whole scene. In 2D mode the marker is
// stored but not shown until the mode changes.
void SurfaceCanvas::set_marker(std::optional<SurfaceMarker> marker) {
    if (marker == marker_) return;
    marker_ = std::move(marker);
    draw();
}

Scene SurfaceCanvas::draw_2d() const {
    return surface_2d_scene(*map_data_, draw_width(), draw_height());
}

// Scenes are laid out in pixels for the current view size, so a resize needs a new one.
void SurfaceCanvas::resizeEvent(QResizeEvent* event) {
    SceneView::resizeEvent(event);
    draw();
}

}  // namespace qz

/*
 * Draws curves that share one set of bins and lets the mouse drag their points up and down. Ranges
 * come from the plot and the plot box from the widget's size; together they map values to pixels,
 * and curve_value_at() maps a height back to a value. The free functions build the scene from
 * their arguments alone, while the widget holds the plot and the drag in progress. A drag changes
 * only the picture: on release the new value goes out through point_moved, and the stored plot
 * stays as it is until set_plot() brings another.
 */
#include "widgets/curve_graph.h"

#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "widgets/map_table_model.h"

namespace qz {

namespace {

// The ends of one axis from its given ends and its values (see curve_ranges).
std::pair<double, double> axis_range(const std::vector<double>& values,
                                     std::optional<double> given_low,
                                     std::optional<double> given_high) {
    // Given ends are a starting point that values can widen: 0..100 with a value of 120 becomes
    // 0..120. An end not given starts at the opposite infinity, so the first finite value replaces
    // it.
    double low = given_low.value_or(std::numeric_limits<double>::infinity());
    double high = given_high.value_or(-std::numeric_limits<double>::infinity());
    // Two given ends make a range even without values; one alone does not, and falls back to 0..1
    // below.
    bool any = given_low && given_high;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
        any = true;
    }
    if (!any || !std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
    // Keeps the width above zero, since to_x() and to_y() divide by it: values that are all 50
    // give 50..51.
    if (high <= low) high = low + 1;
    return {low, high};
}

double to_x(double value, const CurveRanges& r, const Box& box) {
    return box.x0 + (value - r.x_low) / (r.x_high - r.x_low) * (box.x1 - box.x0);
}

// Pixels grow downwards, so the low end sits at the bottom edge, y1, and higher values have a
// smaller y.
double to_y(double value, const CurveRanges& r, const Box& box) {
    return box.y1 - (value - r.y_low) / (r.y_high - r.y_low) * (box.y1 - box.y0);
}

// A text's width in CURVE_GRAPH_FONT, reckoned from its letters: enough room for digits and
// ordinary names, so texts placed by it do not run into each other.
double text_width(const std::string& text, double pixels_per_point) {
    std::size_t letters = 0;
    // Skips UTF-8 continuation bytes, so "ñ" counts as one letter although it takes two bytes.
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++letters;
    const double pixels =
        std::max(1.0, std::round(CURVE_GRAPH_FONT.points * std::max(1.0, pixels_per_point)));
    // Six tenths of the letter height per letter: four digits at 12 pixels are reckoned as 28.8
    // wide.
    return 0.6 * pixels * static_cast<double>(letters);
}

void add_grid_line(Scene& scene, Point from, Point to) {
    scene.add(LineItem{{from, to}, COLORS.grid, 1.0});
}

// The value scale: evenly spaced lines with their values beside the y axis.
void add_value_scale(Scene& scene, const CurvePlot& plot, const CurveRanges& r, const Box& box) {
    // At least one, because the loop divides by it. There is one line more than there are
    // divisions: 6 over 0..255 give 7 lines, at 0, 42.5, 85 and so on.
    const int divisions = std::clamp(plot.divisions, 1, 20);
    for (int i = 0; i <= divisions; ++i) {
        const double value = r.y_low + (r.y_high - r.y_low) * i / divisions;
        const double y = to_y(value, r, box);
        add_grid_line(scene, {box.x0, y}, {box.x1, y});
        scene.add(TextItem{{box.x0 - 6, y},
                           curve_scale_text(value),
                           COLORS.silver,
                           Anchor::east,
                           CURVE_GRAPH_FONT});
    }
}

// The bins: a line and its value under each, leaving out the values that would overlap.
void add_bins(Scene& scene, const CurvePlot& plot, const CurveRanges& r, const Box& box,
              double pixels_per_point) {
    // The right edge of the last label drawn, starting far to the left so that the first bin gets
    // its label.
    double last_right = -1e9;
    for (const double bin : plot.bins) {
        const double x = to_x(bin, r, box);
        add_grid_line(scene, {x, box.y0}, {x, box.y1});
        const std::string text = curve_scale_text(bin);
        const double width = text_width(text, pixels_per_point);
        // Only the label is left out; the grid line is already drawn. With labels 20 wide and one
        // centred at 100, the next must be centred beyond 124. This counts on bins in rising
        // order.
        if (x - width / 2 <= last_right + 4) continue;
        scene.add(
            TextItem{{x, box.y1 + 12}, text, COLORS.silver, Anchor::center, CURVE_GRAPH_FONT});
        last_right = x + width / 2;
    }
}

// `height` is the whole widget's, not the box's: the x label goes 10 above the bottom edge, below
// the bin values, which sit 12 under the box.
void add_frame_and_labels(Scene& scene, const CurvePlot& plot, const Box& box, double height) {
    scene.add(PolygonItem{{{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}},
                          std::nullopt,
                          COLORS.muted,
                          1.0});
    if (!plot.x_label.empty())
        scene.add(TextItem{{(box.x0 + box.x1) / 2, height - 10},
                           plot.x_label,
                           COLORS.silver,
                           Anchor::center,
                           CURVE_GRAPH_FONT});
    if (!plot.y_label.empty())
        scene.add(TextItem{{4, 12}, plot.y_label, COLORS.silver, Anchor::west, CURVE_GRAPH_FONT});
}

// The lines, each in its color with its points, named at the top right: the last line first,
// so the first lies on top and leads the legend.
void add_lines(Scene& scene, const CurvePlot& plot, const CurveRanges& r, const Box& box,
               double pixels_per_point, const CurveDrag* drag) {
    double legend_x = box.x1;
    // The test comes before the decrement takes effect in the body, so the unsigned index runs
    // from size - 1 down to 0 and an empty list is skipped.
    for (std::size_t line = plot.lines.size(); line-- > 0;) {
        const Color color = curve_line_color(line);
        const std::vector<Point> points = curve_points(plot, line, r, box, drag);
        // A single point has no line to draw but still gets its dot below.
        if (points.size() > 1) scene.add(LineItem{points, color, 2.0});
        for (const Point& p : points)
            scene.add(OvalItem{{p.x - 4, p.y - 4, p.x + 4, p.y + 4}, color, COLORS.panel, 1.0});
        const std::string& name = plot.lines[line].name;
        // The legend grows leftwards from the box's right edge. Of the extra 22 pixels, 14 hold
        // the color square and its gap before the name, and 8 part the name from its right-hand
        // neighbour.
        legend_x -= text_width(name, pixels_per_point) + 22;
        scene.add(
            PolygonItem{{{legend_x, 8}, {legend_x + 10, 8}, {legend_x + 10, 18}, {legend_x, 18}},
                        color,
                        COLORS.panel,
                        1.0});
        scene.add(
            TextItem{{legend_x + 14, 13}, name, COLORS.silver, Anchor::west, CURVE_GRAPH_FONT});
    }
}

bool has_points(const CurvePlot& plot) {
    if (plot.bins.empty()) return false;
    return std::any_of(plot.lines.begin(), plot.lines.end(),
                       [](const CurveLine& line) { return !line.values.empty(); });
}

}  // namespace

// All lines share one y range, so their heights can be compared; the x range comes from the bins.
CurveRanges curve_ranges(const CurvePlot& plot) {
    CurveRanges r;
    std::tie(r.x_low, r.x_high) = axis_range(plot.bins, plot.x_low, plot.x_high);
    std::vector<double> all;
    for (const CurveLine& line : plot.lines)
        all.insert(all.end(), line.values.begin(), line.values.end());
    std::tie(r.y_low, r.y_high) = axis_range(all, plot.y_low, plot.y_high);
    return r;
}

// The margins hold the scale values on the left, the legend on top and the bin values with the x
// label below. A 400 × 300 widget gives a box from 58, 28 to 386, 260.
Box curve_plot_box(double width, double height) {
    return Box{58, 28, std::max(1.0, width) - 14, std::max(1.0, height) - 40};
}

// Five colors, then round again: the sixth line has the first one's.
Color curve_line_color(std::size_t line) {
    const Color colors[] = {COLORS.blue, COLORS.amber, COLORS.green, COLORS.red, COLORS.silver};
    return colors[line % std::size(colors)];
}

std::vector<Point> curve_points(const CurvePlot& plot, std::size_t line, const CurveRanges& ranges,
                                const Box& box, const CurveDrag* drag) {
    std::vector<Point> points;
    if (line >= plot.lines.size()) return points;
    const std::vector<double>& values = plot.lines[line].values;
    // Bins and values pair up by index; whichever list is longer has its surplus left out.
    const std::size_t count = std::min(plot.bins.size(), values.size());
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double y = to_y(values[i], ranges, box);
        // The dragged point takes the pointer's height but keeps its bin's x. The min and max are
        // there because a very low widget turns the box over (height 50 gives y1 = 10 above y0 =
        // 28), and std::clamp needs its bounds in order.
        if (drag && drag->line == line && drag->index == i)
            y = std::clamp(drag->y, std::min(box.y0, box.y1), std::max(box.y0, box.y1));
        points.push_back({to_x(plot.bins[i], ranges, box), y});
    }
    return points;
}

// The inverse of to_y(), held to the ends of the range: in a box from 28 to 260 with a range of
// 0..100, y = 144 gives 50, and a pointer above the box gives 100.
double curve_value_at(double y, const CurveRanges& ranges, const Box& box) {
    const double height = box.y1 - box.y0;
    const double fraction = height > 0 ? std::clamp((box.y1 - y) / height, 0.0, 1.0) : 0.0;
    return ranges.y_low + fraction * (ranges.y_high - ranges.y_low);
}

std::optional<std::pair<std::size_t, std::size_t>> curve_point_near(const CurvePlot& plot,
                                                                    const CurveRanges& ranges,
                                                                    const Box& box, Point at) {
    std::optional<std::pair<std::size_t, std::size_t>> nearest;
    double distance = CURVE_GRAB_DISTANCE;
    for (std::size_t line = 0; line < plot.lines.size(); ++line) {
        const std::vector<Point> points = curve_points(plot, line, ranges, box);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double d = std::hypot(points[i].x - at.x, points[i].y - at.y);
            // Strictly nearer, so of points at the same distance the earlier line's wins, which is
            // also the one drawn on top. A point whose value is not-a-number fails the comparison
            // and cannot be picked.
            if (d < distance) {
                distance = d;
                nearest = std::pair{line, i};
            }
        }
    }
    return nearest;
}

std::string curve_scale_text(double value) {
    // At a hundredth at most, so 255 / 6 divisions does not print 42.500000001; whole values
    // without a point, as the Tabla view's bins.
    return axis_bin_text(std::round(value * 100) / 100);
}

Scene curve_graph_scene(const CurvePlot& plot, double width, double height, double pixels_per_point,
                        const CurveDrag* drag) {
    Scene scene;
    if (!has_points(plot)) return scene;
    const Box box = curve_plot_box(width, height);
    // During a drag the ranges frozen at its start are used, not ones worked out again from the
    // plot.
    const CurveRanges ranges = drag ? drag->ranges : curve_ranges(plot);
    // Later items cover earlier ones, so the grid goes in first and the curves last.
    add_value_scale(scene, plot, ranges, box);
    add_bins(scene, plot, ranges, box, pixels_per_point);
    add_frame_and_labels(scene, plot, box, std::max(1.0, height));
    add_lines(scene, plot, ranges, box, pixels_per_point, drag);
    return scene;
}

CurveGraph::CurveGraph(QWidget* parent) : SceneView(parent, COLORS.panel) {}

// A drag in progress carries on over the new plot, still at the ranges it began with.
void CurveGraph::set_plot(CurvePlot plot) {
    plot_ = std::move(plot);
    draw();
}

// Rebuilds the whole scene from plot_, drag_ and the present size, so it has to run after a change
// to any of them.
void CurveGraph::draw() {
    set_scene(curve_graph_scene(plot_, draw_width(), draw_height(), pixels_per_point(this),
                                drag_ ? &*drag_ : nullptr));
}

void CurveGraph::resizeEvent(QResizeEvent* event) {
    SceneView::resizeEvent(event);
    draw();
}

// Takes hold of the nearest point within reach; a press elsewhere starts nothing. The picture
// changes with the first move.
void CurveGraph::mousePressEvent(QMouseEvent* event) {
    const CurveRanges ranges = drag_ ? drag_->ranges : curve_ranges(plot_);
    const Point at{event->position().x(), event->position().y()};
    const auto near =
        curve_point_near(plot_, ranges, curve_plot_box(draw_width(), draw_height()), at);
    // The scale stays as it was while a point moves, so the point follows the pointer.
    if (near) drag_ = CurveDrag{near->first, near->second, at.y, ranges};
}

void CurveGraph::mouseMoveEvent(QMouseEvent* event) {
    if (!drag_) return;
    drag_->y = event->position().y();
    draw();
}

void CurveGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (!drag_) return;
    // The drag is copied and ended before drawing and signalling, so the redraw shows the stored
    // plot at its own ranges and a receiver that calls set_plot() finds no drag active. The value
    // is still read with the drag's ranges, the scale the user saw while moving the point.
    const CurveDrag drag = *drag_;
    drag_.reset();
    const double value = curve_value_at(event->position().y(), drag.ranges,
                                        curve_plot_box(draw_width(), draw_height()));
    draw();
    emit point_moved(drag.line, drag.index, value);
}

}  // namespace qz

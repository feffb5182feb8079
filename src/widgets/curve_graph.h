#pragma once
// A curve of a tune as a graph: one line per set of values over the curve's x bins, on the axis
// ranges given (widened to hold every point), with the bins written under the x axis, the value
// scale beside the y axis and each line named at the top right. The picture is a pure function of
// the curve and the size; the widget draws it and lets a point be dragged up or down, reporting
// the value where it was released.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "widgets/palette.h"
#include "widgets/scene.h"

class QMouseEvent;
class QResizeEvent;

namespace qz {

// One line of a curve: its name in the legend and its value at each bin.
struct CurveLine {
    std::string name;  // UTF-8
    std::vector<double> values;
    bool operator==(const CurveLine&) const = default;
};

// What the graph shows. A line draws a point for each bin it has a value for.
struct CurvePlot {
    std::vector<double> bins;
    std::vector<CurveLine> lines;  // each in its color (curve_line_color); the first on top
    // The axis ranges the curve is meant for, when known; the ranges drawn also hold every point.
    std::optional<double> x_low, x_high, y_low, y_high;
    int divisions = 5;  // of the value scale; held to 1..20
    std::string x_label;
    std::string y_label;
    bool operator==(const CurvePlot&) const = default;
};

// The ranges of both axes as drawn; each rises.
struct CurveRanges {
    double x_low = 0, x_high = 1, y_low = 0, y_high = 1;
    bool operator==(const CurveRanges&) const = default;
};

// A point being dragged: drawn at height `y` (held inside the plot) over the ranges the graph had
// when the drag began, so the point follows the pointer.
struct CurveDrag {
    std::size_t line = 0;
    std::size_t index = 0;
    double y = 0;
    CurveRanges ranges;
};

// The texts of the graph.
inline constexpr Font CURVE_GRAPH_FONT{"Arial", 8, false};
// A press this close to a point, in pixels, takes it.
inline constexpr double CURVE_GRAB_DISTANCE = 8.0;

// Each axis from its given ends and the finite values on it: the lowest and highest of both. An
// axis with neither both ends given nor a finite value spans 0 to 1; one that does not rise
// spans one unit up from its low end.
CurveRanges curve_ranges(const CurvePlot& plot);

// Where the lines are drawn inside a width × height picture, as (left, top, right, bottom).
Box curve_plot_box(double width, double height);

// The color of line `line`: blue, amber, green, red, silver, then again.
Color curve_line_color(std::size_t line);

// The points of line `line`, one per bin it has a value for; a dragged point stands at the
// drag's height.
std::vector<Point> curve_points(const CurvePlot& plot, std::size_t line, const CurveRanges& ranges,
                                const Box& box, const CurveDrag* drag = nullptr);

// The value at height `y` of the plot, held to the value range.
double curve_value_at(double y, const CurveRanges& ranges, const Box& box);

// The (line, index) of the point nearest to `at`, when one is nearer than CURVE_GRAB_DISTANCE.
std::optional<std::pair<std::size_t, std::size_t>> curve_point_near(const CurvePlot& plot,
                                                                    const CurveRanges& ranges,
                                                                    const Box& box, Point at);

// A scale value as written under and beside the axes: to a hundredth at most, whole values
// without a point.
std::string curve_scale_text(double value);

// The whole picture at width × height (each taken as at least 1), in drawing order: the value
// scale (a grid line and its value at each division), the bins (a grid line each, and its value
// under the axis unless it would overlap the one before), the plot's frame, the axis labels, then
// the lines from the last to the first, each followed by its points and its legend entry. A curve
// with no point to draw (no bins, or no line with a value) draws nothing. With a drag, the ranges
// are the drag's.
Scene curve_graph_scene(const CurvePlot& plot, double width, double height,
                        double pixels_per_point = 1.0, const CurveDrag* drag = nullptr);

class CurveGraph : public SceneView {
    Q_OBJECT
public:
    explicit CurveGraph(QWidget* parent = nullptr);

    // Shows `plot` and draws; a drag under way keeps its ranges.
    void set_plot(CurvePlot plot);
    const CurvePlot& plot() const { return plot_; }
    const std::optional<CurveDrag>& drag() const { return drag_; }

    // Replaces the picture with the one for the current plot and size.
    void draw();

signals:
    // A point dragged and released: its line, its index and the value at the height left.
    void point_moved(std::size_t line, std::size_t index, double value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CurvePlot plot_;
    std::optional<CurveDrag> drag_;
};

}  // namespace qz

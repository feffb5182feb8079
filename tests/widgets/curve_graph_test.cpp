#include "widgets/curve_graph.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>
#include <tuple>
#include <vector>

#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::items_of;

constexpr double W = 400;
constexpr double H = 300;
const Box PLOT{58, 28, W - 14, H - 40};  // 328 wide, 232 high

// Warm-up enrichment over coolant: bins 0..100 on a 0..100 axis, values on a 0..40 scale.
CurvePlot warmup() {
    CurvePlot plot;
    plot.bins = {0, 50, 100};
    plot.lines = {{"Warm-up", {10, 20, 30}}};
    plot.x_low = 0;
    plot.x_high = 100;
    plot.y_low = 0;
    plot.y_high = 40;
    plot.x_label = "Coolant";
    plot.y_label = "%";
    return plot;
}

std::vector<Point> centres_of(const Scene& scene) {
    std::vector<Point> centres;
    for (const OvalItem& oval : items_of<OvalItem>(scene))
        centres.push_back({(oval.box.x0 + oval.box.x1) / 2, (oval.box.y0 + oval.box.y1) / 2});
    return centres;
}

std::vector<TextItem> texts_with(const Scene& scene, Anchor anchor) {
    std::vector<TextItem> texts;
    for (const TextItem& text : items_of<TextItem>(scene))
        if (text.anchor == anchor) texts.push_back(text);
    return texts;
}

bool all_coordinates_finite(const Scene& scene) {
    const auto finite = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    for (const LineItem& line : items_of<LineItem>(scene))
        for (const Point p : line.points)
            if (!finite(p)) return false;
    for (const PolygonItem& polygon : items_of<PolygonItem>(scene))
        for (const Point p : polygon.points)
            if (!finite(p)) return false;
    for (const OvalItem& oval : items_of<OvalItem>(scene))
        if (!finite({oval.box.x0, oval.box.y0}) || !finite({oval.box.x1, oval.box.y1}))
            return false;
    for (const TextItem& text : items_of<TextItem>(scene))
        if (!finite(text.at)) return false;
    return true;
}

void expect_near(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// Each point stands at its bin across and its value up, on the axes' ranges, and the line runs
// through them; the value scale and the bins are written where their grid lines are.
TEST(CurveGraphScene, PointsLandWhereTheAxesSay) {
    const Scene scene = curve_graph_scene(warmup(), W, H);
    const std::vector<Point> expected = {{58, 260 - 232 * 10.0 / 40},
                                         {58 + 328 / 2.0, 260 - 232 * 20.0 / 40},
                                         {386, 260 - 232 * 30.0 / 40}};
    const std::vector<Point> centres = centres_of(scene);
    ASSERT_EQ(centres.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) expect_near(centres[i], expected[i]);
    bool line_found = false;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color == COLORS.blue && line.width == 2.0) {
            line_found = true;
            ASSERT_EQ(line.points.size(), 3u);
            for (std::size_t i = 0; i < 3; ++i) expect_near(line.points[i], expected[i]);
        }
    EXPECT_TRUE(line_found);

    // Five divisions of 0..40, right-aligned beside the y axis at their heights.
    const std::vector<TextItem> scale = texts_with(scene, Anchor::east);
    ASSERT_EQ(scale.size(), 6u);
    const char* values[] = {"0", "8", "16", "24", "32", "40"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(scale[i].text, values[i]);
        expect_near(scale[i].at, {PLOT.x0 - 6, PLOT.y1 - 232 * double(i) / 5});
    }
    // The bins under the x axis, then the x axis' label under them.
    std::vector<std::string> under;
    for (const TextItem& text : texts_with(scene, Anchor::center)) under.push_back(text.text);
    EXPECT_EQ(under, (std::vector<std::string>{"0", "50", "100", "Coolant"}));
    expect_near(texts_with(scene, Anchor::center)[1].at, {58 + 164, PLOT.y1 + 12});
}

// The axes hold every point: a value above the given range widens it, and an axis without a
// given range spans its values.
TEST(CurveGraphScene, RangesHoldEveryPoint) {
    CurvePlot plot = warmup();
    plot.lines[0].values = {10, 20, 55};
    EXPECT_EQ(curve_ranges(plot), (CurveRanges{0, 100, 0, 55}));
    plot.x_low.reset();
    plot.y_low.reset();
    plot.y_high.reset();
    EXPECT_EQ(curve_ranges(plot), (CurveRanges{0, 100, 10, 55}));
    // One end given and no value: nothing to go by.
    plot.lines[0].values = {NAN, NAN, NAN};
    plot.y_low = 5;
    EXPECT_EQ(curve_ranges(plot).y_low, 0);
    EXPECT_EQ(curve_ranges(plot).y_high, 1);
    // The point highest on the scale stands on the plot's top edge.
    plot = warmup();
    plot.lines[0].values = {10, 20, 55};
    const std::vector<Point> points = curve_points(plot, 0, curve_ranges(plot), PLOT);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[2].y, PLOT.y0);
}

TEST(CurveGraphScene, AnEmptyCurveDrawsNothing) {
    CurvePlot no_bins = warmup();
    no_bins.bins.clear();
    CurvePlot no_lines = warmup();
    no_lines.lines.clear();
    CurvePlot no_values = warmup();
    no_values.lines[0].values.clear();
    for (const CurvePlot* plot : {&no_bins, &no_lines, &no_values}) {
        EXPECT_TRUE(curve_graph_scene(*plot, W, H).empty());
        EXPECT_FALSE(curve_point_near(*plot, curve_ranges(*plot), PLOT, {58, 200}));
    }
    EXPECT_TRUE(curve_graph_scene(CurvePlot{}, W, H).empty());
}

// All bins at one place and all values equal, without given ranges: each axis spans one unit
// from there, and every point is drawn somewhere on the plot.
TEST(CurveGraphScene, AFlatCurveDoesNotDivideByZero) {
    CurvePlot plot;
    plot.bins = {5, 5, 5};
    plot.lines = {{"Flat", {7, 7, 7}}};
    EXPECT_EQ(curve_ranges(plot), (CurveRanges{5, 6, 7, 8}));
    const Scene scene = curve_graph_scene(plot, W, H);
    EXPECT_TRUE(all_coordinates_finite(scene));
    for (const Point centre : centres_of(scene)) expect_near(centre, {PLOT.x0, PLOT.y1});
    // The same with given ranges that do not rise, and on a surface smaller than its margins.
    plot.x_low = plot.x_high = 5;
    plot.y_low = plot.y_high = 7;
    EXPECT_TRUE(all_coordinates_finite(curve_graph_scene(plot, W, H)));
    EXPECT_TRUE(all_coordinates_finite(curve_graph_scene(plot, 10, 10)));
    EXPECT_TRUE(std::isfinite(curve_value_at(50, curve_ranges(plot), curve_plot_box(10, 10))));
}

// Bins too close to write them all: a value is left out rather than drawn over its neighbour.
TEST(CurveGraphScene, BinValuesThatWouldOverlapAreLeftOut) {
    CurvePlot plot = warmup();
    plot.bins.clear();
    for (int i = 0; i <= 40; ++i) plot.bins.push_back(1000 + i);
    plot.lines[0].values.assign(plot.bins.size(), 20);
    plot.x_low = plot.x_high = std::nullopt;
    plot.x_label.clear();
    const Scene scene = curve_graph_scene(plot, W, H);
    std::size_t grid_lines = 0;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color == COLORS.grid && line.points[0].x == line.points[1].x) ++grid_lines;
    EXPECT_EQ(grid_lines, plot.bins.size());
    const std::vector<TextItem> bins = texts_with(scene, Anchor::center);
    ASSERT_GT(bins.size(), 2u);
    EXPECT_LT(bins.size(), plot.bins.size());
    EXPECT_EQ(bins.front().text, "1000");
    for (std::size_t i = 1; i < bins.size(); ++i) EXPECT_GT(bins[i].at.x - bins[i - 1].at.x, 20);
}

// Several lines, each in its color: the first drawn last, so it lies on top, and named first in
// the legend at the top right.
TEST(CurveGraphScene, EachLineInItsColorWithItsLegend) {
    CurvePlot plot = warmup();
    plot.lines.push_back({"Cranking", {30, 25, 5}});
    const Scene scene = curve_graph_scene(plot, W, H);
    const std::vector<OvalItem> points = items_of<OvalItem>(scene);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points.front().fill, curve_line_color(1));
    EXPECT_EQ(points.back().fill, curve_line_color(0));
    EXPECT_EQ(curve_line_color(0), COLORS.blue);
    EXPECT_EQ(curve_line_color(1), COLORS.amber);
    EXPECT_EQ(curve_line_color(5), COLORS.blue);
    std::vector<TextItem> legend;
    for (const TextItem& text : texts_with(scene, Anchor::west))
        if (text.text != "%") legend.push_back(text);
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_EQ(legend[0].text, "Cranking");  // the rightmost, placed first
    EXPECT_EQ(legend[1].text, "Warm-up");
    EXPECT_LT(legend[1].at.x, legend[0].at.x);
    EXPECT_LT(legend[0].at.x, PLOT.x1);
}

// A point dragged is drawn at the pointer over the ranges of when the drag began; the value where
// it is released is reported, held to the scale.
TEST(CurveGraph, DraggingAPointReportsItsNewValue) {
    CurveGraph graph;
    graph.resize(int(W), int(H));
    graph.set_plot(warmup());
    std::vector<std::tuple<std::size_t, std::size_t, double>> moved;
    QObject::connect(&graph, &CurveGraph::point_moved,
                     [&](std::size_t line, std::size_t index, double value) {
                         moved.emplace_back(line, index, value);
                     });
    const auto send = [&](QEvent::Type type, QPointF at) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, graph.mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&graph, &event);
    };
    // Far from every point: nothing moves.
    send(QEvent::MouseButtonPress, {300, 250});
    send(QEvent::MouseButtonRelease, {300, 100});
    EXPECT_TRUE(moved.empty());

    send(QEvent::MouseButtonPress, {224, 146});  // beside the middle point (222, 144)
    ASSERT_TRUE(graph.drag());
    send(QEvent::MouseMove, {224, 86});
    // The values change under the drag: the scale does not.
    CurvePlot higher = warmup();
    higher.lines[0].values[2] = 80;
    graph.set_plot(higher);
    EXPECT_EQ(graph.drag()->ranges, curve_ranges(warmup()));
    expect_near(centres_of(graph.scene())[1], {222, 86});
    send(QEvent::MouseButtonRelease, {224, 86});
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(std::get<0>(moved[0]), 0u);
    EXPECT_EQ(std::get<1>(moved[0]), 1u);
    EXPECT_NEAR(std::get<2>(moved[0]), 40.0 * (260 - 86) / 232, 1e-9);
    EXPECT_FALSE(graph.drag());

    // Released above the plot: the top of the scale, which is now the new values'.
    const Point top = curve_points(higher, 0, curve_ranges(higher), PLOT)[0];
    send(QEvent::MouseButtonPress, {top.x, top.y});
    send(QEvent::MouseMove, {top.x, 0});
    expect_near(centres_of(graph.scene())[0], {top.x, PLOT.y0});
    send(QEvent::MouseButtonRelease, {top.x, 0});
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(std::get<1>(moved[1]), 0u);
    EXPECT_DOUBLE_EQ(std::get<2>(moved[1]), 80);
}

}  // namespace
}  // namespace qz

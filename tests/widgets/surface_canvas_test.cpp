/*
 * Checks the two drawings of a map, a 3D surface with one triangle per cell and a 2D set of
 * curves, against coordinates worked out by hand. Scenes come from surface_scene, which takes map,
 * mode text and view size, and helpers sort the resulting items by type and colour. Further tests
 * cover axis labels, flat and one-column maps, and cells that hold no finite number. SurfaceCanvas
 * is then compared with the same scene functions as its map, marker, mode and size change, and a
 * few rendered pixels close the set.
 */
#include "widgets/surface_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::items_of;

constexpr double TOL = 0.006;  // the worked figures are given to two decimals
constexpr double INF = std::numeric_limits<double>::infinity();

void expect_point(Point actual, Point expected, double tol = TOL) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
}

// Blue marks the curves, as grid lines use the grid colour and the marker's trail is silver.
std::vector<LineItem> curves_of(const Scene& scene) {
    std::vector<LineItem> curves;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color == COLORS.blue) curves.push_back(line);
    return curves;
}

// Texts keep scene order, which lets tests read the MIN/MAX line of an unlabelled 3D scene as the
// last entry.
std::vector<std::string> texts_of(const Scene& scene) {
    std::vector<std::string> texts;
    for (const TextItem& text : items_of<TextItem>(scene)) texts.push_back(text.text);
    return texts;
}

// Looks at the vertices of polygons and lines, the items whose coordinates are built from cell
// values.
bool all_coordinates_finite(const Scene& scene) {
    for (const auto& p : items_of<PolygonItem>(scene))
        for (Point v : p.points)
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    for (const auto& l : items_of<LineItem>(scene))
        for (Point v : l.points)
            if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
    return true;
}

TEST(SurfaceColor, RampFromLowToHigh) {
    struct Case {
        double value;
        const char* color;
    };
    // The colour blends linearly and drops fractions: for 1 of 0–4, red is 30 + 220 / 4 = 85
    // (0x55) and green is 170 − 125 / 4 = 138.75, cut to 138 (0x8a). Finite values outside the
    // range take the end colours, whereas infinity is not clamped and gets the muted colour like
    // NaN.
    const Case cases[] = {
        {0, "#1eaa55"},  {1, "#558a55"}, {2, "#8c6b55"},   {4, "#fa2d55"},
        {-3, "#1eaa55"}, {9, "#fa2d55"}, {NAN, "#71808a"}, {INF, "#71808a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SurfaceCanvas::cell_color_name(c.value, 0, 4), c.color) << c.value;
    // With low equal to high there is no span to divide by, and the low colour is used.
    EXPECT_EQ(SurfaceCanvas::cell_color_name(40, 40, 40), "#1eaa55");
}

TEST(Surface3D, WorkedExampleAt640x480) {
    const MapData map;  // the 16 × 16 start-up map
    const Scene scene = surface_scene(&map, "3d", 640, 480);
    ASSERT_EQ(scene.size(), 257u);

    // Rows are laid down from the highest to row 0, so a cell's index is (15 − row) · 16 + column.
    // Here x is 320 + (column − row) · 640 / 28.8, giving −13.33. The ground height 345.6 + 15 ·
    // 4.77 = 417.19 is raised by this cell's share of 201.6, the greatest lift, to 300.48.
    const auto& first = std::get<PolygonItem>(scene.items[0]);  // row 15, column 0
    ASSERT_EQ(first.points.size(), 3u);
    expect_point(first.points[0], {-13.33, 300.48});
    expect_point(first.points[1], {8.89, 305.25});
    expect_point(first.points[2], {-13.33, 310.02});
    EXPECT_EQ(first.fill->name(), "#9d6155");
    EXPECT_EQ(first.outline, COLORS.grid);

    const auto& last = std::get<PolygonItem>(scene.items[255]);  // row 0, column 15
    expect_point(last.points[0], {653.33, 332.31});
    expect_point(last.points[1], {675.56, 337.08});
    expect_point(last.points[2], {653.33, 341.85});
    EXPECT_EQ(last.fill->name(), "#7a7555");

    // The highest cell gets the full lift: 345.6 + 30 · 4.77 − 201.6 = 287.18.
    const auto& highest = std::get<PolygonItem>(scene.items[15]);  // row 15, column 15
    expect_point(highest.points[0], {320, 287.18});
    EXPECT_EQ(highest.fill->name(), "#fa2d55");

    const auto& range = std::get<TextItem>(scene.items[256]);
    EXPECT_EQ(range.text, "MIN 35.0   MAX 92.0");
    EXPECT_EQ(range.at, (Point{18, 18}));
    EXPECT_EQ(range.anchor, Anchor::north_west);
    EXPECT_EQ(range.color, COLORS.silver);
    EXPECT_FALSE(range.font);
}

// The operating point sits on the surface: over a whole cell at the middle of its triangle,
// between cells at their blended height.
TEST(Surface3D, OperatingPointMarkerAndTrail) {
    const MapData map;
    SurfaceMarker marker{{15, 15}, {{13, 14}, {14, 14.5}, {15, 15}}};
    const Scene scene = surface_scene(&map, "3d", 640, 480, &marker);
    // The marker adds two items, trail and dot, between the 256 cells and the range text, which
    // therefore moves to index 258.
    ASSERT_EQ(scene.size(), 259u);
    const auto& cell = std::get<PolygonItem>(scene.items[15]);  // row 15, column 15
    const Point centroid{(cell.points[0].x + cell.points[1].x + cell.points[2].x) / 3,
                         (cell.points[0].y + cell.points[1].y + cell.points[2].y) / 3};
    const auto& trail = std::get<LineItem>(scene.items[256]);
    EXPECT_EQ(trail.points.size(), 3u);
    EXPECT_EQ(trail.color, COLORS.silver);
    const auto& dot = std::get<OvalItem>(scene.items[257]);
    // The dot's position is the middle of its box. It must meet the triangle's centroid, not its
    // first corner, and the trail has to end at the same place.
    expect_point({(dot.box.x0 + dot.box.x1) / 2, (dot.box.y0 + dot.box.y1) / 2}, centroid, 1e-9);
    expect_point(trail.points.back(), centroid, 1e-9);
    EXPECT_EQ(std::get<TextItem>(scene.items[258]).text, "MIN 35.0   MAX 92.0");

    // Halfway between two rows: halfway between their heights.
    const double y14 = surface_3d_point(map, 640, 480, 14, 15).y;
    const double y15 = surface_3d_point(map, 640, 480, 15, 15).y;
    // A map of equal values has no lift, so its point gives the ground height at that position.
    // Subtracting the real map's point leaves the lift alone, and at row 14.5 this must be the
    // mean of the lifts at rows 14 and 15. The flat map needs the same 16 × 16 size because the
    // row count affects the scale.
    const double flat =
        surface_3d_point(MapData("f", 16, 16, std::vector(16, std::vector(16, 1.0))), 640, 480,
                         14.5, 15)
            .y;
    const double lift_14 =
        surface_3d_point(MapData("f", 16, 16, std::vector(16, std::vector(16, 1.0))), 640, 480, 14,
                         15)
            .y -
        y14;
    const double lift_15 =
        surface_3d_point(MapData("f", 16, 16, std::vector(16, std::vector(16, 1.0))), 640, 480, 15,
                         15)
            .y -
        y15;
    EXPECT_NEAR(flat - surface_3d_point(map, 640, 480, 14.5, 15).y, (lift_14 + lift_15) / 2, 1e-9);

    // Curves carry no marker; the canvas redraws when it changes.
    EXPECT_EQ(surface_scene(&map, "2d", 640, 480, &marker), surface_scene(&map, "2d", 640, 480));
    SurfaceCanvas canvas;
    canvas.resize(640, 480);
    canvas.set_map(map);
    const std::size_t without = canvas.scene().size();
    canvas.set_marker(marker);
    // The two extra items are trail and dot; clearing the marker must take both away again.
    EXPECT_EQ(canvas.scene().size(), without + 2);
    canvas.set_marker(std::nullopt);
    EXPECT_EQ(canvas.scene().size(), without);
}

TEST(Surface2D, WorkedExampleAt640x480) {
    const MapData map;
    const Scene scene = surface_scene(&map, "2d", 640, 480);
    const auto curves = curves_of(scene);
    ASSERT_EQ(curves.size(), 16u);
    for (const LineItem& curve : curves) {
        EXPECT_TRUE(curve.smooth);
        EXPECT_EQ(curve.width, 2);
        ASSERT_EQ(curve.points.size(), 16u);
        // The plot runs from x = 55 to 620, so 16 columns are 565 / 15 = 37.6667 apart.
        for (int c = 0; c < 16; ++c) EXPECT_NEAR(curve.points[c].x, 55 + 37.6667 * c, 0.001);
    }
    // Values map onto y from 445 for the lowest to 22 for the highest, so larger values have
    // smaller y.
    EXPECT_DOUBLE_EQ(curves[0].points[0].y, 445);   // 35.0, the lowest
    EXPECT_DOUBLE_EQ(curves[15].points[15].y, 22);  // 92.0, the highest

    // Grid after the curves, then the texts.
    const std::vector<double> grid_y = {22, 127.75, 233.5, 339.25, 445};
    for (std::size_t i = 0; i < grid_y.size(); ++i) {
        // The five grid lines divide the height of 423 into steps of 105.75. They follow the 16
        // curves in the scene, which puts the three texts at indices 21 to 23.
        const auto& line = std::get<LineItem>(scene.items[16 + i]);
        EXPECT_EQ(line.points, (std::vector<Point>{{55, grid_y[i]}, {620, grid_y[i]}}));
        EXPECT_EQ(line.color, COLORS.grid);
        EXPECT_EQ(line.width, 1);
    }
    const TextItem expected_texts[] = {
        {{12, 22}, "92.0", COLORS.silver, Anchor::west, std::nullopt},
        {{12, 445}, "35.0", COLORS.silver, Anchor::west, std::nullopt},
        {{320, 470}, "Celdas del mapa →", COLORS.muted, Anchor::center, std::nullopt},
    };
    ASSERT_EQ(scene.size(), 24u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<TextItem>(scene.items[21 + i]), expected_texts[i]);
}

TEST(SurfaceScene, FlatMapSitsAtTheBottom) {
    const MapData flat("Flat", 3, 4, std::vector<std::vector<double>>(3, std::vector(4, 40.0)));
    const Scene surface = surface_scene(&flat, "3d", 640, 480);
    // Both divisors have a floor of 20. With 16 rows the vertical one is 16 · 2.2 = 35.2, as in
    // the worked example; small maps stay at 20, so their cells do not grow without limit.
    const double sy = 480 / 20.0;  // 3 rows × 2.2 is below 20
    const double sx = 640 / 20.0;
    for (int r = 2, i = 0; r >= 0; --r) {
        for (int c = 0; c < 4; ++c, ++i) {
            const auto& cell = std::get<PolygonItem>(surface.items[std::size_t(i)]);
            EXPECT_EQ(cell.fill->name(), "#1eaa55");
            // The ground line starts at 345.6, which is 0.72 of the height of 480. No lift is
            // subtracted, since a map without a span sits on the ground.
            expect_point(cell.points[0], {320 + (c - r) * sx, 345.6 + (c + r) * sy * 0.35}, 1e-9);
        }
    }
    EXPECT_EQ(texts_of(surface).back(), "MIN 40.0   MAX 40.0");

    const Scene curves = surface_scene(&flat, "2d", 640, 480);
    // The same rule in 2D: without a span, the curves lie on the bottom line at 445 instead of
    // dividing by zero.
    for (const LineItem& curve : curves_of(curves))
        for (Point p : curve.points) EXPECT_EQ(p.y, 445);
    EXPECT_EQ(texts_of(curves), (std::vector<std::string>{"40.0", "40.0", "Celdas del mapa →"}));
}

// A one-column map is a curve kept as a column (warm-up enrichment): drawn along its rows.
TEST(SurfaceScene, OneColumnMap) {
    const MapData column("Col", 4, 1, {{1.0}, {2.0}, {3.0}, {4.0}});
    const Scene curves = surface_scene(&column, "2d", 640, 480);
    const std::vector<LineItem> drawn = curves_of(curves);
    ASSERT_EQ(drawn.size(), 1u);
    const LineItem& curve = drawn[0];
    // The four rows become four points across the full width. Read along its columns, the map
    // would give four curves of one point each and no line to draw.
    ASSERT_EQ(curve.points.size(), 4u);
    expect_point(curve.points.front(), {55, 445});
    expect_point(curve.points.back(), {620, 22});
    EXPECT_EQ(items_of<LineItem>(curves).size(), 6u);  // the curve and the grid
    EXPECT_EQ(items_of<TextItem>(curves).size(), 3u);

    const Scene surface = surface_scene(&column, "3d", 640, 480);
    EXPECT_EQ(items_of<PolygonItem>(surface).size(), 4u);
}

// Gives columns bins of 500, 1000 and so on, and rows bins of 20, 30 and so on. With 16 of each
// the last bins are 8000 rpm and 170 kPa, which the legend check relies on.
MapData table_with_axes(int rows, int cols) {
    MapData map("VE", rows, cols);
    std::vector<double> rpm, kpa;
    for (int c = 0; c < cols; ++c) rpm.push_back(500.0 + 500.0 * c);
    for (int r = 0; r < rows; ++r) kpa.push_back(20.0 + 10.0 * r);
    map.col_axis = MapAxis{"RPM", "rpm", rpm};
    map.row_axis = MapAxis{"MAP", "kPa", kpa};
    return map;
}

// Matches whole texts, so looking for "20" is not satisfied by "20 kPa".
bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A map with axes names its bins: the 2D x axis by column bins with a legend of the rows drawn
// (at most eight), and the 3D view along both front edges, the whole surface inside the view.
TEST(SurfaceScene, MapsWithAxesAreLabelledAndFit) {
    const MapData map = table_with_axes(16, 16);
    const Scene curves = surface_scene(&map, "2d", 900, 500);
    const std::vector<std::string> texts = texts_of(curves);
    EXPECT_TRUE(contains(texts, "500")) << "first column bin";
    EXPECT_TRUE(contains(texts, "RPM (rpm) →"));
    EXPECT_FALSE(contains(texts, "Celdas del mapa →"));
    EXPECT_TRUE(contains(texts, "20 kPa"));
    EXPECT_TRUE(contains(texts, "170 kPa"));
    int legend = 0;
    // The comparison adds 1 for a text ending in the row unit, which counts the legend entries. Of
    // 16 rows eight are shown, and the first (20) and the last (170) are among them.
    for (const std::string& t : texts) legend += t.ends_with(" kPa");
    EXPECT_EQ(legend, 8);
    int drawn = 0;
    // Curves are smooth and grid lines are not, so this counts the curves; their number has to
    // match the legend.
    for (const LineItem& line : items_of<LineItem>(curves)) drawn += line.smooth;
    EXPECT_EQ(drawn, 8);

    // A one-row curve with a column axis is labelled too.
    MapData warmup = table_with_axes(1, 6);
    // Only the column axis is left, which must be enough for labels. The sixth column's bin is 500
    // + 500 · 5 = 3000.
    warmup.row_axis.reset();
    EXPECT_TRUE(contains(texts_of(surface_scene(&warmup, "2d", 640, 480)), "3000"));

    // Pairs a map with few rows and many columns with square ones, over small, medium and wide
    // views, so the fit is tested where width or height is the tighter limit.
    for (const auto& [rows, cols] : {std::pair{12, 12}, std::pair{16, 16}, std::pair{4, 20}}) {
        const MapData table = table_with_axes(rows, cols);
        for (const auto& [w, h] :
             {std::pair{320.0, 220.0}, std::pair{700.0, 420.0}, std::pair{1366.0, 600.0}}) {
            const Scene surface = surface_scene(&table, "3d", w, h);
            for (const PolygonItem& cell : items_of<PolygonItem>(surface))
                for (Point p : cell.points) {
                    EXPECT_GE(p.x, 0.0) << rows << "x" << cols << " at " << w;
                    EXPECT_LE(p.x, w) << rows << "x" << cols << " at " << w;
                    EXPECT_GE(p.y, 0.0) << rows << "x" << cols << " at " << w;
                    EXPECT_LE(p.y, h) << rows << "x" << cols << " at " << w;
                }
            for (const TextItem& t : items_of<TextItem>(surface)) {
                EXPECT_GE(t.at.x, 0.0) << t.text;
                EXPECT_LE(t.at.x, w) << t.text;
                EXPECT_LE(t.at.y, h) << t.text;
            }
            const std::vector<std::string> labels = texts_of(surface);
            EXPECT_TRUE(contains(labels, "500")) << w;
            // In 3D the row bins stand without their unit, so the first one reads "20" here and
            // not "20 kPa".
            EXPECT_TRUE(contains(labels, "20")) << w;
            EXPECT_TRUE(contains(labels, "RPM (rpm) →")) << w;
        }
    }
}

TEST(SurfaceScene, RangeBelowOneHundredthIsScaledByIt) {
    const MapData tiny("Tiny", 1, 2, {{1.000, 1.004}});
    const Scene surface = surface_scene(&tiny, "3d", 640, 480);
    const auto cells = items_of<PolygonItem>(surface);
    ASSERT_EQ(cells.size(), 2u);
    const double sy = 480 / 20.0;
    const double base_y = 345.6 + 1 * sy * 0.35;  // column 1, row 0
    // The range of 0.004 is divided by the floor of 0.01, so the higher cell rises 0.4 of the full
    // lift. Without the floor a tiny difference would fill the whole height. Both ends still print
    // as 1.0, because the text has one decimal.
    EXPECT_NEAR(base_y - cells[1].points[0].y, 0.4 * 480 * 0.42, 1e-6);
    EXPECT_EQ(texts_of(surface).back(), "MIN 1.0   MAX 1.0");
}

TEST(SurfaceScene, ModeTextSelectsTheDrawing) {
    const MapData map;
    EXPECT_EQ(surface_scene(&map, "2d", 640, 480), surface_2d_scene(map, 640, 480));
    // Only the exact text "2d" gives curves. The other texts tried, "2D" in capitals among them,
    // fall back to the surface without an error.
    for (const char* mode : {"3d", "2D", "", "curvas"})
        EXPECT_EQ(surface_scene(&map, mode, 640, 480), surface_3d_scene(map, 640, 480)) << mode;
}

TEST(SurfaceScene, ShortValuesAreRoundedInTheTexts) {
    // 50.05 is stored slightly below its written value, so one decimal gives 50.0 and not 50.1,
    // while 34.96 rounds up to 35.0.
    const MapData map("R", 1, 2, {{34.96, 50.05}});
    EXPECT_EQ(texts_of(surface_scene(&map, "3d", 640, 480)).back(), "MIN 35.0   MAX 50.0");
}

TEST(SurfaceScene, NothingForNoMapOrAMapWithoutCells) {
    const MapData no_rows("Empty", 0, 5, {});
    const MapData no_cols("Empty", 2, 0, {{}, {}});
    const MapData short_values("Short", 3, 3, {{}});  // declares cells it does not hold
    for (const char* mode : {"3d", "2d"}) {
        // A null map is accepted and gives an empty scene, without even the range text. The other
        // three maps lack cells in different ways: no rows, rows without columns, and a declared
        // size larger than the values held.
        EXPECT_TRUE(surface_scene(nullptr, mode, 640, 480).empty());
        EXPECT_TRUE(surface_scene(&no_rows, mode, 640, 480).empty());
        EXPECT_TRUE(surface_scene(&no_cols, mode, 640, 480).empty());
        EXPECT_TRUE(surface_scene(&short_values, mode, 640, 480).empty());
    }
}

TEST(SurfaceScene, CellsThatAreNoNumberStayOutOfTheRangeAndDrawMuted) {
    const MapData map("Odd", 2, 4, {{10, NAN, 20, 30}, {INF, 15, -INF, 25}});
    const Scene surface = surface_scene(&map, "3d", 640, 480);
    // The range comes from the finite cells, 10 to 30; one infinity let in would make the span
    // infinite and spoil the heights of the rest.
    EXPECT_EQ(texts_of(surface).back(), "MIN 10.0   MAX 30.0");
    EXPECT_TRUE(all_coordinates_finite(surface));
    const auto cells = items_of<PolygonItem>(surface);
    ASSERT_EQ(cells.size(), 8u);
    // Row 1 comes first: INF, 15, -INF, 25.
    const double sy = 480 / 20.0;
    // Items 0 and 2 are the infinite cells of row 1. They stay on the ground, at 345.6 plus
    // (column + row) steps, with no lift.
    for (int i : {0, 2}) {
        EXPECT_EQ(cells[std::size_t(i)].fill, COLORS.muted);
        EXPECT_DOUBLE_EQ(cells[std::size_t(i)].points[0].y, 345.6 + (i + 1) * sy * 0.35);
    }
    EXPECT_EQ(cells[5].fill, COLORS.muted);  // row 0, column 1: NaN
    // Item 7 is row 0, column 3, whose 30 is the highest finite value and takes the top colour.
    EXPECT_EQ(cells[7].fill->name(), "#fa2d55");

    // In 2D a cell that is no number leaves a gap: row 0 gives a lone point and a two-point run,
    // row 1 two lone points.
    const Scene curves = surface_scene(&map, "2d", 640, 480);
    EXPECT_TRUE(all_coordinates_finite(curves));
    const auto lines = curves_of(curves);
    // Of the runs left between gaps only 20, 30 in row 0 has two points, and a lone point draws no
    // line. The run starts at column 2 of 0–3, hence x = 55 + 565 · 2 / 3; points keep their
    // column's place despite the gap.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].points[0].x, 55 + 565 * 2 / 3.0);
}

TEST(SurfaceScene, NoFiniteCellAtAllAndFarApartExtremes) {
    const MapData none("None", 1, 2, {{NAN, INF}});
    const Scene surface = surface_scene(&none, "3d", 640, 480);
    // Without a finite cell there is no lowest or highest value, so dashes stand in for the
    // numbers in both drawings.
    EXPECT_EQ(texts_of(surface).back(), "MIN —   MAX —");
    for (const auto& cell : items_of<PolygonItem>(surface)) EXPECT_EQ(cell.fill, COLORS.muted);
    EXPECT_EQ(texts_of(surface_scene(&none, "2d", 640, 480)),
              (std::vector<std::string>{"—", "—", "Celdas del mapa →"}));

    // The span from −big to big exceeds what a double can hold, and a plain high − low would be
    // infinite. The middle cell must still come out halfway, with the same colour as 2 on a scale
    // of 0 to 4.
    const double big = std::numeric_limits<double>::max();
    const MapData extremes("Far", 1, 3, {{-big, 0, big}});
    for (const char* mode : {"3d", "2d"}) {
        const Scene scene = surface_scene(&extremes, mode, 640, 480);
        EXPECT_TRUE(all_coordinates_finite(scene)) << mode;
    }
    const auto cells = items_of<PolygonItem>(surface_scene(&extremes, "3d", 640, 480));
    EXPECT_EQ(cells[0].fill->name(), "#1eaa55");
    EXPECT_EQ(cells[1].fill->name(), "#8c6b55");
    EXPECT_EQ(cells[2].fill->name(), "#fa2d55");
}

TEST(SurfaceCanvas, DrawsOnSetMapAndOnEverySizeChange) {
    SurfaceCanvas view;
    EXPECT_EQ(view.background(), COLORS.panel);
    EXPECT_EQ(view.mode(), "3d");
    // Drawing before a map is set is allowed and leaves the scene empty.
    view.draw();
    EXPECT_TRUE(view.scene().empty());

    // Qt holds back resize events while a widget is hidden, so the view must be shown for the
    // later resize to trigger a redraw at once.
    view.show();
    view.resize(640, 480);
    const MapData map;
    view.set_map(map);
    EXPECT_EQ(view.scene(), surface_3d_scene(map, 640, 480));

    view.resize(300, 200);
    EXPECT_EQ(view.scene(), surface_3d_scene(map, 300, 200));

    view.set_map(map, "2d");
    EXPECT_EQ(view.mode(), "2d");
    EXPECT_EQ(view.scene(), surface_2d_scene(map, 300, 200));

    // A map without cells replaces the previous picture with an empty scene, so old curves do not
    // linger.
    view.set_map(MapData("Empty", 0, 0, {}), "2d");
    EXPECT_TRUE(view.scene().empty());
}

TEST(SurfaceCanvasSmoke, Paints3DCellsAnd2DCurves) {
    const MapData map;
    const QImage surface = render_scene(surface_3d_scene(map, 640, 480), 640, 480, COLORS.panel);
    // Inside the cell of row 0, column 0 (drawn late, nothing lies over it).
    EXPECT_TRUE(test::near_color(surface.pixel(327, 350), Color::hex("#1eaa55")));
    EXPECT_TRUE(test::near_color(surface.pixel(630, 20), COLORS.panel));

    const MapData ramp("Ramp", 1, 2, {{0, 10}});
    const QImage curves = render_scene(surface_2d_scene(ramp, 640, 480), 640, 480, COLORS.panel);
    // The straight curve from (55, 445) to (620, 22), away from the grid lines.
    const QRgb on_curve = curves.pixel(200, 336);
    // At x = 200 the line's y is 445 − 423 · 145 / 565 ≈ 336.4. Comparing channels instead of the
    // exact colour allows for smoothed edges that mix in the background.
    EXPECT_GT(qBlue(on_curve), qRed(on_curve) + 100);
    // The grid over the bottom line, and the panel well away from everything.
    EXPECT_NE(curves.pixel(600, 445), COLORS.panel.qcolor().rgb());
    // At x = 300 the curve passes near y = 262, and the closest grid line is at 339.25, so this
    // pixel shows bare background.
    EXPECT_TRUE(test::near_color(curves.pixel(300, 300), COLORS.panel));
}

}  // namespace
}  // namespace qz

/*
 * Covers the drawing layer that the widgets share: how line points are smoothed, how font sizes
 * and colours convert, and how a scene turns into pixels. The painting tests build a small scene,
 * render it over a background colour and probe pixels or the extent of the ink, with points chosen
 * where a wrong anchor or direction would show. The last test goes through SceneView, which paints
 * a stored scene as a widget.
 */
#include "widgets/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "widgets/widget_test_support.h"

namespace qz {
namespace {

// Compares coordinates exactly, so it suits points such as (15, 10) that come out without rounding
// error.
bool contains(const std::vector<Point>& points, Point wanted) {
    return std::find(points.begin(), points.end(), wanted) != points.end();
}

// Largest distance from any painted point to the exact quadratic piece from `a` toward `c` to `b`.
double farthest_from_quad(const std::vector<Point>& painted, Point a, Point c, Point b) {
    // The curve is sampled at 2001 parameter values. For a painted point the nearest sample
    // counts, and the result is the largest of these distances, so one stray point is enough to
    // fail the limit.
    double worst = 0.0;
    for (const Point& p : painted) {
        double best = 1e9;
        for (int k = 0; k <= 2000; ++k) {
            const double t = k / 2000.0, u = 1.0 - t;
            const double x = u * u * a.x + 2 * u * t * c.x + t * t * b.x;
            const double y = u * u * a.y + 2 * u * t * c.y + t * t * b.y;
            best = std::min(best, std::hypot(p.x - x, p.y - y));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(PaintedPoints, SmoothingBendsThroughMidpoints) {
    const std::vector<Point> two = {{0, 0}, {10, 10}};
    EXPECT_EQ(painted_points(two, true), two);  // two points are always straight

    const std::vector<Point> three = {{0, 0}, {10, 20}, {20, 0}};
    const std::vector<Point> one_piece = painted_points(three, true);
    EXPECT_EQ(one_piece.front(), Point(0, 0));
    EXPECT_EQ(one_piece.back(), Point(20, 0));
    EXPECT_FALSE(contains(one_piece, {10, 20}));  // bends toward the inner point, not through it
    EXPECT_LE(farthest_from_quad(one_piece, {0, 0}, {10, 20}, {20, 0}), 0.01);

    // With two inner points, the curve is split halfway between them: (10, 20) and (20, 0) give
    // the joint (15, 10), which the curve must pass through exactly.
    const std::vector<Point> four = {{0, 0}, {10, 20}, {20, 0}, {30, 20}};
    const std::vector<Point> two_pieces = painted_points(four, true);
    EXPECT_EQ(two_pieces.front(), Point(0, 0));
    EXPECT_TRUE(contains(two_pieces, {15, 10}));  // middle of the second segment
    EXPECT_EQ(two_pieces.back(), Point(30, 20));

    EXPECT_EQ(painted_points(four, false), four);
}

// 9 points at 96/72 pixels per point make 12 pixels. A ratio below 1 is raised to 1, so 0.5 still
// gives 9 pixels, and without a widget the ratio is at least 1 too.
TEST(Fonts, PointsBecomePixelsAtNoLessThanOnePerPoint) {
    EXPECT_EQ(to_qfont(Font{"Arial", 9, false}, 96.0 / 72.0).pixelSize(), 12);
    EXPECT_EQ(to_qfont(Font{"Arial", 9, false}, 0.5).pixelSize(), 9);
    EXPECT_EQ(to_qfont(Font{"Arial", 30, true}, 1.0).pixelSize(), 30);
    EXPECT_TRUE(to_qfont(Font{"Arial", 30, true}, 1.0).bold());
    EXPECT_GE(pixels_per_point(nullptr), 1.0);
}

// Parsing accepts upper-case digits while name() writes lower case. The leading # is required, and
// a digit outside 0–F throws.
TEST(Colors, HexTextRoundTrips) {
    EXPECT_EQ(Color::hex("#0A0A0A").name(), "#0a0a0a");
    EXPECT_EQ(COLORS.blue, (Color{0x00, 0xA8, 0xFF}));
    EXPECT_EQ(COLORS.amber.qcolor(), QColor("#F7B955"));
    EXPECT_THROW(Color::hex("0A0A0A"), std::invalid_argument);
    EXPECT_THROW(Color::hex("#0A0A0G"), std::invalid_argument);
}

// The ink of everything that is not the background.
QRect ink_box(const QImage& image, Color background) {
    // Starts as a null rectangle, which |= replaces by the first inked pixel and then widens. An
    // image without ink returns it still null, and the caller checks for that.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!test::near_color(image.pixel(x, y), background, 40)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PaintScene, TextAnchors) {
    const Font font{"Arial", 20, true};
    struct Case {
        Anchor anchor;
        double centre_x_offset;  // of the ink from the anchor point, in text widths
        bool vertically_centred;
    };
    // A west anchor marks the left edge of the text, so the ink's centre lies half a width to the
    // right, hence 0.5; east mirrors this.
    const Case cases[] = {{Anchor::center, 0.0, true},
                          {Anchor::west, 0.5, true},
                          {Anchor::east, -0.5, true},
                          {Anchor::north_west, 0.5, false}};
    for (const Case& c : cases) {
        Scene scene;
        // Capital H is symmetric and has no descender, so the ink's box follows the text's
        // position closely.
        scene.add(TextItem{{100, 50}, "HHHH", COLORS.white, c.anchor, font});
        const QRect ink = ink_box(render_scene(scene, 200, 100, COLORS.bg), COLORS.bg);
        ASSERT_FALSE(ink.isNull());
        const double centre_x = ink.left() + ink.width() / 2.0;
        EXPECT_NEAR(centre_x, 100 + c.centre_x_offset * ink.width(), 3.0);
        if (c.vertically_centred) {
            EXPECT_LT(ink.top(), 50);
            EXPECT_GT(ink.bottom(), 50);
        } else {
            EXPECT_GE(ink.top(), 50);
            // The anchor sets the top of the text's line, and capitals start somewhat below it, so
            // a few pixels of gap are allowed.
            EXPECT_LT(ink.top(), 58);
        }
    }
}

TEST(PaintScene, ArcsRunCounterClockwiseAndNegativeSweepsClockwise) {
    const Box box{10, 10, 110, 110};  // centre (60, 60), radius 50
    // A point at 45° on radius 50 is about 35 away on both axes. Image y grows downward, so the
    // upper one subtracts.
    const QPoint upper_right(60 + 35, 60 - 35);
    const QPoint lower_right(60 + 35, 60 + 35);
    // This arc runs from (110, 60) to (60, 10); a closing chord would cross (85, 35), which is
    // probed below.
    Scene up;
    up.add(ArcItem{box, 0, 90, COLORS.red, 6});
    Scene down;
    down.add(ArcItem{box, 0, -90, COLORS.red, 6});
    const QImage a = render_scene(up, 120, 120, COLORS.bg);
    const QImage b = render_scene(down, 120, 120, COLORS.bg);
    EXPECT_TRUE(test::near_color(a.pixel(upper_right), COLORS.red, 60));
    EXPECT_TRUE(test::near_color(a.pixel(lower_right), COLORS.bg));
    EXPECT_TRUE(test::near_color(b.pixel(lower_right), COLORS.red, 60));
    EXPECT_TRUE(test::near_color(b.pixel(upper_right), COLORS.bg));
    // Open: no chord between its ends and no radii to the centre.
    EXPECT_TRUE(test::near_color(a.pixel(85, 35), COLORS.bg));
    EXPECT_TRUE(test::near_color(a.pixel(60, 60), COLORS.bg));
}

TEST(PaintScene, PointsThatAreNoNumberDoNotStopThePicture) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Scene scene;
    // The broken shapes come first and the sound polygon last, so amber at (75, 75) shows that
    // painting went on past them. Smoothing is on, so the bad coordinates pass through the
    // midpoint calculation too.
    scene.add(LineItem{{{0, 0}, {nan, 5}, {inf, 9}, {20, 20}}, COLORS.blue, 2.0, true});
    scene.add(PolygonItem{{{nan, 0}, {10, inf}, {5, 5}}, COLORS.red, COLORS.grid});
    scene.add(PolygonItem{{{60, 60}, {90, 60}, {90, 90}, {60, 90}}, COLORS.amber, std::nullopt});
    const QImage image = render_scene(scene, 100, 100, COLORS.bg);
    EXPECT_TRUE(test::near_color(image.pixel(75, 75), COLORS.amber));
}

TEST(SceneView, PaintsItsSceneOverItsBackground) {
    SceneView view(nullptr, COLORS.panel);
    view.resize(120, 80);
    // Only the height is given a real value here. The preference shows in sizeHint and leaves the
    // actual 120 × 80 size alone, which the image below takes over.
    view.set_preferred_size(QSize(-1, 145));
    EXPECT_EQ(view.sizeHint().height(), 145);
    Scene scene;
    scene.add(PolygonItem{{{10, 10}, {60, 10}, {60, 60}, {10, 60}}, COLORS.amber, std::nullopt});
    view.set_scene(scene);
    // A new QImage has undefined content, so the panel colour at (100, 70), outside the square,
    // must come from the view's own background painting.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    EXPECT_TRUE(test::near_color(image.pixel(30, 30), COLORS.amber));
    EXPECT_TRUE(test::near_color(image.pixel(100, 70), COLORS.panel));
}

}  // namespace
}  // namespace qz

#include "widgets/scene.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <limits>

#include "widgets/widget_test_support.h"

namespace qz {
namespace {

QPointF at(const QPainterPath& path, int i) {
    return {path.elementAt(i).x, path.elementAt(i).y};
}

// A quadratic piece from `start` bending toward `control` is stored as a cubic whose first
// control point lies two thirds of the way from the start to that control.
QPointF first_cubic_control(QPointF start, QPointF control) {
    return start + (control - start) * 2.0 / 3.0;
}

TEST(LinePath, SmoothingBendsThroughMidpoints) {
    const std::vector<Point> two = {{0, 0}, {10, 10}};
    const QPainterPath straight = line_path(two, true);
    ASSERT_EQ(straight.elementCount(), 2);
    EXPECT_TRUE(straight.elementAt(1).isLineTo());

    const std::vector<Point> three = {{0, 0}, {10, 20}, {20, 0}};
    const QPainterPath one_piece = line_path(three, true);
    ASSERT_EQ(one_piece.elementCount(), 4);  // move, then one curve of three elements
    EXPECT_TRUE(one_piece.elementAt(1).isCurveTo());
    EXPECT_EQ(at(one_piece, 0), QPointF(0, 0));
    EXPECT_EQ(at(one_piece, 1), first_cubic_control({0, 0}, {10, 20}));
    EXPECT_EQ(at(one_piece, 3), QPointF(20, 0));

    const std::vector<Point> four = {{0, 0}, {10, 20}, {20, 0}, {30, 20}};
    const QPainterPath two_pieces = line_path(four, true);
    ASSERT_EQ(two_pieces.elementCount(), 7);
    EXPECT_EQ(at(two_pieces, 3), QPointF(15, 10));  // middle of the second segment
    EXPECT_EQ(at(two_pieces, 4), first_cubic_control({15, 10}, {20, 0}));
    EXPECT_EQ(at(two_pieces, 6), QPointF(30, 20));

    const QPainterPath plain = line_path(four, false);
    ASSERT_EQ(plain.elementCount(), 4);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(plain.elementAt(i).isLineTo());
}

TEST(Fonts, PointsBecomePixelsAtNoLessThanOnePerPoint) {
    EXPECT_EQ(to_qfont(Font{"Arial", 9, false}, 96.0 / 72.0).pixelSize(), 12);
    EXPECT_EQ(to_qfont(Font{"Arial", 9, false}, 0.5).pixelSize(), 9);
    EXPECT_EQ(to_qfont(Font{"Arial", 30, true}, 1.0).pixelSize(), 30);
    EXPECT_TRUE(to_qfont(Font{"Arial", 30, true}, 1.0).bold());
    EXPECT_GE(pixels_per_point(nullptr), 1.0);
}

TEST(Colors, HexTextRoundTrips) {
    EXPECT_EQ(Color::hex("#0A0A0A").name(), "#0a0a0a");
    EXPECT_EQ(COLORS.blue, (Color{0x00, 0xA8, 0xFF}));
    EXPECT_EQ(COLORS.amber.qcolor(), QColor("#F7B955"));
    EXPECT_THROW(Color::hex("0A0A0A"), std::invalid_argument);
    EXPECT_THROW(Color::hex("#0A0A0G"), std::invalid_argument);
}

// The ink of everything that is not the background.
QRect ink_box(const QImage& image, Color background) {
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
    const Case cases[] = {
        {Anchor::center, 0.0, true}, {Anchor::west, 0.5, true}, {Anchor::north_west, 0.5, false}};
    for (const Case& c : cases) {
        Scene scene;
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
            EXPECT_LT(ink.top(), 58);
        }
    }
}

TEST(PaintScene, ArcsRunCounterClockwiseAndNegativeSweepsClockwise) {
    const Box box{10, 10, 110, 110};  // centre (60, 60), radius 50
    const QPoint upper_right(60 + 35, 60 - 35);
    const QPoint lower_right(60 + 35, 60 + 35);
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
    scene.add(LineItem{{{0, 0}, {nan, 5}, {inf, 9}, {20, 20}}, COLORS.blue, 2.0, true});
    scene.add(PolygonItem{{{nan, 0}, {10, inf}, {5, 5}}, COLORS.red, COLORS.grid});
    scene.add(PolygonItem{{{60, 60}, {90, 60}, {90, 90}, {60, 90}}, COLORS.amber, std::nullopt});
    const QImage image = render_scene(scene, 100, 100, COLORS.bg);
    EXPECT_TRUE(test::near_color(image.pixel(75, 75), COLORS.amber));
}

TEST(SceneView, PaintsItsSceneOverItsBackground) {
    SceneView view(nullptr, COLORS.panel);
    view.resize(120, 80);
    view.set_preferred_size(QSize(-1, 145));
    EXPECT_EQ(view.sizeHint().height(), 145);
    Scene scene;
    scene.add(PolygonItem{{{10, 10}, {60, 10}, {60, 60}, {10, 60}}, COLORS.amber, std::nullopt});
    view.set_scene(scene);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image);
    EXPECT_TRUE(test::near_color(image.pixel(30, 30), COLORS.amber));
    EXPECT_TRUE(test::near_color(image.pixel(100, 70), COLORS.panel));
}

}  // namespace
}  // namespace qz

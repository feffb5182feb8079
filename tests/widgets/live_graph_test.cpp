/*
 * Checks the scene and the rate text that live_graph builds from a run of samples, mostly without
 * painting anything. Each test makes its samples with sample_at, passes them with a size and looks
 * at the returned items by index or by type. Items come grid lines first, then curves, then legend
 * texts, and the index checks rely on that order. At 600 by 145 the curves run from x 35 to 585,
 * and from y 125 at the bottom up to 20; the expected numbers follow from that band. The last test
 * paints a scene and probes single pixels.
 */
#include "widgets/live_graph.h"

#include <gtest/gtest.h>

#include "telemetry/sample_channels.h"

#include <cmath>
#include <limits>
#include <vector>

#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::items_of;

// The timestamp has no default because the rate and the time window are worked out from it; the
// other fields have one, so a test names just the values it is about.
Sample sample_at(double timestamp, double rpm = 850, double afr = 14.7, double map = 35) {
    Sample s;
    s.rpm = rpm;
    s.afr = afr;
    s.map = map;
    s.valid = true;
    s.timestamp = timestamp;
    return s;
}

// Tells curves from grid lines by width alone: the grid is drawn at 1 and the curves at 2. Scene
// order is kept, so with the default curves index 0 is RPM.
std::vector<LineItem> curves_of(const Scene& scene) {
    std::vector<LineItem> curves;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.width == 2) curves.push_back(line);
    return curves;
}

TEST(LiveGraph, FewerThanTwoSamplesShowTheWaitingText) {
    // The text is centred on the canvas: half of 600 is 300 and half of 145 is 72.5.
    const TextItem waiting{{300, 72.5},
                           "ESPERANDO DATOS REALES DE LA ECU",
                           COLORS.muted,
                           Anchor::center,
                           Font{"Arial", 11, true}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last case holds three samples, but a stamp that is not finite does not count, which
    // leaves one and so the waiting text.
    const std::vector<std::vector<Sample>> cases = {
        {},
        {sample_at(100)},
        {sample_at(nan), sample_at(100), sample_at(INFINITY)},
    };
    for (const auto& samples : cases) {
        const LiveGraph graph = live_graph(samples, 600, 145);
        EXPECT_EQ(graph.rate_text, "Sin frecuencia: se necesitan 2 muestras ECU válidas");
        // An assertion that stops the test, because the next line indexes the items.
        ASSERT_EQ(graph.scene.size(), 1u);
        EXPECT_EQ(std::get<TextItem>(graph.scene.items[0]), waiting);
    }
}

TEST(LiveGraph, ThreeSamplesHalfASecondApart) {
    const std::vector<Sample> samples = {sample_at(10.0), sample_at(10.5), sample_at(11.0)};
    const LiveGraph graph = live_graph(samples, 600, 145);
    // The rate counts intervals, not samples: three stamps from 10.0 to 11.0 make two intervals in
    // one second, so 2.00 Hz.
    EXPECT_EQ(graph.rate_text, "Frecuencia real de llegada: 2.00 Hz · 3 muestras válidas");
    ASSERT_EQ(graph.scene.size(), 10u);  // four grid lines, three curves, three legend texts

    // Four lines cut the band from 20 to 125 into three steps of 35. They end at 588, a little
    // past the last curve point at 585.
    const double grid_y[] = {20, 55, 90, 125};
    for (std::size_t k = 0; k < 4; ++k) {
        const auto& line = std::get<LineItem>(graph.scene.items[k]);
        EXPECT_EQ(line.points, (std::vector<Point>{{35, grid_y[k]}, {588, grid_y[k]}}));
        EXPECT_EQ(line.color, COLORS.grid);
        EXPECT_EQ(line.width, 1);
    }

    struct Expected {
        Color color;
        double y;
    };
    // Each height is 125 - 105 * (value - low) / (high - low). RPM 850 in 500 to 2500 is 0.175 of
    // the way up, so 106.625; AFR 14.7 in 10 to 18 is 0.5875, so 63.3125; MAP 35 in 20 to 70 is
    // 0.3, so 93.5.
    const Expected curves[] = {{COLORS.blue, 106.625}, {COLORS.red, 63.3125}, {COLORS.green, 93.5}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& curve = std::get<LineItem>(graph.scene.items[4 + i]);
        EXPECT_EQ(curve.color, curves[i].color);
        EXPECT_TRUE(curve.smooth);
        ASSERT_EQ(curve.points.size(), 3u);
        // Three samples share the 550 pixels between 35 and 585, so the middle one lands at 310.
        const double xs[] = {35, 310, 585};
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_DOUBLE_EQ(curve.points[j].x, xs[j]);
            EXPECT_NEAR(curve.points[j].y, curves[i].y, 1e-9);
        }
    }

    const TextItem legend[] = {
        {{42, 10}, "RPM", COLORS.blue, Anchor::west, std::nullopt},
        {{85, 10}, "AFR", COLORS.red, Anchor::west, std::nullopt},
        {{125, 10}, "MAP", COLORS.green, Anchor::west, std::nullopt},
    };
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<TextItem>(graph.scene.items[7 + i]), legend[i]);
}

TEST(LiveGraph, RateFromTheStampsOfTheWindow) {
    struct Case {
        std::vector<Sample> samples;
        const char* rate_text;
    };
    std::vector<Sample> many;
    // Of these 150 samples the last 100 count: 99 intervals in 24.75 s are 4.00 Hz. Quarter
    // seconds are exact in binary, so the stamps carry no rounding error.
    for (int i = 0; i < 150; ++i) many.push_back(sample_at(1000 + i * 0.25));
    // This makes 102 samples, so the cut drops the one stamped 5 and the first gap. If the 5
    // stayed in, three valid stamps over 4.5 s would give 0.44 Hz instead of 2.00.
    std::vector<Sample> old_finite_then_gaps = {sample_at(5)};
    for (int i = 0; i < 99; ++i) old_finite_then_gaps.push_back(sample_at(NAN));
    old_finite_then_gaps.push_back(sample_at(9));
    old_finite_then_gaps.push_back(sample_at(9.5));

    // Two equal stamps, or stamps that run backwards, give no positive time span to divide by; the
    // rate then reads 0.00 while both samples still count as valid.
    const Case cases[] = {
        {{sample_at(0), sample_at(0.25)},
         "Frecuencia real de llegada: 4.00 Hz · 2 muestras válidas"},
        {{sample_at(7), sample_at(7)}, "Frecuencia real de llegada: 0.00 Hz · 2 muestras válidas"},
        {{sample_at(8), sample_at(7)}, "Frecuencia real de llegada: 0.00 Hz · 2 muestras válidas"},
        {{sample_at(NAN), sample_at(0), sample_at(INFINITY), sample_at(0.5)},
         "Frecuencia real de llegada: 2.00 Hz · 2 muestras válidas"},
        {many, "Frecuencia real de llegada: 4.00 Hz · 100 muestras válidas"},
        // The window is cut to the last 100 first: the sample stamped 5 is not in it.
        {old_finite_then_gaps, "Frecuencia real de llegada: 2.00 Hz · 2 muestras válidas"},
    };
    for (const Case& c : cases) {
        const LiveGraph graph = live_graph(c.samples, 600, 145);
        EXPECT_EQ(graph.rate_text, c.rate_text);
        // Grid, all three curves and the legend even when the rate is 0.
        EXPECT_EQ(graph.scene.size(), 10u);
    }
}

TEST(LiveGraph, TwoSamplesGiveStraightCurvesAcrossTheBand) {
    // Another size shows that the right margin is fixed: 400 - 15 is 385, just as 600 - 15 is 585.
    const LiveGraph graph = live_graph(std::vector{sample_at(0), sample_at(0.25)}, 400, 200);
    for (const LineItem& curve : curves_of(graph.scene)) {
        ASSERT_EQ(curve.points.size(), 2u);
        EXPECT_EQ(curve.points.front().x, 35);
        EXPECT_EQ(curve.points.back().x, 385);
    }
}

TEST(LiveGraph, FixedRangesClampToTheBand) {
    struct Case {
        double rpm;
        double y;
    };
    // Values outside 500 to 2500 are held at the nearest edge, infinities included. NAN goes to
    // the bottom edge, and 1500 is halfway, at 72.5.
    const Case cases[] = {{3000, 20},       {2500, 20},     {500, 125}, {0, 125},
                          {-INFINITY, 125}, {INFINITY, 20}, {NAN, 125}, {1500, 72.5}};
    for (const Case& c : cases) {
        const LiveGraph graph =
            live_graph(std::vector{sample_at(0, c.rpm), sample_at(1, c.rpm)}, 600, 145);
        const LineItem rpm = curves_of(graph.scene).at(0);
        EXPECT_DOUBLE_EQ(rpm.points[0].y, c.y) << c.rpm;
    }
}

// A definition channel without a known range spans the window it draws; a channel with one
// flat value sits mid-band; a longer legend pushes the next one right.
TEST(LiveGraph, ChosenCurvesTakeTheirRangeFromTheWindow) {
    std::vector<Sample> samples = {sample_at(0), sample_at(1), sample_at(2)};
    const double oil[] = {200, 300, 400};
    // The names are in the same order as the values in each sample's extra vector below: 7 belongs
    // to "flat" and oil[i] to "oilPressure".
    const auto channels = std::make_shared<const SampleChannels>(
        "ecu", std::vector<std::string>{"flat", "oilPressure"}, std::vector<std::optional<int>>{},
        std::array<std::optional<int>, CHANNEL_COUNT>{});
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i].extra = std::make_shared<std::vector<double>>(std::vector<double>{7, oil[i]});
        samples[i].channels = channels;
    }
    // The first two curves give 0 and 0 as their range, so it comes from the window: oil at 200,
    // 300 and 400 lands on the bottom, the middle and the top. MAP keeps its fixed 20 to 70.
    const std::vector<GraphCurve> curves = {
        {"oilPressure", COLORS.blue, 0, 0, {}, std::string("oilPressure"), "ecu"},
        {"flat", COLORS.red, 0, 0, {}, std::string("flat"), "ecu"},
        {"MAP", COLORS.green, 20, 70, Channel::map, {}, {}},
    };
    const LiveGraph graph = live_graph(samples, 600, 145, curves);
    const std::vector<LineItem> lines = curves_of(graph.scene);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0].points[0].y, 125);
    EXPECT_DOUBLE_EQ(lines[0].points[1].y, 72.5);
    EXPECT_DOUBLE_EQ(lines[0].points[2].y, 20);
    EXPECT_DOUBLE_EQ(lines[1].points[1].y, 72.5);
    const std::vector<TextItem> legends = items_of<TextItem>(graph.scene);
    ASSERT_EQ(legends.size(), 3u);
    EXPECT_EQ(legends[0].at.x, 42);
    // A legend takes 7 pixels a letter plus a gap of 14: the 11 letters of "oilPressure" put the
    // next one at 133, and the 4 of "flat" put the third at 175.
    EXPECT_EQ(legends[1].at.x, 42 + 7 * 11 + 14);
    EXPECT_EQ(legends[2].at.x, legends[1].at.x + 7 * 4 + 14);
}

// Fixed ranges flatten a pull above 2500 rpm on the top line; the automatic scale spans what
// the window holds, and a time window takes the samples of its last seconds, not the last 100.
TEST(LiveGraph, AutomaticScaleAndTimeWindow) {
    // Sample i is stamped i / 8 s and has 2000 + 10 * i rpm, so the run ends at 49.875 s and 5990
    // rpm.
    std::vector<Sample> pull;
    for (int i = 0; i < 400; ++i)
        pull.push_back(sample_at(i * 0.125, 2000 + 10.0 * i, 14, 40 + i * 0.1));
    // Both ends of a time window are included: 30 s at 8 samples a second is 240 intervals and 241
    // points. Ten seconds give 81 points, starting at sample 319 with 5190 rpm; the last 100 start
    // at sample 300 with 5000.
    const struct {
        const char* what;
        GraphView view;
        std::size_t points;
        const char* rpm_scale;
    } cases[] = {
        {"fixed, last 100", {false, 0, true}, 100, "500–2500"},
        {"automatic, last 100", {true, 0, true}, 100, "5000–5990"},
        {"fixed, 30 s", {false, 30, true}, 241, "500–2500"},
        {"automatic, 10 s", {true, 10, true}, 81, "5190–5990"},
    };
    for (const auto& c : cases) {
        const LiveGraph graph = live_graph(pull, 600, 145, default_graph_curves(), c.view);
        const std::vector<LineItem> lines = curves_of(graph.scene);
        ASSERT_EQ(lines.size(), 3u) << c.what;
        EXPECT_EQ(lines[0].points.size(), c.points) << c.what;
        if (c.view.auto_scale) {
            EXPECT_DOUBLE_EQ(lines[0].points.front().y, 125) << c.what;  // lowest on the bottom
            EXPECT_DOUBLE_EQ(lines[0].points.back().y, 20) << c.what;    // highest on the top
        } else {
            EXPECT_DOUBLE_EQ(lines[0].points.front().y, 20) << c.what;  // held at 2500
        }
        // Each curve gives two texts here, its name and then its range, so the range of RPM is at
        // index 1.
        std::vector<std::string> texts;
        for (const TextItem& t : items_of<TextItem>(graph.scene)) texts.push_back(t.text);
        ASSERT_EQ(texts.size(), 6u) << c.what;
        EXPECT_EQ(texts[0], "RPM");
        EXPECT_EQ(texts[1], c.rpm_scale) << c.what;
    }
    EXPECT_EQ(graph_scale_text(14.7), "14.7");
    EXPECT_EQ(graph_scale_text(0.85), "0.85");
    // 62.25 is an exact tie in binary and goes to the even digit, 62.2 rather than 62.3.
    EXPECT_EQ(graph_scale_text(62.25), "62.2");
}

TEST(LiveGraphSmoke, PaintsCurvesOnTheBand) {
    std::vector<Sample> samples;
    // The values keep the curves apart: RPM 1500 is mid-band, AFR 10 lies on the bottom line and
    // MAP 70 on the top line, so no probe below meets a second curve.
    for (int i = 0; i < 50; ++i) samples.push_back(sample_at(i * 0.25, 1500, 10, 70));
    const QImage image = render_scene(live_graph(samples, 600, 145).scene, 600, 145, COLORS.panel);
    EXPECT_TRUE(test::near_color(image.pixel(300, 72), COLORS.blue));   // rpm mid-band
    EXPECT_TRUE(test::near_color(image.pixel(300, 19), COLORS.green));  // map on the top line
    // Row 100 lies between the grid lines at 90 and 125 and away from the curves, so the
    // background must show.
    EXPECT_TRUE(test::near_color(image.pixel(300, 100), COLORS.panel));
}

}  // namespace
}  // namespace qz

/*
 * Checks how logged samples become stacked charts over time, by building scenes in memory and
 * reading their items back. Each scene test makes samples by hand, passes them with a list of
 * bands to time_bands_scene, then picks out lines by colour and labels by exact text. Expected
 * positions come from time_band_plot_boxes called with the same band count and picture size, so
 * the two functions must agree on the layout. Nothing is rendered to a screen.
 */
#include "widgets/time_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "telemetry/channels.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::items_of;

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Delivers rpm alone, so the other standard bands get no reading from these samples. A NaN passed
// as rpm still counts as delivered, which lets a test tell a bad value from a missing one.
Sample rpm_at(double timestamp, double rpm) {
    Sample s;
    s.timestamp = timestamp;
    s.rpm = rpm;
    s.valid = true;
    s.delivered = {Channel::rpm};
    return s;
}

// Colour is the only link from a line back to its band, so bands used together in a test need
// different colours. One band may yield several lines, one for each unbroken run of readings.
std::vector<LineItem> curves_in(const Scene& scene, Color color) {
    std::vector<LineItem> found;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color == color) found.push_back(line);
    return found;
}

std::vector<std::string> texts_of(const Scene& scene) {
    std::vector<std::string> texts;
    for (const TextItem& t : items_of<TextItem>(scene)) texts.push_back(t.text);
    return texts;
}

bool has_text(const Scene& scene, const std::string& text) {
    const auto texts = texts_of(scene);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(TimeBands, FiveChannelsInTheirTableColors) {
    const auto bands = standard_time_bands();
    const Channel order[] = {Channel::rpm, Channel::map, Channel::afr, Channel::tps, Channel::clt};
    ASSERT_EQ(bands.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(bands[k].channel, order[k]);
        // Compared with the channel table and not with literals, so a table edit passes here as
        // long as the bands follow it.
        EXPECT_EQ(bands[k].color, Color::hex(channel_info(order[k]).color));
        EXPECT_EQ(bands[k].unit, channel_info(order[k]).unit);
    }
    // Stacked top to bottom, same width, no overlap, inside the picture.
    const auto boxes = time_band_plot_boxes(5, 500, 700);
    ASSERT_EQ(boxes.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(boxes[k].x0, boxes[0].x0);
        EXPECT_EQ(boxes[k].x1, boxes[0].x1);
        EXPECT_LT(boxes[k].y0, boxes[k].y1);
        // Strictly greater: boxes that merely touch would fail, because neighbouring bands need a
        // gap between them.
        if (k > 0) {
            EXPECT_GT(boxes[k].y0, boxes[k - 1].y1);
        }
    }
    EXPECT_LT(boxes.back().y1, 700 - 20);  // room for the axis
}

TEST(TimeBands, ReadingsStandAtTheirTimeBetweenTheBandsLowestAndHighest) {
    const std::vector<TimeBand> bands = {{Channel::rpm, "RPM", "rpm", COLORS.blue}};
    // Time, not position, sets x: the middle sample is a quarter of the way.
    const std::vector<Sample> samples = {rpm_at(100, 1000), rpm_at(101, 3000), rpm_at(104, 2000)};
    const Scene scene = time_bands_scene(samples, bands, 400, 200);
    const Box plot = time_band_plot_boxes(1, 400, 200)[0];
    const auto curves = curves_in(scene, COLORS.blue);
    ASSERT_EQ(curves.size(), 1u);
    const auto& p = curves[0].points;
    ASSERT_EQ(p.size(), 3u);
    // The extremes sit 4 units inside the box. With y growing downward, 3000 lands at y0 + 4 and
    // 1000 at y1 - 4; 2000 is halfway between them, where the insets cancel out to (y0 + y1) / 2.
    const double inset = 4.0;
    EXPECT_DOUBLE_EQ(p[0].x, plot.x0);
    // (101 - 100) / (104 - 100) = 1/4 of the width; spacing by index would give 1/2.
    EXPECT_DOUBLE_EQ(p[1].x, plot.x0 + (plot.x1 - plot.x0) / 4);
    EXPECT_DOUBLE_EQ(p[2].x, plot.x1);
    EXPECT_DOUBLE_EQ(p[0].y, plot.y1 - inset);
    EXPECT_DOUBLE_EQ(p[1].y, plot.y0 + inset);
    EXPECT_DOUBLE_EQ(p[2].y, (plot.y0 + plot.y1) / 2);
    EXPECT_TRUE(has_text(scene, "máx 3000.0"));
    EXPECT_TRUE(has_text(scene, "mín 1000.0"));
    // Four seconds: a tick each second.
    for (const char* tick : {"0:00", "0:01", "0:02", "0:03", "0:04"})
        EXPECT_TRUE(has_text(scene, tick)) << tick;
}

TEST(TimeBands, MissingReadingsAndPausesLeaveGaps) {
    const std::vector<TimeBand> bands = {{Channel::rpm, "RPM", "rpm", COLORS.blue},
                                         {Channel::speed, "Velocidad", "km/h", COLORS.green}};
    Sample lost;  // a line that gave no reading: nothing delivered
    lost.timestamp = 102;
    // 5000 would be the highest reading of all, so if this sample entered the scale the label
    // checked at the end of the test would show it.
    Sample unstamped = rpm_at(NAN_VALUE, 5000);
    const std::vector<Sample> samples = {
        rpm_at(100, 1000),
        rpm_at(101, 1100),
        lost,
        rpm_at(103, 1200),
        rpm_at(104, NAN_VALUE),
        rpm_at(105, 1300),
        rpm_at(106, 1400),
        unstamped,
        rpm_at(107, 1500),
        rpm_at(120, 1600),  // after a pause of 13 s
    };
    const Scene scene = time_bands_scene(samples, bands, 400, 300);
    const auto curves = curves_in(scene, COLORS.blue);
    // The runs are 100-101, 103, 105-106, 107 and 120: the lost sample, the NaN reading, the
    // unstamped sample and the long pause each end one. Only runs of two or more readings make a
    // line.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0].points.size(), 2u);  // 100, 101
    EXPECT_EQ(curves[1].points.size(), 2u);  // 105, 106: the unstamped sample breaks the run
    // 103, 107 and 120 stand alone: a dot each.
    std::size_t dots = 0;
    // The comparison adds 1 for a matching dot and 0 otherwise.
    for (const OvalItem& oval : items_of<OvalItem>(scene)) dots += oval.fill == COLORS.blue;
    EXPECT_EQ(dots, 3u);
    // The speed band never got a reading, and says so.
    EXPECT_TRUE(curves_in(scene, COLORS.green).empty());
    EXPECT_TRUE(has_text(scene, "Sin lecturas de este canal"));
    EXPECT_FALSE(has_text(scene, "máx 5000.0"));
}

TEST(TimeBands, FlatAndEmptySessionsDrawWithoutFault) {
    const auto bands = standard_time_bands();
    const Scene empty = time_bands_scene({}, bands, 300, 400);
    EXPECT_TRUE(has_text(empty, "Sin muestras"));
    for (const TimeBand& band : bands) EXPECT_TRUE(curves_in(empty, band.color).empty());

    // Time span and value range are both zero here, so scaling by either would divide zero by
    // zero. The expected fallback is the left edge and the middle of the band.
    const std::vector<Sample> flat = {rpm_at(5, 900), rpm_at(5, 900), rpm_at(5, 900)};
    const Scene scene = time_bands_scene(flat, bands, 300, 400);
    const auto curves = curves_in(scene, bands[0].color);
    ASSERT_EQ(curves.size(), 1u);
    const Box plot = time_band_plot_boxes(bands.size(), 300, 400)[0];
    for (const Point& p : curves[0].points) {
        EXPECT_DOUBLE_EQ(p.x, plot.x0);
        EXPECT_DOUBLE_EQ(p.y, (plot.y0 + plot.y1) / 2);
    }
    // Readings at the ends of the double range still land inside the band.
    const std::vector<Sample> wide = {rpm_at(1, -1.7e308), rpm_at(2, 1.7e308)};
    const auto wide_curve = curves_in(time_bands_scene(wide, bands, 300, 400), bands[0].color);
    ASSERT_EQ(wide_curve.size(), 1u);
    for (const Point& p : wide_curve[0].points) {
        EXPECT_GE(p.y, plot.y0);
        EXPECT_LE(p.y, plot.y1);
    }
}

TEST(TimeBands, ALongLogKeepsItsEnvelopeWithinABoundedCurve) {
    const std::vector<TimeBand> bands = {{Channel::rpm, "RPM", "rpm", COLORS.blue}};
    std::vector<Sample> samples;
    // Readings cycle from 1000 to 1600 over 1999.99 s, except for a single 9000 at 1234.57 s.
    // Thinning by taking every nth sample could drop that one.
    for (int k = 0; k < 200000; ++k)
        samples.push_back(rpm_at(k * 0.01, k == 123457 ? 9000 : 1000 + k % 7 * 100));
    const Scene scene = time_bands_scene(samples, bands, 500, 200);
    const Box plot = time_band_plot_boxes(1, 500, 200)[0];
    const auto curves = curves_in(scene, COLORS.blue);
    ASSERT_EQ(curves.size(), 1u);
    const auto& points = curves[0].points;
    // The limit is eight points per unit of plot width, whatever the number of samples.
    EXPECT_LE(points.size(), std::size_t(4 * 2 * (plot.x1 - plot.x0 + 1)));
    // The lone spike, the lowest readings and both ends are still drawn.
    const auto top =
        std::min_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; });
    EXPECT_DOUBLE_EQ(top->y, plot.y0 + 4);
    EXPECT_NEAR(top->x, plot.x0 + (plot.x1 - plot.x0) * 1234.57 / 1999.99, 1e-9);
    const auto bottom =
        std::max_element(points.begin(), points.end(), [](Point a, Point b) { return a.y < b.y; });
    EXPECT_DOUBLE_EQ(bottom->y, plot.y1 - 4);
    EXPECT_DOUBLE_EQ(points.front().x, plot.x0);
    EXPECT_DOUBLE_EQ(points.back().x, plot.x1);
    // Equal x is allowed, since points kept from one narrow slice of time may share a position,
    // but the curve must never run backwards.
    for (std::size_t k = 1; k < points.size(); ++k) EXPECT_GE(points[k].x, points[k - 1].x);
}

TEST(TimeBands, AxisTicksAndElapsedTexts) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},       {59.9, "0:59"},   {125, "2:05"},
                 {3725, "1:02:05"}, {NAN_VALUE, "—"}, {-3, "—"}};
    // Fractions are cut, not rounded, so 59.9 stays 0:59. Hours appear only when needed: 3725 =
    // 3600 + 2 * 60 + 5. NaN and negative times give a dash.
    for (const auto& c : cases) EXPECT_EQ(elapsed_text(c.seconds), c.text) << c.seconds;

    // 2000 samples at 4 a second, 499.75 s: no more than eight ticks, so one each two minutes.
    std::vector<Sample> samples;
    for (int k = 0; k < 2000; ++k) samples.push_back(rpm_at(1000 + k * 0.25, 800 + k));
    // One-minute steps would need nine ticks, 0:00 to 8:00, which is over the limit; two-minute
    // steps need five. 10:00 lies past the end at 499.75 s.
    const Scene scene = time_bands_scene(samples, standard_time_bands(), 515, 676);
    for (const char* tick : {"0:00", "2:00", "4:00", "6:00", "8:00"})
        EXPECT_TRUE(has_text(scene, tick)) << tick;
    EXPECT_FALSE(has_text(scene, "1:00"));
    EXPECT_FALSE(has_text(scene, "10:00"));
}

}  // namespace
}  // namespace qz

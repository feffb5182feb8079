/*
 * Builds gauge pictures with gauge_scene and checks them item by item: positions and angles around
 * the dial centre, colours, texts and drawing order. Small helpers pick items out of a scene by
 * colour, line width or font size, since items carry no names. The RoundGauge tests then compare
 * the widget's own scene with what gauge_scene or faded_scene gives for the same dial and value,
 * so geometry is worked out in the scene tests and the widget tests cover state such as clamping
 * and fading. One last group renders to an image and samples pixels chosen to lie clear of
 * neighbouring items.
 */
#include "widgets/round_gauge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetricsF>

#include "widgets/tooltip.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

using test::angle_between;
using test::items_of;
using test::normalized_angle;

// The scale spans 240°, from 210° clockwise to −30°, so on this dial one unit is 240 / 8000 =
// 0.03°. RoundGauge tests pass the same title, unit, maximum, colour and redline to the
// constructor and compare against this dial, so both must change together.
const GaugeDial TACHO{"TACÓMETRO", "RPM", 8000, COLORS.blue, 6500.0};
const GaugeDial SPEEDO{"VELOCÍMETRO", "km/h", 240, COLORS.green, std::nullopt};
const Point CENTRE{165, 132};

// Ticks are recognised by silver and a width of 2; the needle has width 4. A restyled tick would
// drop out here and show up as a wrong count.
std::vector<LineItem> ticks_of(const Scene& scene) {
    std::vector<LineItem> ticks;
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.color == COLORS.silver && line.width == 2.0) ticks.push_back(line);
    return ticks;
}

// The font size sets scale numbers apart: they use 8 points, while title, value and unit use 13,
// 30 and 11. Scene order is kept, so labels can be compared by index.
std::vector<TextItem> labels_of(const Scene& scene) {
    std::vector<TextItem> labels;
    for (const TextItem& text : items_of<TextItem>(scene))
        if (text.font && text.font->points == 8) labels.push_back(text);
    return labels;
}

// Width 4 identifies the needle. When none is found the failure is recorded without stopping the
// test, and the empty item returned has no points, so callers check the point count before
// indexing.
LineItem needle_of(const Scene& scene) {
    for (const LineItem& line : items_of<LineItem>(scene))
        if (line.width == 4.0) return line;
    ADD_FAILURE() << "no needle";
    return {};
}

// The value is the text set in 30 points; a missing one is reported and yields an empty string, so
// the comparison in the caller fails as well.
std::string value_text_of(const Scene& scene) {
    for (const TextItem& text : items_of<TextItem>(scene))
        if (text.font && text.font->points == 30) return text.text;
    ADD_FAILURE() << "no value text";
    return {};
}

// A number at every round step with a long tick at its angle, a short tick halfway between
// numbers; the scale may start anywhere.
TEST(GaugeScene, TicksAndLabelsAtRoundSteps) {
    // Angles follow 210 − 240 · (value − start) / (maximum − start). For CLT, which runs from −40
    // to 130, the label −25 gives 210 − 240 · 15 / 170 = 188.82. Tick counts include half steps
    // beyond the outer labels: SPEEDO has a short tick at 225, past its last label 200, which
    // makes ten.
    const struct {
        GaugeDial dial;
        std::vector<std::string> labels;
        std::vector<double> label_angles;
        std::size_t ticks;
    } cases[] = {
        {TACHO, {"0", "2000", "4000", "6000", "8000"}, {210, 150, 90, 30, -30}, 9},
        {SPEEDO, {"0", "50", "100", "150", "200"}, {210, 160, 110, 60, 10}, 10},
        {{"CLT", "°C", 130, COLORS.red, std::nullopt, 0, -40},
         {"-25", "0", "25", "50", "75", "100", "125"},
         {188.8235294117647, 153.5294117647059, 118.2352941176471, 82.94117647058823,
          47.64705882352942, 12.35294117647058, -22.94117647058823},
         14},
        {{"AFR", "", 20, COLORS.blue, std::nullopt, 1, 10},
         {"10", "12", "14", "16", "18", "20"},
         {210, 162, 114, 66, 18, -30},
         11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dial.title);
        const Scene scene = gauge_scene(c.dial, 0.0);
        const auto ticks = ticks_of(scene);
        const auto labels = labels_of(scene);
        // Must stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(labels.size(), c.labels.size());
        EXPECT_EQ(ticks.size(), c.ticks);
        std::vector<double> long_angles, short_angles;
        for (const LineItem& tick : ticks) {
            ASSERT_EQ(tick.points.size(), 2u);
            EXPECT_NEAR(test::distance(CENTRE, tick.points[1]), 102, 1e-9);
            // The outer ends share radius 102, so the inner end tells the two kinds apart: 91
            // means a long tick, and anything else is taken as short.
            const double inner = test::distance(CENTRE, tick.points[0]);
            (std::abs(inner - 91) < 1e-9 ? long_angles : short_angles)
                .push_back(angle_between(CENTRE, tick.points[1]));
        }
        ASSERT_EQ(long_angles.size(), c.labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(c.labels[i]);
            const TextItem& text = labels[i];
            EXPECT_EQ(text.text, c.labels[i]);
            EXPECT_NEAR(test::distance(CENTRE, text.at), 79, 1e-9);
            // Expected angles are normalized because 210° and −150° name the same direction.
            EXPECT_NEAR(angle_between(CENTRE, text.at), normalized_angle(c.label_angles[i]), 1e-9);
            EXPECT_NEAR(long_angles[i], normalized_angle(c.label_angles[i]), 1e-9);
            EXPECT_EQ(text.anchor, Anchor::center);
            EXPECT_EQ(text.color, COLORS.silver);
            EXPECT_EQ(text.font, (Font{"Arial", 8, false}));
        }
        // Each short tick stands halfway between two numbers, or half a step beyond the first or
        // the last one, inside the scale.
        const double half = (c.label_angles[0] - c.label_angles[1]) / 2;
        // For TACHO half is (210 − 150) / 2 = 30, so a short tick at 180° matches the label at
        // 210° minus 30. The difference itself is normalized, so angles a full turn apart still
        // compare as equal.
        for (double angle : short_angles) {
            bool halfway = false;
            for (double label : c.label_angles)
                halfway = halfway || std::abs(normalized_angle(label - half - angle)) < 1e-9 ||
                          std::abs(normalized_angle(label + half - angle)) < 1e-9;
            EXPECT_TRUE(halfway) << angle;
            // Never in the gap at the bottom, between the scale's ends at 210° and −30°.
            EXPECT_FALSE(angle > -150 + 1e-9 && angle < -30 - 1e-9) << angle;
        }
    }
}

// The 22 items are disc, scale, red arc, nine ticks with five labels, needle, hub and three texts.
// The fixed indices below depend on exactly this count and order.
TEST(GaugeScene, DrawsTheNineStepsInOrder) {
    const Scene scene = gauge_scene(TACHO, 850);
    ASSERT_EQ(scene.size(), 22u);
    const auto& disc = std::get<OvalItem>(scene.items[0]);
    EXPECT_EQ(disc.box, (Box{57, 24, 273, 240}));
    EXPECT_EQ(disc.fill, Color::hex("#080B0D"));
    EXPECT_EQ(disc.outline, COLORS.grid);
    EXPECT_EQ(disc.width, 3);

    const auto& scale = std::get<ArcItem>(scene.items[1]);
    EXPECT_EQ(scale.box, (Box{64, 31, 266, 233}));
    EXPECT_EQ(scale.start, 210);
    EXPECT_EQ(scale.sweep, -240);
    EXPECT_EQ(scale.color, COLORS.muted);
    EXPECT_EQ(scale.width, 8);

    const auto& red = std::get<ArcItem>(scene.items[2]);
    EXPECT_EQ(red.box, scale.box);
    // The redline 6500 sits at 210 − 240 · 6500 / 8000 = 15°, and from there to the scale's end at
    // −30° the sweep is −45, negative for clockwise.
    EXPECT_DOUBLE_EQ(red.start, 15);
    EXPECT_DOUBLE_EQ(red.sweep, -45);
    EXPECT_EQ(red.color, COLORS.red);
    EXPECT_EQ(red.width, 8);

    // Ticks, each long one followed by its label.
    for (std::size_t i = 3, k = 0; k <= 8; ++k) {
        // The index i advances once per tick and once more after an even k, so it goes from 3 over
        // nine ticks and five labels to 17, where the needle is read.
        EXPECT_TRUE(std::holds_alternative<LineItem>(scene.items[i++])) << k;
        if (k % 2 == 0) {
            EXPECT_TRUE(std::holds_alternative<TextItem>(scene.items[i++])) << k;
        }
    }

    const auto& needle = std::get<LineItem>(scene.items[17]);
    EXPECT_EQ(needle.color, COLORS.blue);
    EXPECT_EQ(needle.width, 4);
    const auto& hub = std::get<OvalItem>(scene.items[18]);
    EXPECT_EQ(hub.box, (Box{159, 126, 171, 138}));
    EXPECT_EQ(hub.fill, COLORS.blue);
    EXPECT_EQ(hub.outline, COLORS.white);
    EXPECT_EQ(hub.width, 1);

    const TextItem expected_texts[] = {
        {{165, 255.75}, "TACÓMETRO", COLORS.white, Anchor::center, Font{"Arial", 13, true}},
        {{165, 192}, "850", COLORS.blue, Anchor::center, Font{"Arial", 30, true}},
        {{165, 225}, "RPM", COLORS.muted, Anchor::center, Font{"Arial", 11, false}},
    };
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<TextItem>(scene.items[19 + i]), expected_texts[i]) << i;
}

// The title keeps to its band under the disc on any screen: short and long titles, from one to
// three pixels per point, painted with the font the painter uses.
TEST(GaugeScene, TitleStaysInItsBandUnderTheDisc) {
    for (const char* title : {"RPM", "TACÓMETRO", "TEMPERATURA DEL REFRIGERANTE",
                              "PRESIÓN ABSOLUTA DEL MÚLTIPLE DE ADMISIÓN"})
        for (double ppp : {1.0, 4.0 / 3.0, 1.5, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << title << " ppp " << ppp);
            // The pixel ratio goes both into the scene and into to_qfont below; measuring with
            // another ratio would test a font size the painter does not use.
            const Scene scene = gauge_scene({title, "RPM", 8000, COLORS.blue, 6500.0}, 850, ppp);
            const auto texts = items_of<TextItem>(scene);
            // For the title "RPM" two items carry the same text, because the unit is RPM too. The
            // search takes the first match, and the title comes before the unit in the scene.
            const auto found = std::find_if(texts.begin(), texts.end(),
                                            [&](const TextItem& t) { return t.text == title; });
            ASSERT_NE(found, texts.end());
            const QFontMetricsF metrics(to_qfont(*found->font, ppp));
            const double width = metrics.horizontalAdvance(QString::fromUtf8(title));
            const double height = metrics.height();
            const Box& band = GAUGE_TITLE_BAND;
            // The text is anchored at its centre, so half its height and half its width reach out
            // to either side of the point.
            EXPECT_GE(found->at.y - height / 2, band.y0);
            EXPECT_LE(found->at.y + height / 2, band.y1);
            EXPECT_GE(found->at.x - width / 2, band.x0);
            EXPECT_LE(found->at.x + width / 2, band.x1);
            // The disc, rim included, ends where the band begins.
            EXPECT_LE(GAUGE_CY + GAUGE_RADIUS + GAUGE_RIM_WIDTH / 2, band.y0);
        }
}

// The total equals the tachometer's by coincidence: the missing red arc is made up for by a tenth
// tick, so the arc count is the check that matters here.
TEST(GaugeScene, WithoutRedlineThereIsNoRedArc) {
    const Scene scene = gauge_scene(SPEEDO, 100);
    EXPECT_EQ(items_of<ArcItem>(scene).size(), 1u);
    EXPECT_EQ(scene.size(), 22u);
}

TEST(GaugeScene, NeedleAndValueTextForSetValues) {
    struct Case {
        double set;
        double angle;
        const char* text;
    };
    // 850 gives 210 − 850 · 0.03 = 184.5. The ties 2.5 and 3.5 print as "2" and "4", so halves
    // round to the even number, while the needle keeps the unrounded value. Input outside the
    // scale is clamped for needle and text alike, −0.4 prints without a minus sign, NaN counts as
    // 0 and infinity as the maximum.
    const Case cases[] = {
        {0, 210, "0"},       {850, 184.5, "850"},     {-5, 210, "0"},      {9000, -30, "8000"},
        {8000, -30, "8000"}, {2.5, 209.925, "2"},     {3.5, 209.895, "4"}, {-0.4, 210, "0"},
        {NAN, 210, "0"},     {INFINITY, -30, "8000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        const Scene scene = gauge_scene(TACHO, c.set);
        const LineItem needle = needle_of(scene);
        ASSERT_EQ(needle.points.size(), 2u);
        EXPECT_EQ(needle.points[0], CENTRE);
        EXPECT_NEAR(test::distance(CENTRE, needle.points[1]), 86, 1e-9);
        EXPECT_NEAR(angle_between(CENTRE, needle.points[1]), normalized_angle(c.angle), 1e-9);
        EXPECT_EQ(value_text_of(scene), c.text);
    }
    EXPECT_DOUBLE_EQ(needle_angle(850, 8000), 184.5);
}

// The widget stores the clamped value, so value() returns 8000 after 9000 was set. Setting the
// same value twice must leave an equal scene.
TEST(RoundGauge, StartsAtZeroAndClampsWhatItIsGiven) {
    RoundGauge gauge(nullptr, "TACÓMETRO", "RPM", 8000, COLORS.blue, 6500.0);
    EXPECT_EQ(gauge.size(), QSize(330, 270));
    EXPECT_EQ(gauge.background(), COLORS.panel);
    EXPECT_EQ(gauge.value(), 0.0);
    EXPECT_EQ(gauge.scene(), gauge_scene(TACHO, 0.0));

    gauge.set_value(9000);
    EXPECT_EQ(gauge.value(), 8000);
    gauge.set_value(-5);
    EXPECT_EQ(gauge.value(), 0);
    gauge.set_value(850);
    const Scene first = gauge.scene();
    gauge.set_value(850);
    EXPECT_EQ(gauge.scene(), first);
    EXPECT_EQ(value_text_of(first), "850");
}

// An aged value: the same picture, every color moved toward the background; the value stays,
// and the gauge comes back whole.
TEST(RoundGauge, FadedKeepsThePictureAndTheValue) {
    const Scene live = gauge_scene(TACHO, 850.0);
    const Scene faded = faded_scene(live, COLORS.panel);
    ASSERT_EQ(faded.size(), live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        // index() tells which kind of item the variant holds, so fading may not replace, drop or
        // reorder items; std::get below relies on that.
        ASSERT_EQ(faded.items[i].index(), live.items[i].index());
        if (const auto* text = std::get_if<TextItem>(&live.items[i])) {
            const auto& dim = std::get<TextItem>(faded.items[i]);
            EXPECT_EQ(dim.text, text->text);
            EXPECT_EQ(dim.at, text->at);
            EXPECT_EQ(dim.color, text->color.toward(COLORS.panel, FADED_SHARE));
            EXPECT_NE(dim.color, text->color);
        }
        if (const auto* line = std::get_if<LineItem>(&live.items[i])) {
            EXPECT_EQ(std::get<LineItem>(faded.items[i]).points, line->points);
        }
    }
    // Half of 255 is 127.5, which rounds up to 0x80. A colour already equal to its target stays
    // unchanged at whatever share.
    EXPECT_EQ(Color::hex("#FF0000").toward(Color::hex("#000000"), 0.5), Color::hex("#800000"));
    EXPECT_EQ(Color::hex("#102030").toward(Color::hex("#102030"), FADED_SHARE),
              Color::hex("#102030"));

    RoundGauge gauge(nullptr, "TACÓMETRO", "RPM", 8000, COLORS.blue, 6500.0);
    gauge.set_value(850);
    // Fading is a state of its own beside the value: it changes the scene but not value(), and it
    // survives a later set_value until it is switched off.
    gauge.set_faded(true);
    EXPECT_EQ(gauge.scene(), faded);
    EXPECT_EQ(gauge.value(), 850);
    gauge.set_value(900);  // still aged until told otherwise
    EXPECT_EQ(gauge.scene(), faded_scene(gauge_scene(TACHO, 900.0), COLORS.panel));
    gauge.set_faded(false);
    EXPECT_EQ(gauge.scene(), gauge_scene(TACHO, 900.0));
}

// With a scale that starts at 0, a maximum of 0 leaves no span to divide the angle by, and NaN
// gives no usable span either. The constructor throws, so no such gauge comes to exist.
TEST(RoundGauge, RefusesAScaleWithoutRange) {
    EXPECT_THROW(RoundGauge(nullptr, "T", "U", 0, COLORS.blue), std::invalid_argument);
    EXPECT_THROW(RoundGauge(nullptr, "T", "U", NAN, COLORS.blue), std::invalid_argument);
}

TEST(RoundGauge, CrosshairOnEnterStaysWithAHoverNoteAttached) {
    RoundGauge gauge(nullptr, "VELOCÍMETRO", "km/h", 240, COLORS.green);
    Tooltip::attach(&gauge, "Velocímetro");
    gauge.show();
    // Checked before the event, so that the cross seen afterwards can be put down to entering.
    EXPECT_NE(gauge.cursor().shape(), Qt::CrossCursor);
    // The event is sent by hand with local, scene and global positions. sendEvent delivers it
    // before returning, so no event loop has to run. Cursor and hover note must both react to this
    // one event; neither may swallow it.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&gauge, &enter);
    EXPECT_EQ(gauge.cursor().shape(), Qt::CrossCursor);
    auto* note = gauge.findChild<Tooltip*>();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->delay_pending());
}

TEST(RoundGaugeSmoke, PaintsDiscNeedleAndBackground) {
    const QImage image = render_scene(gauge_scene(TACHO, 850), 330, 270, COLORS.panel);
    // Along the needle, clear of the hub.
    for (double d : {30.0, 50.0, 70.0}) {
        // The hub has radius 6 and the needle length 86, so distances 30, 50 and 70 fall on the
        // needle alone.
        const Point p = gauge_point(184.5, d);
        EXPECT_TRUE(test::near_color(image.pixel(int(p.x), int(p.y)), COLORS.blue)) << d;
    }
    // This pixel is about 55 from the centre at roughly 35°, inside the disc and away from needle,
    // labels and texts. The next one, (5, 5), lies outside the disc's box.
    EXPECT_TRUE(test::near_color(image.pixel(210, 100), Color::hex("#080B0D")));
    EXPECT_TRUE(test::near_color(image.pixel(5, 5), COLORS.panel));
    // The red zone at 5° on the scale circle, between the ticks at 0° and 30°.
    const Point red = gauge_point(5, 101);
    EXPECT_TRUE(test::near_color(image.pixel(int(red.x), int(red.y)), COLORS.red));
}

// A dial whose channel has no known range starts at 1: its labels still step, never
// "0 0 0 0 0 1".
TEST(RoundGauge, SmallScalesKeepTheirStepsApart) {
    // The decimals follow the step, not the maximum: a step of 0.2 needs one, while 0.02 is
    // divided into steps of 0.005 and needs three, also for "0.000".
    const struct {
        double maximum;
        std::vector<std::string> labels;
    } cases[] = {
        {1.0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0.5, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
        {0.02, {"0.000", "0.005", "0.010", "0.015", "0.020"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        for (const TextItem& label :
             labels_of(gauge_scene({"X", "", c.maximum, COLORS.blue, std::nullopt}, 0.0)))
            labels.push_back(label.text);
        EXPECT_EQ(labels, c.labels) << c.maximum;
    }
}

}  // namespace
}  // namespace qz

#include "widgets/dashboard_scene.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "dashboards/dashboard_defaults.h"
#include "definitions/front_page.h"
#include "definitions/output_channels.h"
#include "widgets/dashboard_view.h"
#include "widgets/round_gauge.h"
#include "widgets/scene.h"
#include "widgets/widget_test_support.h"

namespace qz {
namespace {

std::vector<std::string> texts_of(const Scene& scene) {
    std::vector<std::string> out;
    for (const SceneItem& item : scene.items)
        if (const auto* t = std::get_if<TextItem>(&item)) out.push_back(t->text);
    return out;
}

bool has_text(const Scene& scene, const std::string& text) {
    const auto all = texts_of(scene);
    return std::find(all.begin(), all.end(), text) != all.end();
}

const Box RECT{100, 50, 500, 350};

// Where a text is painted at `ppp` pixels per point: its box as the painter places it.
Box painted_box(const TextItem& text, double ppp) {
    const QFontMetricsF metrics(to_qfont(*text.font, ppp));
    const double width = metrics.horizontalAdvance(QString::fromStdString(text.text));
    const double height = metrics.height();
    return {text.at.x - width / 2, text.at.y - height / 2, text.at.x + width / 2,
            text.at.y + height / 2};
}

// The distance from `p` to the nearest point of `box`.
double distance_to_box(Point p, const Box& box) {
    const double dx = std::max({box.x0 - p.x, 0.0, p.x - box.x1});
    const double dy = std::max({box.y0 - p.y, 0.0, p.y - box.y1});
    return std::hypot(dx, dy);
}

// A channel that is not delivered reads "—" on every kind that shows a value; a delivered one
// reads at the widget's digits.
TEST(DashboardScene, UndeliveredChannelsReadAsADash) {
    for (WidgetKind kind : {WidgetKind::dial, WidgetKind::horizontal_bar, WidgetKind::vertical_bar,
                            WidgetKind::digital, WidgetKind::lamp}) {
        DashboardWidget w = new_widget(kind, 0, 0, "afr", {});
        w.digits = 2;
        const Scene missing = widget_scene({&w, WidgetState{}}, RECT);
        EXPECT_TRUE(has_text(missing, "—")) << widget_kind_key(kind);
        if (kind == WidgetKind::lamp) continue;
        WidgetState state;
        state.value = 14.666;
        const Scene shown = widget_scene({&w, state}, RECT);
        EXPECT_FALSE(has_text(shown, "—")) << widget_kind_key(kind);
        const auto all = texts_of(shown);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const std::string& t) {
            return t.find("14.67") == 0;
        })) << widget_kind_key(kind);
    }
}

// A lamp names what it watches (a front page's indicator text) whether its state is known or not.
TEST(DashboardScene, LampsShowTheirTitle) {
    DashboardWidget w = new_widget(WidgetKind::lamp, 0, 0, "", {});
    w.title = "Ventilador";
    w.on_text = "Ventilador";
    w.off_text = "";
    const Scene unknown = widget_scene({&w, WidgetState{}}, RECT);
    EXPECT_TRUE(has_text(unknown, "Ventilador"));
    EXPECT_TRUE(has_text(unknown, "—"));
    WidgetState off;
    off.lit = false;
    EXPECT_TRUE(has_text(widget_scene({&w, off}, RECT), "Ventilador"));
}

// The dial keeps the round gauge's face but reads the widget's own scale, whatever its start.
TEST(DashboardScene, DialLabelsFollowTheWidgetsScale) {
    DashboardWidget w = new_widget(WidgetKind::dial, 0, 0, "afr", {});
    w.minimum = 10;
    w.maximum = 20;
    w.danger = {std::nullopt, 17.0};
    WidgetState state;
    state.value = 15.0;
    const auto all = texts_of(widget_scene({&w, state}, RECT));
    for (const char* label : {"10", "12", "14", "16", "18", "20"})
        EXPECT_TRUE(std::find(all.begin(), all.end(), label) != all.end()) << label;
}

// The dial's title stands clear of its scale at every size and shape: its painted box lies
// outside the disc, rim included, while every tick and number lies inside it.
TEST(DashboardScene, DialTitleStaysClearOfTheScale) {
    const Box rects[] = {
        {0, 0, 90, 75},   {0, 0, 160, 130}, {10, 20, 330, 290}, {0, 0, 900, 700},
        {0, 0, 900, 180}, {0, 0, 170, 800}, {0, 0, 1900, 1000},
    };
    const char* titles[] = {"RPM", "Temperatura del refrigerante", "PRESIÓN DE COMBUSTIBLE"};
    for (const Box& rect : rects)
        for (const char* title : titles)
            for (double ppp : {1.0, 4.0 / 3.0, 2.0}) {
                SCOPED_TRACE(testing::Message() << rect.x1 - rect.x0 << "x" << rect.y1 - rect.y0
                                                << " " << title << " ppp " << ppp);
                DashboardWidget w = new_widget(WidgetKind::dial, 0, 0, "rpm", {});
                w.title = title;
                WidgetState state;
                state.value = 3000;
                const WidgetLayers layers = widget_layers({&w, state}, rect, ppp);
                std::optional<OvalItem> disc;
                for (const SceneItem& item : layers.face.items)
                    if (const auto* oval = std::get_if<OvalItem>(&item); oval && !disc)
                        disc = *oval;
                ASSERT_TRUE(disc);
                const Point centre{(disc->box.x0 + disc->box.x1) / 2,
                                   (disc->box.y0 + disc->box.y1) / 2};
                const double rim = (disc->box.x1 - disc->box.x0) / 2 + disc->width / 2;
                int titles_seen = 0;
                for (const SceneItem& item : layers.face.items) {
                    if (const auto* line = std::get_if<LineItem>(&item)) {
                        for (Point p : line->points) EXPECT_LT(test::distance(centre, p), rim);
                    }
                    const auto* text = std::get_if<TextItem>(&item);
                    if (!text) continue;
                    const Box box = painted_box(*text, ppp);
                    if (text->text == title) {
                        ++titles_seen;
                        EXPECT_GT(distance_to_box(centre, box), rim + 0.5);
                        EXPECT_GE(box.y0, rect.y0 - 0.5);
                        EXPECT_LE(box.y1, rect.y1 + 0.5);
                        EXPECT_GE(box.x0, rect.x0 - 0.5);
                        EXPECT_LE(box.x1, rect.x1 + 0.5);
                    } else {
                        // The numbers of the scale: wholly inside the rim.
                        for (Point corner : {Point{box.x0, box.y0}, Point{box.x1, box.y0},
                                             Point{box.x0, box.y1}, Point{box.x1, box.y1}})
                            EXPECT_LT(test::distance(centre, corner), rim) << text->text;
                    }
                }
                EXPECT_EQ(titles_seen, 1);
            }
}

// The dial numbers its scale at round steps of the widget's own range, whatever its start.
TEST(DashboardScene, DialNumbersItsScaleAtRoundSteps) {
    const struct {
        double minimum, maximum;
        std::vector<std::string> labels;
    } cases[] = {
        {0, 250, {"0", "50", "100", "150", "200", "250"}},
        {-2, 110, {"0", "20", "40", "60", "80", "100"}},
        {0, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {0, 15, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5", "15.0"}},
    };
    for (const auto& c : cases) {
        DashboardWidget w = new_widget(WidgetKind::dial, 0, 0, "map", {});
        w.minimum = c.minimum;
        w.maximum = c.maximum;
        w.digits = 1;
        WidgetState state;
        state.value = c.maximum;  // its own text, 1 decimal, is no scale number
        const Scene s = widget_scene({&w, state}, RECT);
        std::vector<std::string> labels;
        for (const SceneItem& item : s.items)
            if (const auto* t = std::get_if<TextItem>(&item); t && t->color == COLORS.silver)
                labels.push_back(t->text);
        EXPECT_EQ(labels, c.labels) << c.minimum << ".." << c.maximum;
    }
}

// The color a coolant value is drawn in follows the definition's limits in the channel's own
// units: a warm engine is never red, an overheating one is, whichever units the file's CELSIUS
// choice gave the channel and whatever units its gauge is written in. The standard CLT channel,
// whose own color is the danger red, is not red while normal either.
TEST(DashboardScene, CoolantIsRedOnlyInItsDangerBand) {
    const std::string path = QZ_TEST_DATA_DIR "/definitions/ms2_temperatures.ini";
    DefinitionSettings fahrenheit;
    fahrenheit.set.clear();
    for (const DefinitionSettings& settings : {DefinitionSettings{}, fahrenheit}) {
        const bool celsius = settings.set.count("CELSIUS") > 0;
        SCOPED_TRACE(celsius ? "CELSIUS" : "Fahrenheit");
        const OutputChannelDefinition channels = load_output_channels(path, settings);
        const auto gauges =
            gauges_in_channel_units(load_gauge_configurations(path, settings), channels);
        const auto in_channel_units = [&](double celsius_value) {
            return celsius ? celsius_value : celsius_value * 9.0 / 5.0 + 32.0;
        };
        std::vector<DashboardWidget> widgets =
            front_page_dashboard(load_front_page(path), gauges).widgets;
        ASSERT_FALSE(widgets.empty());
        ASSERT_EQ(widgets[0].channel, "coolant");
        for (WidgetKind kind : {WidgetKind::digital, WidgetKind::vertical_bar})
            widgets.push_back(new_widget(kind, 0, 0, "coolant", gauges));
        for (const DashboardWidget& w : widgets) {
            if (w.channel != "coolant") continue;
            SCOPED_TRACE(widget_kind_key(w.kind));
            for (double temperature : {25.0, 30.0, 36.0, 42.0, 47.0, 110.0}) {
                SCOPED_TRACE(temperature);
                WidgetState state;
                state.value = in_channel_units(temperature);
                state.level = band_level(w, state.value);
                EXPECT_EQ(state.level == BandLevel::danger, temperature > 100);
                bool red = false;
                for (const SceneItem& item : widget_scene({&w, state}, RECT).items)
                    if (const auto* t = std::get_if<TextItem>(&item))
                        red = red || (t->text.find(widget_value_text(w, state.value)) == 0 &&
                                      t->color == COLORS.red);
                EXPECT_EQ(red, temperature > 100);
            }
        }
    }
    // The standard channel, as a line profile or a definition's coolant delivers it in °C.
    for (WidgetKind kind : {WidgetKind::dial, WidgetKind::digital, WidgetKind::vertical_bar}) {
        const DashboardWidget w = new_widget(kind, 0, 0, "clt", {});
        for (double temperature : {25.0, 47.0, 110.0}) {
            WidgetState state;
            state.value = temperature;
            state.level = band_level(w, state.value);
            bool red = false;
            for (const SceneItem& item : widget_scene({&w, state}, RECT).items)
                if (const auto* t = std::get_if<TextItem>(&item))
                    red = red || (t->text.find(widget_value_text(w, state.value)) == 0 &&
                                  t->color == COLORS.red);
            EXPECT_EQ(red, temperature > 100) << widget_kind_key(kind) << " " << temperature;
        }
    }
}

// Danger turns the value red and the panel flashes: red on the flash's on phase, dark off.
TEST(DashboardScene, DangerIsRedAndFlashes) {
    DashboardWidget w = new_widget(WidgetKind::digital, 0, 0, "clt", {});
    WidgetState state;
    state.value = 108;
    state.level = BandLevel::danger;
    state.alarm = true;
    auto panel_fill = [&](bool flash_on) {
        const Scene s = widget_scene({&w, state, nullptr, 0.0, flash_on}, RECT);
        return std::get<PolygonItem>(s.items.front()).fill;
    };
    EXPECT_NE(panel_fill(true), panel_fill(false));
    EXPECT_EQ(panel_fill(false), COLORS.panel);
    const Scene s = widget_scene({&w, state}, RECT);
    bool red_value = false;
    for (const SceneItem& item : s.items)
        if (const auto* t = std::get_if<TextItem>(&item))
            red_value = red_value || (t->text == "108" && t->color == COLORS.red);
    EXPECT_TRUE(red_value);
    EXPECT_EQ(level_color(BandLevel::warning, COLORS.blue), COLORS.amber);
    EXPECT_EQ(level_color(BandLevel::normal, COLORS.blue), COLORS.blue);
}

// Everything a widget draws stays inside its rectangle.
TEST(DashboardScene, EveryKindDrawsInsideItsRectangle) {
    for (WidgetKind kind : ALL_WIDGET_KINDS) {
        DashboardWidget w = new_widget(kind, 0, 0, "rpm", {});
        std::vector<std::deque<TimedValue>> traces(1);
        for (int i = 0; i < 50; ++i) traces[0].push_back({100.0 + i * 0.5, 800.0 + i * 100});
        WidgetState state;
        state.value = 3000;
        state.lit = true;
        const Scene s = widget_scene({&w, state, &traces, 125.0, true}, RECT);
        auto inside = [&](Point p) {
            return p.x >= RECT.x0 - 0.5 && p.x <= RECT.x1 + 0.5 && p.y >= RECT.y0 - 0.5 &&
                   p.y <= RECT.y1 + 0.5;
        };
        for (const SceneItem& item : s.items) {
            std::vector<Point> points;
            if (const auto* l = std::get_if<LineItem>(&item)) points = l->points;
            if (const auto* p = std::get_if<PolygonItem>(&item)) points = p->points;
            if (const auto* o = std::get_if<OvalItem>(&item))
                points = {{o->box.x0, o->box.y0}, {o->box.x1, o->box.y1}};
            for (Point p : points) EXPECT_TRUE(inside(p)) << widget_kind_key(kind);
        }
    }
}

TEST(DashboardScene, TheStandardDashboardPaintsAtBothScreenSizes) {
    DashboardView view;
    view.set_dashboard(standard_dashboard());
    for (QSize size : {QSize(1920, 1080), QSize(1366, 768)}) {
        const QImage image = view.render(size);
        EXPECT_EQ(image.size(), size);
        EXPECT_NE(image.pixel(size.width() / 2, size.height() / 4),
                  image.pixel(size.width() - 1, size.height() - 1));
    }
}

// The face layer is what the view keeps painted between ticks: it must not change with the
// value, or a tick would show a stale picture; the moving layer must.
TEST(DashboardScene, OnlyTheMovingLayerFollowsTheValue) {
    for (WidgetKind kind : ALL_WIDGET_KINDS) {
        DashboardWidget w = new_widget(kind, 0, 0, "rpm", {});
        w.maximum = 8000;
        w.warning = {std::nullopt, 6000.0};
        if (kind == WidgetKind::graph) w.graph_channels = {"rpm"};
        std::vector<std::deque<TimedValue>> low_trace{{{1.0, 900.0}, {2.0, 1000.0}}};
        std::vector<std::deque<TimedValue>> high_trace{{{1.0, 900.0}, {2.0, 5000.0}}};
        WidgetState low, high;
        low.value = 1000.0;
        high.value = 5000.0;
        low.lit = false;
        high.lit = true;
        const WidgetLayers a = widget_layers({&w, low, &low_trace, 2.0, true}, RECT);
        const WidgetLayers b = widget_layers({&w, high, &high_trace, 2.0, true}, RECT);
        EXPECT_EQ(a.face, b.face) << widget_kind_key(kind);
        if (kind != WidgetKind::label) {
            EXPECT_NE(a.live, b.live) << widget_kind_key(kind);
        }
    }
}

// A view that has painted other values before paints a tick exactly as a fresh view does: the
// kept faces never show an old value, an old title or an old place.
TEST(DashboardScene, KeptFacesPaintAsAFreshView) {
    Dashboard d = standard_dashboard();
    auto samples_at = [](double rpm, double clt) {
        Sample s;
        s.valid = true;
        s.timestamp = 10.0;
        s.rpm = rpm;
        s.clt = clt;
        s.map = 60;
        s.delivered = LINE_PROFILE_CHANNELS;
        return std::vector<Sample>{s};
    };
    const QSize size(1366, 768);
    DashboardView used;
    used.set_dashboard(d);
    used.show_samples(samples_at(2000, 60));
    (void)used.render(size);
    d.widgets[0].title = "Motor";
    d.widgets[1].x += GRID_X;
    used.set_dashboard(d);
    used.show_samples(samples_at(6500, 112));
    DashboardView fresh;
    fresh.set_dashboard(d);
    fresh.show_samples(samples_at(6500, 112));
    EXPECT_EQ(used.render(size), fresh.render(size));
}

}  // namespace
}  // namespace qz

#include "dashboards/dashboard_live.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dashboards/dashboard_defaults.h"
#include "telemetry/channels.h"

namespace qz {
namespace {

// The channels of an ECU source named "ecu" whose samples carry `names`, in that order.
std::shared_ptr<const SampleChannels> ecu_channels(std::vector<std::string> names,
                                                   std::string source = "ecu") {
    return std::make_shared<const SampleChannels>(std::move(source), std::move(names),
                                                  std::vector<std::optional<int>>{},
                                                  std::array<std::optional<int>, CHANNEL_COUNT>{});
}

Sample sample_at(double t, std::initializer_list<std::pair<Channel, double>> values,
                 std::vector<double> extra = {},
                 std::shared_ptr<const SampleChannels> channels = {}) {
    Sample s;
    s.valid = true;
    s.timestamp = t;
    for (const auto& [channel, value] : values) {
        field_of(s, channel) = value;
        s.delivered.add(channel);
    }
    if (!extra.empty()) s.extra = std::make_shared<const std::vector<double>>(std::move(extra));
    s.channels = std::move(channels);
    return s;
}

TEST(DashboardDefaults, FrontPageGaugesBecomeDialsAndIndicatorsLamps) {
    const auto path = QZ_TEST_DATA_DIR "/dashboards/front_page.ini";
    const Dashboard d =
        front_page_dashboard(load_front_page(path), load_gauge_configurations(path));
    // Slots 1-5 in order; "loopsGauge" has no plain scale and "missingGauge" is not configured.
    ASSERT_EQ(d.widgets.size(), 6u);
    const char* channels[] = {"rpm", "coolant", "afr", "oilPressure"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d.widgets[i].kind, WidgetKind::dial) << i;
        EXPECT_EQ(d.widgets[i].channel, channels[i]) << i;
    }
    const DashboardWidget& clt = d.widgets[1];
    EXPECT_EQ(clt.title, "Refrigerante");
    EXPECT_EQ(clt.units, "°C");
    EXPECT_EQ(clt.minimum, -40);
    EXPECT_EQ(clt.maximum, 130);
    EXPECT_EQ(clt.warning, (Band{0.0, 100.0}));
    EXPECT_EQ(clt.danger, (Band{-15.0, 105.0}));
    EXPECT_EQ(d.widgets[2].digits, 2);
    // A band limit at the scale's end ("0" for none) is no band.
    EXPECT_EQ(d.widgets[3].danger, (Band{100.0, 700.0}));
    const DashboardWidget& running = d.widgets[4];
    EXPECT_EQ(running.kind, WidgetKind::lamp);
    EXPECT_EQ(running.condition, "running");
    EXPECT_EQ(running.on_text, "En marcha");
    EXPECT_FALSE(running.alarm);
    EXPECT_TRUE(d.widgets[5].alarm);  // lit on red
    // Everything lies on the canvas, the gauges in a row of four above the lamps.
    for (const DashboardWidget& w : d.widgets) {
        EXPECT_GE(w.x, 0.0);
        EXPECT_LE(w.x + w.width, 1.0);
        EXPECT_LE(w.y + w.height, 1.0);
    }
    EXPECT_DOUBLE_EQ(d.widgets[4].y - d.widgets[0].y, 1.0 - 0.08);
    EXPECT_TRUE(front_page_dashboard({}, {}).widgets.empty());
}

TEST(DashboardDefaults, StandardDashboardShowsOnlyStandardChannels) {
    const Dashboard d = standard_dashboard();
    ASSERT_FALSE(d.widgets.empty());
    for (const DashboardWidget& w : d.widgets) {
        if (!w.channel.empty()) {
            EXPECT_TRUE(channel_by_key(w.channel)) << w.channel;
        }
        for (const std::string& c : w.graph_channels) EXPECT_TRUE(channel_by_key(c)) << c;
        EXPECT_GT(w.maximum, w.minimum);
    }
}

// A widget's channel entering its danger band raises one alarm line; staying in it raises no
// more; leaving and entering again raises it again. Warning is not an alarm.
TEST(DashboardAlarm, EnteringTheDangerBandRaisesOneStatusLine) {
    Dashboard d;
    DashboardWidget clt = new_widget(WidgetKind::vertical_bar, 0, 0, "clt", {});
    clt.danger = {std::nullopt, 105.0};
    clt.warning = {std::nullopt, 100.0};
    d.widgets.push_back(clt);
    DashboardWidget oil;
    oil.kind = WidgetKind::digital;
    oil.channel = "oilPressure";
    oil.title = "Aceite";
    oil.units = "kPa";
    oil.maximum = 800;
    oil.danger = {100.0, std::nullopt};
    d.widgets.push_back(oil);

    DashboardMonitor monitor;
    monitor.set_extra_names({"oilPressure"}, "ecu");
    const auto oil_channels = ecu_channels({"oilPressure"});
    monitor.set_dashboard(d);
    const struct {
        double clt;
        double oil;
        std::vector<std::string> raised;
        BandLevel clt_level;
    } steps[] = {
        {90, 300, {}, BandLevel::normal},
        {101, 300, {}, BandLevel::warning},
        {108.4, 300, {"ALARMA · CLT 108 °C"}, BandLevel::danger},
        {110, 300, {}, BandLevel::danger},
        {104, 80, {"ALARMA · Aceite 80 kPa"}, BandLevel::warning},
        {108, 80, {"ALARMA · CLT 108 °C"}, BandLevel::danger},
        {105, 100, {}, BandLevel::warning},  // the limit itself is not in the band
    };
    double t = 1000;
    for (const auto& step : steps) {
        t += 0.1;
        const auto raised =
            monitor.update({sample_at(t, {{Channel::clt, step.clt}}, {step.oil}, oil_channels)});
        EXPECT_EQ(raised, step.raised) << step.clt;
        EXPECT_EQ(monitor.states()[0].level, step.clt_level) << step.clt;
    }
    // A channel not delivered shows nothing and raises nothing.
    EXPECT_TRUE(monitor.update({sample_at(t + 1, {{Channel::rpm, 900}})}).empty());
    EXPECT_FALSE(monitor.states()[0].value);
    EXPECT_FALSE(monitor.states()[1].value);
    EXPECT_FALSE(monitor.any_alarm());
}

// Lamps follow their condition over standard and definition channels; an alarm lamp raises the
// alarm when it lights; a condition that cannot be had leaves the lamp unknown.
TEST(DashboardAlarm, LampsFollowTheirConditionAndCanBeAlarms) {
    Dashboard d;
    auto lamp = [&](std::string condition, std::string channel, bool alarm) {
        DashboardWidget w;
        w.kind = WidgetKind::lamp;
        w.condition = std::move(condition);
        w.channel = std::move(channel);
        w.on_text = "CALIENTE";
        w.alarm = alarm;
        d.widgets.push_back(w);
    };
    lamp("clt > 100", "", true);
    lamp("(knock & 1) && rpm > 3000", "", false);
    lamp("", "knock", false);  // a bit channel: lit while not 0
    lamp("unknownThing > 1", "", true);
    DashboardMonitor monitor;
    monitor.set_extra_names({"knock"}, "ecu");
    const auto knock_channels = ecu_channels({"secl", "knock"});
    monitor.set_dashboard(d);
    const struct {
        double clt, rpm, knock;
        std::optional<bool> lit[4];
        std::vector<std::string> raised;
    } steps[] = {
        {90, 2000, 0, {false, false, false, std::nullopt}, {}},
        {101, 4000, 1, {true, true, true, std::nullopt}, {"ALARMA · CALIENTE"}},
        {102, 2000, 3, {true, false, true, std::nullopt}, {}},
        {99, 4000, 2, {false, false, true, std::nullopt}, {}},
    };
    double t = 50;
    for (const auto& step : steps) {
        t += 1;
        const auto raised =
            monitor.update({sample_at(t, {{Channel::clt, step.clt}, {Channel::rpm, step.rpm}},
                                      {7, step.knock}, knock_channels)});
        EXPECT_EQ(raised, step.raised) << step.clt;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(monitor.states()[i].lit, step.lit[i]) << i;
    }
    // Another source's samples (another definition's, the adapter's) hold none of these
    // channels, whatever stands at their positions or whatever they are called there: the bit
    // lamp is unknown, never lit by another channel's value.
    for (const auto& other : {ecu_channels({"knock", "secl"}, "otra"), ecu_channels({"x", "y"})}) {
        t += 1;
        monitor.update({sample_at(t, {{Channel::clt, 90}, {Channel::rpm, 4000}}, {1, 1}, other)});
        EXPECT_EQ(monitor.states()[2].lit, std::nullopt);
    }
}

TEST(DashboardAlarm, GraphsKeepTheirWindowOfEveryNewSample) {
    Dashboard d;
    DashboardWidget graph = new_widget(WidgetKind::graph, 0, 0, "rpm", {});
    graph.graph_channels = {"rpm", "map"};
    graph.window_s = 2.0;
    d.widgets.push_back(graph);
    DashboardMonitor monitor;
    monitor.set_dashboard(d);
    std::vector<Sample> recent;
    for (int i = 0; i < 10; ++i)
        recent.push_back(sample_at(100 + i * 0.5, {{Channel::rpm, 1000.0 + i}}));
    monitor.update(recent);
    // The same samples again (the next tick's snapshot overlaps) add nothing.
    monitor.update(recent);
    const auto& rpm = monitor.traces()[0][0];
    ASSERT_EQ(rpm.size(), 5u);  // 102.5 … 104.5: the last two seconds
    EXPECT_EQ(rpm.front().v, 1005.0);
    EXPECT_EQ(rpm.back().v, 1009.0);
    EXPECT_TRUE(monitor.traces()[0][1].empty());  // map not delivered
}

}  // namespace
}  // namespace qz

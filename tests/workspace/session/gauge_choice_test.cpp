/*
 * Checks how a gauge gets its scale, its reading and its digits, without a window or an ECU. The
 * readings come from a hand-built sample whose extra values are matched by position to a
 * definition's channel names. That match counts when the sample and the definition name the same
 * source. The dial test goes on to the drawn scene, so the digits are checked in the text as well.
 */
#include "workspace/session/gauge_choice.h"

#include <gtest/gtest.h>

#include "telemetry/sample_channels.h"

namespace qz {
namespace {

TEST(RoundScaleAbove, NextRoundNumberWithRoom) {
    // Room means more than fitting: 0.95 goes to 2 and 4.6 to 10, though 1 and 5 would hold them,
    // while 90 still gets 100. Zero, negative and NaN maxima fall back to 1, and 0.3 gets 1 as
    // well.
    const struct {
        double seen;
        double scale;
    } cases[] = {
        {0.0, 1.0},       {-5.0, 1.0},       {NAN, 1.0},     {0.3, 1.0},    {0.95, 2.0},
        {1.9, 2.5},       {4.0, 5.0},        {4.6, 10.0},    {90.0, 100.0}, {1234.0, 2000.0},
        {2200.0, 2500.0}, {9500.0, 20000.0}, {1e300, 2e300},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(round_scale_above(c.seen), c.scale) << c.seen;
}

TEST(GaugeReading, StandardAndDefinitionChannelsHonestAboutWhatCame) {
    DefinitionGaugeChannels definition;
    definition.names = {"rpm", "oilPressure"};
    definition.source = "ecu";
    Sample s;
    s.rpm = 900;
    s.delivered = {Channel::rpm};
    s.channels = std::make_shared<const SampleChannels>(
        "ecu", std::vector<std::string>{"rpm", "oilPressure"}, std::vector<std::optional<int>>{},
        std::array<std::optional<int>, CHANNEL_COUNT>{});
    EXPECT_EQ(gauge_reading(s, "rpm", definition), 900.0);
    // The sample did not list map as delivered, so there is no reading rather than the field's
    // default.
    EXPECT_EQ(gauge_reading(s, "map", definition), std::nullopt);
    EXPECT_EQ(gauge_reading(s, "oilPressure", definition), std::nullopt);
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{900.0, 310.0});
    EXPECT_EQ(gauge_reading(s, "oilPressure", definition), 310.0);
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{900.0, NAN});
    EXPECT_EQ(gauge_reading(s, "oilPressure", definition), std::nullopt);
    // The vector now ends before oilPressure's index 1, which must give no reading instead of a
    // read past the end.
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{900.0});
    EXPECT_EQ(gauge_reading(s, "oilPressure", definition), std::nullopt);
    // Another source's value at the same place is not this channel's.
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{900.0, 310.0});
    definition.source = "otra definición";
    EXPECT_EQ(gauge_reading(s, "oilPressure", definition), std::nullopt);
}

// A definition channel's dial shows its value at the channel's resolution: its gauge's digits,
// else its scale's decimals; the dial's middle is drawn with them.
TEST(GaugeDialDigits, ADefinitionChannelShowsAtItsResolution) {
    DefinitionGaugeChannels definition;
    definition.names = {"lambda", "oilPressure", "dwell"};
    definition.units = {"λ", "kPa", "ms"};
    // One entry short on purpose: dwell has no decimals and falls back to 0 digits. For lambda the
    // gauge's 2 digits win over the 3 here, so 0.98765 is drawn as 0.99.
    definition.decimals = {3, 1};
    GaugeConfiguration lambda_gauge;
    lambda_gauge.name = "lambdaGauge";
    lambda_gauge.channel = "lambda";
    lambda_gauge.high = 1.5;
    lambda_gauge.value_digits = 2;
    definition.gauges = {lambda_gauge};
    const struct {
        const char* key;
        int digits;
        const char* middle;  // 0.98765 on the dial
    } cases[] = {{"lambda", 2, "0.99"}, {"oilPressure", 1, "1.0"}, {"dwell", 0, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const GaugeDial dial = gauge_dial(c.key, definition, 2.0);
        EXPECT_EQ(dial.digits, c.digits);
        // The value is drawn just before the unit, the scene's last item.
        const Scene scene = gauge_scene(dial, 0.98765);
        // Guards the unsigned size() - 2 below, which would wrap round on a shorter scene.
        ASSERT_GE(scene.items.size(), 2u);
        EXPECT_EQ(std::get<TextItem>(scene.items[scene.items.size() - 2]).text, c.middle);
    }
}

}  // namespace
}  // namespace qz

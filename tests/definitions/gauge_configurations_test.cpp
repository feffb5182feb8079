#include "definitions/gauge_configurations.h"

#include <gtest/gtest.h>

#include <string>

#include "definitions/output_channels.h"

namespace qz {
namespace {

std::vector<GaugeConfiguration> gauges_of(const std::string& text) {
    return read_gauge_configurations(preprocess_definition(text));
}

TEST(GaugeConfigurations, ReadsGaugesOfEveryCategoryUnderTheActiveBranch) {
    const auto gauges = gauges_of(
        "[GaugeConfigurations]\n"
        "   gaugeCategory = \"Motor\"\n"
        "   tachometer = rpm, \"Engine, Speed\", \"RPM\", 0, 8000, 300, 600, 6500, 7200, 0, 0\n"
        "#if CELSIUS\n"
        "   cltGauge = coolant, \"Coolant\", \"°C\", -40, 120, -15, 0, 95, 105, 0, 0\n"
        "#else\n"
        "   cltGauge = coolant, \"Coolant\", \"°F\", -40, 250, 0, 30, 200, 220, 0, 0\n"
        "#endif\n"
        "[Other]\n"
        "   notAGauge = tps, \"TPS\", \"%\", 0, 100, 0, 0, 90, 95, 0, 0\n");
    ASSERT_EQ(gauges.size(), 2u);
    EXPECT_EQ(gauges[0], (GaugeConfiguration{"tachometer", "rpm", "Engine, Speed", "RPM", 0, 8000,
                                             6500.0, 7200.0, 300.0, 600.0, 0}));
    EXPECT_EQ(gauges[1].units, "°C");
    EXPECT_EQ(gauges[1].low, -40);
    EXPECT_EQ(gauges[1].high, 120);
    EXPECT_EQ(find_gauge_for_channel(gauges, "coolant"), &gauges[1]);
    EXPECT_EQ(find_gauge_for_channel(gauges, "tps"), nullptr);
}

// What a dial cannot be drawn from is left out; warning limits that are no number are absent.
TEST(GaugeConfigurations, UnusableLinesAreLeftOut) {
    const auto gauges = gauges_of(
        "[GaugeConfigurations]\n"
        "   a = rpm, \"A\", \"RPM\", 0, { rpmhigh }, 0, 0, 0, 0, 0, 0\n"
        "   b = rpm, \"B\", \"RPM\", 100, 100, 0, 0, 0, 0, 0, 0\n"
        "   c = rpm, \"C\", \"RPM\", 0\n"
        "   d = , \"D\", \"RPM\", 0, 10, 0, 0, 0, 0, 0, 0\n"
        "   e = map, \"E\", \"kPa\", 0, 250, 0, 0, { boostWarn }\n"
        "   garbage line\n");
    ASSERT_EQ(gauges.size(), 1u);
    EXPECT_EQ(gauges[0].name, "e");
    EXPECT_FALSE(gauges[0].high_warning);
    EXPECT_FALSE(gauges[0].high_danger);
}

TEST(GaugeConfigurations, ShippedSampleDefinitionSuggestsItsGauges) {
    const auto gauges =
        load_gauge_configurations(QZ_TEST_DATA_DIR "/../../assets/definitions/speeduino.ini");
    const GaugeConfiguration* oil = find_gauge_for_channel(gauges, "oilPressure");
    ASSERT_NE(oil, nullptr);
    EXPECT_EQ(oil->high, 800);
    EXPECT_EQ(find_gauge_for_channel(gauges, "loopsPerSecond"), nullptr);
    EXPECT_TRUE(load_gauge_configurations("/no/such/definition.ini").empty());
}

// A channel shows at its gauge's digits when a gauge declares them, else at its scale's decimals.
TEST(GaugeConfigurations, TheGaugesDigitsAreTheChannelsResolution) {
    const std::string text =
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 6\n"
        "afr = scalar, U08, 0, \"AFR\", 0.1, 0\n"
        "pw = scalar, U16, 1, \"ms\", 0.001, 0\n"
        "map = scalar, U16, 3, \"kPa\", 0.1, 0\n"
        "rpm = scalar, U08, 5, \"rpm\", 1, 0\n"
        "[GaugeConfigurations]\n"
        "   afrGauge = afr, \"AFR\", \"AFR\", 10, 20, 10, 11, 16, 17, 2, 2\n"
        "   pwGauge = pw, \"PW\", \"ms\", 0, 25, 0, 0, 20, 22, 1, 1\n"
        "   mapGauge = map, \"MAP\", \"kPa\", 0, 250, 0, 0, 200, 230\n";
    const OutputChannelDefinition channels = parse_output_channels(text);
    const std::vector<GaugeConfiguration> gauges = gauges_of(text);
    ASSERT_EQ(gauges.size(), 3u);
    // afr and pw by their gauges (finer and coarser than the scale), map's gauge says nothing,
    // rpm has none.
    EXPECT_EQ(channel_display_decimals(channels, gauges), (std::vector<int>{2, 1, 1, 0}));
    EXPECT_EQ(channel_display_decimals(channels, {}), (std::vector<int>{1, 3, 1, 0}));
}

TEST(GaugeConfigurations, TemperatureScalesByTheirUnitTexts) {
    const struct {
        const char* units;
        std::optional<TemperatureScale> scale;
    } cases[] = {
        {"°C", TemperatureScale::celsius},
        {"ºC", TemperatureScale::celsius},
        {"deg C", TemperatureScale::celsius},
        {"C", TemperatureScale::celsius},
        {" °c ", TemperatureScale::celsius},
        {"°F", TemperatureScale::fahrenheit},
        {"degF", TemperatureScale::fahrenheit},
        {"F", TemperatureScale::fahrenheit},
        {"TEMP", std::nullopt},
        {"", std::nullopt},
        {"kPa", std::nullopt},
        {"°", std::nullopt},
        {"CF", std::nullopt},
        {"deg", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(temperature_scale(c.units), c.scale) << c.units;
}

// A gauge's limits are compared with the channel's values: a gauge in Fahrenheit on a channel
// the file sends in Celsius (or the reverse) is converted, whichever way the file's CELSIUS
// choice went; a gauge that already agrees, or whose units name no temperature, is untouched.
TEST(GaugeConfigurations, GaugesTakeTheirChannelsTemperatureUnits) {
    const std::string path = QZ_TEST_DATA_DIR "/definitions/ms2_temperatures.ini";
    DefinitionSettings fahrenheit;
    fahrenheit.set.clear();
    const struct {
        const char* choice;
        DefinitionSettings settings;
        GaugeConfiguration coolant;
        GaugeConfiguration air;
    } cases[] = {
        {"CELSIUS",
         {},
         {"cltGauge", "coolant", "Coolant Temp", "°C", -40, 121.1, 95, 105, 15.6, 37.8, 0},
         {"matGauge", "mat", "Manifold Air Temp", "°C", -40, 110, 65, 85, -15, 0, 0}},
        {"Fahrenheit",
         fahrenheit,
         {"cltGauge", "coolant", "Coolant Temp", "°F", -40, 250, 203, 221, 60, 100, 0},
         {"matGauge", "mat", "Manifold Air Temp", "°F", -40, 230, 149, 185, 5, 32, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const OutputChannelDefinition channels = load_output_channels(path, c.settings);
        const auto gauges =
            gauges_in_channel_units(load_gauge_configurations(path, c.settings), channels);
        ASSERT_EQ(gauges.size(), 2u);
        EXPECT_EQ(gauges[0], c.coolant);
        EXPECT_EQ(gauges[1], c.air);
    }
    // Units that name no temperature are left as the file wrote them.
    const auto unknown = gauges_of(
        "[GaugeConfigurations]\n"
        "   g = coolant, \"CLT\", \"TEMP\", -40, 250, 0, 30, 200, 220, 0, 0\n");
    const OutputChannelDefinition channels = load_output_channels(path);
    EXPECT_EQ(gauges_in_channel_units(unknown, channels), unknown);

    // A scale narrower than the rounding keeps its width; one that would overflow stays as the
    // file wrote it. Either way the dial still has a scale that rises.
    const auto narrow = gauges_in_channel_units(
        gauges_of("[GaugeConfigurations]\n"
                  "   g = coolant, \"CLT\", \"°F\", 100, 100.01, 0, 0, 0, 0, 0, 0\n"),
        channels);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].units, "°C");
    EXPECT_GT(narrow[0].high, narrow[0].low);
    const auto wide = gauges_of(
        "[GaugeConfigurations]\n"
        "   g = coolant, \"CLT\", \"°C\", -1e308, 1e308, 0, 0, 0, 1e308, 0, 0\n");
    EXPECT_EQ(gauges_in_channel_units(wide, load_output_channels(path, fahrenheit)), wide);
}

}  // namespace
}  // namespace qz

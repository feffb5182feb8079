// The loaded definition as a part of its own: what a load hands the listeners, what a refused
// file leaves, and what is remembered between runs.
#include "workspace/session/definition_state.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "definitions/tune_definition.h"
#include "maps/tune/tune_model.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

const std::filesystem::path DEFINITIONS = std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions";

TEST(DefinitionState, ALoadReplacesEverythingAndARefusalChangesNothing) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("solo.ini"), "[MegaTune]\nsignature = solo firma\n");
    test::write_file_bytes(dir.file("nada.ini"), "esto no es una definición\n");
    DefinitionState state;
    QSignalSpy changed(&state, &DefinitionState::changed);

    state.load(q(DEFINITIONS / "speedy_little.ini"));
    ASSERT_EQ(changed.count(), 1);
    ASSERT_TRUE(state.definition());
    ASSERT_TRUE(state.output_channels());
    EXPECT_FALSE(state.channel_names().empty());
    EXPECT_EQ(state.channel_names().size(), state.channel_units().size());

    // Identity only: no channels, no gauges, yet a definition.
    state.load(q(dir.file("solo.ini")));
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(state.definition()->signature(), "solo firma");
    EXPECT_FALSE(state.output_channels());
    EXPECT_TRUE(state.channel_names().empty());
    EXPECT_TRUE(state.gauges().empty());
    EXPECT_EQ(state.file(), q(dir.file("solo.ini")));

    for (const auto& refused : {dir.file("nada.ini"), dir.file("falta.ini")}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(state.load(q(refused)), Error);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(state.definition()->signature(), "solo firma");
        EXPECT_EQ(state.file(), q(dir.file("solo.ini")));
    }
}

// The channels that read tune constants (lambda from the stoichiometric ratio, the number of
// cylinders, the margin to the rev limit) are worked out from a tune of the same firmware read
// against the definition, and are unavailable again when the open tune is of another.
TEST(DefinitionState, ChannelsThatReadTuneConstantsComeFromTheOpenTune) {
    DefinitionState state;
    state.load(q(DEFINITIONS / "tune_little.ini"));
    QSignalSpy changed(&state, &DefinitionState::channels_changed);
    const std::vector<std::uint8_t> block{0xB8, 0x0B, 135, 0};  // 3000 rpm, 13.5 AFR
    const auto values = [&] {
        std::vector<double> all;
        state.output_channels()->decode(block, 0.0, all);
        std::vector<double> wanted;
        for (const char* name : {"lambda1", "cylinders", "revMargin"})
            wanted.push_back(all[*state.output_channels()->index_of(name)]);
        return wanted;
    };
    const auto unavailable = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) { return std::isnan(x); });
    };
    EXPECT_TRUE(unavailable(values()));

    const auto tune_of = [](const std::string& signature) {
        std::string bytes = test::read_file_bytes(std::filesystem::path(QZ_TEST_DATA_DIR) /
                                                  "tunes" / "whole_tune.msq");
        const std::string cylinders = "name=\"nCylinders\">\"7\"";
        bytes.replace(bytes.find(cylinders), cylinders.size(), "name=\"nCylinders\">\"6\"");
        const std::string own = "signature=\"qz tune 1.0\"";
        bytes.replace(bytes.find(own), own.size(), "signature=\"" + signature + "\"");
        TuneModel tune = TuneModel::parse(bytes);
        tune.apply_definition(read_tune_definition(
            test::read_file_bytes(DEFINITIONS / "tune_little.ini"), tune.definition_settings()));
        return tune;
    };
    const TuneModel same = tune_of("qz tune 1.0");
    state.use_tune(&same);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(state.channels_from_tune());
    EXPECT_EQ(values(), (std::vector<double>{0.918, 6, 4000}));

    // A tune of another firmware: the definition's channels stay its own.
    const TuneModel other = tune_of("otro 2.0");
    state.use_tune(&other);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(state.channels_from_tune());
    EXPECT_TRUE(unavailable(values()));
    state.use_tune(nullptr);  // nothing to undo
    EXPECT_EQ(changed.count(), 2);
}

// A tune chose Fahrenheit: its definition's channels come in °F and the gauges' limits with
// them, so the dials and bands compare like with like; without the tune both are in °C again.
TEST(DefinitionState, GaugesFollowTheUnitsOfTheChannelsTheTuneChose) {
    DefinitionState state;
    state.load(q(DEFINITIONS / "ms2_temperatures.ini"));
    const auto units_of = [&](const char* channel) {
        const auto index = state.output_channels()->index_of(channel);
        return index ? state.output_channels()->channels()[*index].units : std::string("?");
    };
    const auto coolant_gauge = [&] {
        const GaugeConfiguration* g = find_gauge_for_channel(state.gauges(), "coolant");
        return g ? *g : GaugeConfiguration{};
    };
    EXPECT_EQ(units_of("coolant"), "°C");
    EXPECT_EQ(coolant_gauge().units, "°C");
    EXPECT_EQ(coolant_gauge().high_danger, 105.0);

    TuneModel fahrenheit = TuneModel::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<msq xmlns=\"http://www.msefi.com/:msq\">\n"
        "<versionInfo fileFormat=\"5.0\" nPages=\"0\" signature=\"MS2Extra temperatures\"/>\n"
        "<settings><setting name=\"FAHRENHEIT\" value=\"FAHRENHEIT\"/></settings>\n"
        "</msq>\n");
    fahrenheit.apply_definition(
        read_tune_definition(test::read_file_bytes(DEFINITIONS / "ms2_temperatures.ini"),
                             fahrenheit.definition_settings()));
    state.use_tune(&fahrenheit);
    ASSERT_TRUE(state.channels_from_tune());
    EXPECT_EQ(units_of("coolant"), "°F");
    EXPECT_EQ(coolant_gauge().units, "°F");
    EXPECT_EQ(coolant_gauge().high_danger, 221.0);
    const GaugeConfiguration* air = find_gauge_for_channel(state.gauges(), "mat");
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->units, "°F");
    EXPECT_EQ(air->high_danger, 185.0);

    state.use_tune(nullptr);
    EXPECT_EQ(units_of("coolant"), "°C");
    EXPECT_EQ(coolant_gauge().units, "°C");
    EXPECT_EQ(coolant_gauge().high_danger, 105.0);
}

// One load reads the file once: what the others ask for later (the front page, the channels and
// gauges with a tune's settings, the text a tune is read against) comes from that reading, so
// it is all there once the file is gone, and it is what the file said when it was loaded.
TEST(DefinitionState, EverythingComesFromTheOneReadingOfTheLoad) {
    test::TempDir dir;
    const std::filesystem::path file = dir.file("ms2.ini");
    std::filesystem::copy_file(DEFINITIONS / "ms2_temperatures.ini", file);
    const FrontPage front_page = load_front_page(file);
    ASSERT_EQ(front_page.gauges, (std::vector<std::string>{"cltGauge", "matGauge"}));
    DefinitionState state;
    state.load(q(file));
    test::write_file_bytes(file, "[MegaTune]\nsignature = \"otra\"\n");
    std::filesystem::remove(file);

    EXPECT_EQ(state.front_page(), front_page);
    ASSERT_TRUE(state.output_channels());
    EXPECT_EQ(state.gauges().size(), 2u);
    ASSERT_TRUE(state.definition_file());
    EXPECT_EQ(state.definition_file()->identity().signature(), "MS2Extra temperatures");
    EXPECT_EQ(state.definition_file()->bytes(),
              test::read_file_bytes(DEFINITIONS / "ms2_temperatures.ini"));

    TuneModel fahrenheit = TuneModel::parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<msq xmlns=\"http://www.msefi.com/:msq\">\n"
        "<versionInfo fileFormat=\"5.0\" nPages=\"0\" signature=\"MS2Extra temperatures\"/>\n"
        "<settings><setting name=\"FAHRENHEIT\" value=\"FAHRENHEIT\"/></settings>\n"
        "</msq>\n");
    fahrenheit.apply_definition(read_tune_definition(
        *state.definition_file()->preprocessed_with(fahrenheit.definition_settings())));
    ASSERT_TRUE(fahrenheit.has_definition());
    state.use_tune(&fahrenheit);
    ASSERT_TRUE(state.channels_from_tune());
    const auto coolant = state.output_channels()->index_of("coolant");
    ASSERT_TRUE(coolant);
    EXPECT_EQ(state.output_channels()->channels()[*coolant].units, "°F");
    EXPECT_EQ(find_gauge_for_channel(state.gauges(), "coolant")->units, "°F");
}

TEST(DefinitionState, TheFileComesBackAtTheNextStartUnlessItIsGone) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("motor.ini"), "[MegaTune]\nsignature = recordada\n");
    QSettings settings(q(dir.file("qz.ini")), QSettings::IniFormat);
    {
        DefinitionState nothing_loaded;
        nothing_loaded.save(settings);
        EXPECT_FALSE(settings.contains("definition/path"));
        DefinitionState state;
        state.load(q(dir.file("motor.ini")));
        state.save(settings);
    }
    DefinitionState next;
    EXPECT_TRUE(next.restore(settings));
    ASSERT_TRUE(next.definition());
    EXPECT_EQ(next.definition()->signature(), "recordada");

    for (const char* bytes : {"", "no es una definición\n"}) {
        test::write_file_bytes(dir.file("motor.ini"), bytes);
        DefinitionState later;
        EXPECT_FALSE(later.restore(settings)) << bytes;
        EXPECT_FALSE(later.definition());
    }
    std::filesystem::remove(dir.file("motor.ini"));
    DefinitionState gone;
    EXPECT_FALSE(gone.restore(settings));
}

}  // namespace
}  // namespace qz

// One reading of a definition file: the bytes are read once and every section reader takes its
// part from what was read, the same parts the readers of a path give, also once the file is gone.
#include "definitions/definition_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "definitions/front_page.h"
#include "definitions/gauge_configurations.h"
#include "definitions/output_channels.h"
#include "definitions/table_editor.h"
#include "definitions/tune_definition.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

const fs::path DEFINITIONS = fs::path(QZ_TEST_DATA_DIR) / "definitions";

std::string dump(const EcuDefinition& definition) {
    std::string out = definition.path;
    for (const IniSection& section : definition.sections) {
        out += "[" + section.name() + "]";
        for (const IniSection::Entry& entry : section.entries())
            out += entry.key + "=" + entry.value + "|";
    }
    return out;
}

std::vector<std::string> channel_names(const OutputChannelDefinition& channels) {
    std::vector<std::string> names;
    for (const OutputChannel& channel : channels.channels())
        names.push_back(channel.name + " " + channel.units);
    return names;
}

std::vector<std::string> constant_names(const TuneDefinition& tune) {
    std::vector<std::string> names;
    for (const ConstantDefinition& constant : tune.constants.constants)
        names.push_back(constant.name + " " + constant.units);
    return names;
}

// The file is copied, read once and removed: every part is still there, and it is what the
// readers of the path gave while the file was there.
TEST(DefinitionFile, OneReadingGivesEveryPartEvenOnceTheFileIsGone) {
    DefinitionSettings fahrenheit;
    fahrenheit.set.clear();
    for (const fs::path& source :
         {DEFINITIONS / "ms2_temperatures.ini", DEFINITIONS / "tune_little.ini",
          DEFINITIONS / "table_editor.ini",
          fs::path(QZ_TEST_DATA_DIR) / ".." / ".." / "assets" / "definitions" / "speeduino.ini"}) {
        SCOPED_TRACE(source.filename().string());
        test::TempDir dir;
        const fs::path path = dir.file("ecu.ini");
        fs::copy_file(source, path);
        const EcuDefinition identity = load_definition(path);
        const std::vector<GaugeConfiguration> gauges = load_gauge_configurations(path);
        const std::vector<GaugeConfiguration> gauges_f =
            load_gauge_configurations(path, fahrenheit);
        const FrontPage front_page = load_front_page(path);
        const std::vector<TableEditorEntry> editors = load_table_editor(path);
        const TuneDefinition tune = read_tune_definition(test::read_file_bytes(path), fahrenheit);
        std::vector<std::string> channels, channels_f;
        try {
            channels = channel_names(load_output_channels(path));
            channels_f = channel_names(load_output_channels(path, fahrenheit));
        } catch (const DataError&) {  // a definition without output channels
        }

        const DefinitionFile read = DefinitionFile::read(path);
        fs::remove(path);
        EXPECT_EQ(read.bytes(), test::read_file_bytes(source));
        EXPECT_EQ(dump(read.identity()), dump(identity));
        EXPECT_EQ(read_gauge_configurations(read.preprocessed()), gauges);
        EXPECT_EQ(read_gauge_configurations(*read.preprocessed_with(fahrenheit)), gauges_f);
        EXPECT_EQ(read_front_page(read.preprocessed()), front_page);
        EXPECT_EQ(read_table_editor_text(read.bytes()), editors);
        const TuneDefinition tune_read = read_tune_definition(*read.preprocessed_with(fahrenheit));
        EXPECT_EQ(tune_read.tables, tune.tables);
        EXPECT_EQ(constant_names(tune_read), constant_names(tune));
        if (channels.empty()) continue;
        EXPECT_EQ(channel_names(read_output_channels(read.preprocessed())), channels);
        EXPECT_EQ(channel_names(read_output_channels(*read.preprocessed_with(fahrenheit))),
                  channels_f);
    }
}

TEST(DefinitionFile, TheSameSettingsGiveTheTextAlreadyPreprocessed) {
    const DefinitionFile read(test::read_file_bytes(DEFINITIONS / "ms2_temperatures.ini"));
    EXPECT_EQ(read.preprocessed_with(DefinitionSettings{}).get(), &read.preprocessed());
    DefinitionSettings fahrenheit;
    fahrenheit.set.clear();
    const auto other = read.preprocessed_with(fahrenheit);
    EXPECT_NE(other.get(), &read.preprocessed());
    EXPECT_EQ(channel_names(read_output_channels(*other))[1], "coolant °F");
    EXPECT_EQ(channel_names(read_output_channels(read.preprocessed()))[1], "coolant °C");
    // Read with other settings from the start, those are its own.
    const DefinitionFile own(read.bytes(), "ecu.ini", fahrenheit);
    EXPECT_EQ(own.preprocessed_with(fahrenheit).get(), &own.preprocessed());
    EXPECT_EQ(channel_names(read_output_channels(own.preprocessed()))[1], "coolant °F");
    EXPECT_EQ(own.identity().path, "ecu.ini");
}

// A text the preprocessor refuses still names its firmware; the refusal is the preprocessor's
// own, every time the text is asked for, and other settings may avoid it.
TEST(DefinitionFile, ARefusedTextKeepsItsIdentityAndTheRefusal) {
    const std::string bytes =
        "[MegaTune]\nsignature = \"parada\"\n#if CELSIUS\n#error solo Fahrenheit\n#endif\n";
    std::string refusal;
    try {
        preprocess_definition(bytes);
    } catch (const DataError& e) {
        refusal = e.what();
    }
    ASSERT_FALSE(refusal.empty());
    const DefinitionFile read(bytes);
    EXPECT_EQ(read.identity().signature(), "parada");
    for (int i = 0; i < 2; ++i) {
        try {
            (void)read.preprocessed();
            ADD_FAILURE() << "no refusal";
        } catch (const DataError& e) {
            EXPECT_EQ(e.what(), refusal);
        }
    }
    EXPECT_THROW(read.preprocessed_with(DefinitionSettings{}), DataError);
    DefinitionSettings fahrenheit;
    fahrenheit.set.clear();
    EXPECT_EQ(read.preprocessed_with(fahrenheit)->value_of({"MegaTune"}, "signature"),
              "\"parada\"");
}

// The reading refuses what load_definition refuses, with the same errors.
TEST(DefinitionFile, UnreadableAndOversizedFilesAreRefusedAsByTheIdentityReader) {
    test::TempDir dir;
    EXPECT_THROW(DefinitionFile::read(dir.file("missing.ini")), FileError);
    EXPECT_THROW(DefinitionFile::read(dir.path()), FileError);  // a folder
    const fs::path huge = dir.file("huge.ini");
    test::write_file_bytes(huge, "[MegaTune]\n");
    fs::resize_file(huge, MAX_DEFINITION_BYTES + 1);  // sparse: costs no disk
    std::string message;
    try {
        load_definition(huge);
    } catch (const DataError& e) {
        message = e.what();
    }
    try {
        DefinitionFile::read(huge);
        ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(e.what(), message);
    }
    // A file without a section line is read; it is its identity that is no definition.
    test::write_file_bytes(dir.file("keys.ini"), "signature = \"x\"\n");
    const DefinitionFile keys = DefinitionFile::read(dir.file("keys.ini"));
    EXPECT_THROW(keys.identity(), DataError);
    EXPECT_TRUE(keys.preprocessed().sections.empty());
}

}  // namespace
}  // namespace qz

/*
 * Checks how a tune's table becomes a map with named axes, and which table is offered first. The
 * fixture reads one tune and the table editor entries of a definition; an entry names the
 * constants that hold a table's bins, and those are looked up in the same tune. An axis whose bins
 * are absent or of the wrong length is left out without an error. The last test covers labels and
 * preselection, partly on small tunes built as XML text.
 */
#include "maps/tune/tune_axes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qz {
namespace {

const std::filesystem::path DATA(QZ_TEST_DATA_DIR);

// Members are initialised in the order they are declared, so path must stay above tune, which is
// read from it.
struct Fixture {
    std::filesystem::path path = DATA / "tunes" / "base_tune.msq";
    TuneDocument tune = read_tune_file(path);
    std::vector<TableEditorEntry> editors =
        load_table_editor(DATA / "definitions" / "table_editor.ini");

    // The reference points into this fixture's tune and lasts only as long as the fixture. An
    // unknown name throws, which fails the test at once.
    const TuneTable& table(const std::string& name) const {
        for (const auto& t : tune.tables)
            if (t.name == name) return t;
        throw std::runtime_error("no table " + name);
    }
};

TEST(TuneAxes, TheDefinitionGivesTheBinsOfTheSameTune) {
    const Fixture f;
    const MapData ve = tune_table_map(f.tune, f.table("veTable"), f.path, f.editors);
    EXPECT_EQ(ve.name, "base_tune · veTable");
    EXPECT_EQ(ve.values, f.table("veTable").values);
    // These stop the test if an axis is missing, since the lines below dereference both.
    ASSERT_TRUE(ve.col_axis);
    ASSERT_TRUE(ve.row_axis);
    EXPECT_EQ(ve.col_axis->name, "RPM");  // from xyLabels
    EXPECT_EQ(ve.col_axis->units, "RPM");
    EXPECT_EQ(ve.col_axis->values.front(), 500.0);
    EXPECT_EQ(ve.col_axis->values.back(), 8000.0);
    EXPECT_EQ(ve.row_axis->name, "MAP");  // "MAP: " without its colon
    EXPECT_EQ(ve.row_axis->units, "kPa");
    EXPECT_EQ(ve.row_axis->values.size(), 16u);
    EXPECT_EQ(ve.row_axis->values[1], 26.0);
}

TEST(TuneAxes, WithoutEntryOrBinsTheMapOpensWithoutAxes) {
    const Fixture f;
    // afrTable has an entry, but its bins constants are not in the tune.
    EXPECT_FALSE(tune_table_map(f.tune, f.table("afrTable"), f.path, f.editors).has_axes());
    // No definition: as before.
    EXPECT_FALSE(tune_table_map(f.tune, f.table("veTable"), f.path, {}).has_axes());
    // Bins of the wrong length are left out; the other axis stays.
    std::vector<TableEditorEntry> editors = f.editors;
    // Entry 1 is the one for veTable. cltBins is in the tune, so only its length can rule it out.
    editors[1].y_bins = "cltBins";  // 6 values for 16 rows
    const MapData map = tune_table_map(f.tune, f.table("veTable"), f.path, editors);
    EXPECT_FALSE(map.row_axis);
    EXPECT_TRUE(map.col_axis);
    // Without xyLabels the channel names the axis.
    editors[1].x_label.clear();
    // The channel is "rpm" in lower case, which tells it apart from the label "RPM".
    EXPECT_EQ(tune_table_map(f.tune, f.table("veTable"), f.path, editors).col_axis->name, "rpm");
}

TEST(TuneAxes, ChooserLabelsAndPreselection) {
    const Fixture f;
    // A table with an editor entry is shown with its title first; one without starts at its name.
    EXPECT_EQ(tune_table_label(f.table("veTable"), f.editors),
              "Eficiencia volumétrica (VE) · veTable · 16×16 %");
    EXPECT_EQ(tune_table_label(f.table("rpmBins"), f.editors), "rpmBins · 16×1 RPM");

    // The fuel (VE) table by its name, whatever table the definition lists first; else the first
    // [TableEditor] table the tune holds; else the first.
    EXPECT_EQ(f.tune.tables[preferred_tune_table(f.tune, f.editors)].name, "veTable");
    EXPECT_EQ(f.tune.tables[preferred_tune_table(f.tune, {})].name, "veTable");
    const TuneDocument other = parse_tune(
        "<msq><constant name=\"ignTable\" rows=\"2\" cols=\"2\">1 2 3 4</constant>"
        "<constant name=\"veTable1\" rows=\"2\" cols=\"2\">5 6 7 8</constant></msq>");
    // The name outweighs the position: ignTable comes first in the file, yet index 1 is chosen.
    EXPECT_EQ(preferred_tune_table(other, {}), 1u);
    const TuneDocument plain =
        parse_tune("<msq><constant name=\"a\" rows=\"2\" cols=\"2\">1 2 3 4</constant></msq>");
    EXPECT_EQ(preferred_tune_table(plain, f.editors), 0u);

    // Each item is a name, a colon and rows x columns, one digit each.
    const struct {
        const char* tables;
        const char* expected;
    } families[] = {
        {"idleInit:2x2 veTable1:2x2 veTable2:2x2", "veTable1"},
        {"cltIdle:2x2 fuelTable:2x2 ignitionTable:2x2", "fuelTable"},
        {"fuelTable:2x2 veTable:2x2", "veTable"},
        {"warmup:1x2 VETABLE3:2x2", "VETABLE3"},
        {"veTable1:1x4 idle:2x2", "idle"},  // a curve named so is no table
    };
    for (const auto& family : families) {
        std::string xml = "<msq>";
        std::string list = family.tables;
        // For the last item end is the list's size, so start moves past it and the loop ends.
        for (std::size_t start = 0; start < list.size();) {
            std::size_t end = list.find(' ', start);
            if (end == std::string::npos) end = list.size();
            const std::string item = list.substr(start, end - start);
            const std::size_t colon = item.find(':');
            // In "veTable1:1x4" the colon is at 8, so the rows are read at 9 and the columns at
            // 11, past the x.
            const std::string rows = item.substr(colon + 1, 1), cols = item.substr(colon + 3, 1);
            xml += "<constant name=\"" + item.substr(0, colon) + "\" rows=\"" + rows +
                   "\" cols=\"" + cols + "\">";
            // The count has to be rows times columns, or the constant would not be taken as a
            // table at all.
            for (int k = 0; k < std::stoi(rows) * std::stoi(cols); ++k) xml += "1 ";
            xml += "</constant>";
            start = end + 1;
        }
        const TuneDocument tune = parse_tune(xml + "</msq>");
        EXPECT_EQ(tune.tables[preferred_tune_table(tune, {})].name, family.expected)
            << family.tables;
    }
}

}  // namespace
}  // namespace qz

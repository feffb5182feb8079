/*
 * Checks how the lines of a [TableEditor] section become entries: a "table" line opens an entry,
 * and the key lines after it fill in its bins, channels and labels until the next "table". The
 * reader is entered three ways, with whole text, with lines already preprocessed, and with a file,
 * and each way returns the entries in order. Lookup by z bins and list splitting are tested beside
 * it.
 */
#include "definitions/table_editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

// The "table" line under [Constants] has the shape of an entry but stands outside the section, so
// the count must stay at two.
constexpr const char* DEFINITION = R"([MegaTune]
   signature = "QZBench"

[TableEditor]
   ;       table_id,    map3d_id,    "title",      page
   table = veTable1Tbl,  veTable1Map,  "VE Table; main",   1   ; the fuel table
   topicHelp   = "help"
   xBins       = rpmBins,  rpm
   yBins       = mapBins, map
   xyLabels    = "RPM", "MAP: "
   zBins       = veTable
   gridHeight  = 2.0

   table = sparkTbl, sparkMap, "Avance, grados"
#if LAMBDA
   xBins = rpmBins2, rpm
#else
   xBins = rpmBinsAfr, rpm
#endif
   yBins = loadBins, fuelLoad
   zBins = advanceTable

[Constants]
   table = notAnEditor, x, "no", 2
)";

TEST(TableEditor, ReadsEntriesInOrderWithTheirBins) {
    const auto entries = read_table_editor_text(DEFINITION);
    ASSERT_EQ(entries.size(), 2u);
    const TableEditorEntry& ve = entries[0];
    EXPECT_EQ(ve.table_id, "veTable1Tbl");
    EXPECT_EQ(ve.map_id, "veTable1Map");
    EXPECT_EQ(ve.title, "VE Table; main");  // a ";" between quotes is no comment
    EXPECT_EQ(ve.page, 1);
    EXPECT_EQ(ve.x_bins, "rpmBins");
    EXPECT_EQ(ve.x_channel, "rpm");
    EXPECT_EQ(ve.y_bins, "mapBins");
    EXPECT_EQ(ve.y_channel, "map");
    EXPECT_EQ(ve.z_bins, "veTable");
    EXPECT_EQ(ve.x_label, "RPM");
    // The label is written "MAP: " in the text; its trailing blank is trimmed even though it
    // stands inside the quotes.
    EXPECT_EQ(ve.y_label, "MAP:");

    const TableEditorEntry& spark = entries[1];
    EXPECT_EQ(spark.title, "Avance, grados");  // a "," between quotes stays
    EXPECT_FALSE(spark.page);
    // Directive lines are dropped unevaluated: the later branch's key wins.
    EXPECT_EQ(spark.x_bins, "rpmBinsAfr");
    EXPECT_EQ(spark.z_bins, "advanceTable");

    // Only the z bins identify an entry, so the x bins name below finds nothing. The result points
    // into entries, which must outlive it.
    EXPECT_EQ(find_table_editor_entry(entries, "advanceTable"), &entries[1]);
    EXPECT_EQ(find_table_editor_entry(entries, "rpmBins"), nullptr);
    EXPECT_EQ(find_table_editor_entry(entries, ""), nullptr);
}

TEST(TableEditor, TakesPreprocessedLinesAsGiven) {
    // What a preprocessor hands over: only the chosen branch, lines as views.
    const std::vector<std::string_view> lines = {
        "xBins = orphan, rpm",  // before any table: belongs to none
        "table = t, m, \"T\", x", "zBins = cells", "not a key line", "yBins", "  = nothing",
    };
    const auto entries = read_table_editor(lines);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].z_bins, "cells");
    EXPECT_EQ(entries[0].x_bins, "");
    EXPECT_FALSE(entries[0].page);  // a page that is no number is left out
}

TEST(TableEditor, Latin1TitlesAndFiles) {
    test::TempDir dir;
    // The C is written as \x43 because a plain C would be read as part of the \xB0 escape.
    test::write_file_bytes(
        dir.file("d.ini"),
        "[TableEditor]\r\ntable = a, b, \"Avance \xB0\x43\", 2\r\nzBins = adv\r\n");
    const auto entries = load_table_editor(dir.file("d.ini"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Avance \xC2\xB0\x43");
    EXPECT_EQ(entries[0].page, 2);
    // A file that cannot be opened is an error, unlike a file without the section, which gives an
    // empty list.
    EXPECT_THROW(load_table_editor(dir.file("missing.ini")), FileError);
    // The project's sample definition has no table editors: nothing, and no error.
    EXPECT_TRUE(load_table_editor(std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions" /
                                  "qz_bench_firmware.ini")
                    .empty());
}

TEST(TableEditor, SplitsLists) {
    // Empty items keep their place, whether bare or quoted, so positions stay meaningful; even an
    // empty text gives one empty item.
    EXPECT_EQ(split_definition_list(R"(a, "b, c" ,d,,"")"),
              (std::vector<std::string>{"a", "b, c", "d", "", ""}));
    EXPECT_EQ(split_definition_list(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace qz

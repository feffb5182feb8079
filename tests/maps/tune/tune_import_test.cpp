/*
 * Checks the way from the bytes of a tune to the tables that can be opened as maps. Parsing keeps
 * the constants whose numbers fill their declared shape, and labels, map names and the status text
 * are then made from those tables. Bad content is reported as a DataError with a Spanish message
 * and, where known, its position, while a file that cannot be read gives a FileError. A separate
 * check tells from the first markup alone whether a file is an XML tune, without parsing it.
 */
#include "maps/tune/tune_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path TUNES = std::filesystem::path(QZ_TEST_DATA_DIR) / "tunes";

// Reducing tables to their labels lets one comparison cover their order, names, shapes and units.
std::vector<std::string> labels_of(const TuneDocument& tune) {
    std::vector<std::string> labels;
    for (const auto& table : tune.tables) labels.push_back(tune_table_label(table));
    return labels;
}

// A tune of one page holding the given constants.
std::string tune_with(const std::string& constants) {
    // The default namespace is there on purpose: the tables found through this helper show that
    // constants are recognised inside one.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<msq xmlns=\"urn:qz:test\">\n<page>\n" +
           constants + "\n</page>\n</msq>\n";
}

// Gives the message of a DataError. A document that parses gives a marker text, so an expected
// error that never came fails the comparison; an exception of another kind escapes and fails the
// test.
std::string error_of(const std::string& bytes) {
    try {
        parse_tune(bytes);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(TuneImport, CandidatesOfARealisticTuneInOrder) {
    const TuneDocument tune = read_tune_file(TUNES / "base_tune.msq");
    // Two-dimensional tables first, then the bins, each group in file order; scalars, quoted
    // words and the one-cell constant are left out. The "°" comes from ISO-8859-1.
    EXPECT_THAT(labels_of(tune),
                ElementsAre("veTable · 16×16 %", "afrTable · 12×12 AFR", "rpmBins · 16×1 RPM",
                            "mapBins · 16×1 kPa", "cltBins · 6×1 °C"));
    EXPECT_EQ(tune.signature, "QZ-Test 2024.1");
}

TEST(TuneImport, ValuesOfTheChosenTables) {
    const TuneDocument tune = read_tune_file(TUNES / "base_tune.msq");
    // Tables are picked by position below, in the order the test above establishes: 0 is veTable,
    // 1 afrTable and 4 cltBins.
    const TuneTable& ve = tune.tables[0];
    ASSERT_EQ(ve.values.size(), 16u);
    for (const auto& row : ve.values) ASSERT_EQ(row.size(), 16u);
    EXPECT_THAT(ve.values[0], ElementsAre(30.0, 31.5, 33.0, 34.5, 36.0, 37.5, 39.0, 40.5, 42.0,
                                          43.5, 45.0, 46.5, 48.0, 49.5, 51.0, 52.5));
    EXPECT_EQ(ve.values[1][0], 33.5);
    // The checked cells follow 30 + 3.5 per row + 1.5 per column, so this one is 30 + 17.5 + 10.5
    // = 58. Rows and columns read the wrong way round would give 62 here.
    EXPECT_EQ(ve.values[5][7], 58.0);
    EXPECT_EQ(ve.values[15][15], 105.0);

    const TuneTable& afr = tune.tables[1];
    ASSERT_EQ(afr.values.size(), 12u);
    EXPECT_EQ(afr.values[0][0], 15.5);
    EXPECT_EQ(afr.values[0][1], 15.4);
    EXPECT_EQ(afr.values[11][11], 12.2);

    // A 6×1 constant becomes six rows of one value, not one row of six.
    const TuneTable& clt = tune.tables[4];
    EXPECT_EQ(clt.values,
              (std::vector<std::vector<double>>{{-40}, {-10}, {20}, {50}, {80}, {110}}));
}

TEST(TuneImport, MapNameAndStatusText) {
    const auto path = TUNES / "base_tune.msq";
    const TuneDocument tune = read_tune_file(path);
    const MapData map = tune_table_map(tune.tables[0], path);
    EXPECT_EQ(map.name, "base_tune · veTable");
    EXPECT_EQ(map.rows, 16);
    EXPECT_EQ(map.cols, 16);
    EXPECT_EQ(map.values, tune.tables[0].values);
    EXPECT_EQ(tune_import_status(tune, tune.tables[1]),
              "TUNE IMPORTADO · QZ-Test 2024.1 · afrTable");

    // White space before the declaration is allowed.
    const TuneDocument unsigned_tune = parse_tune(
        "\r\n  " + tune_with("<constant name=\"tiny\" rows=\"1\" cols=\"2\">1 2</constant>"));
    // Without a versionInfo element the signature is absent, not an empty text, and the status
    // line says so in words.
    EXPECT_FALSE(unsigned_tune.signature);
    EXPECT_EQ(tune_import_status(unsigned_tune, unsigned_tune.tables[0]),
              "TUNE IMPORTADO · firma no declarada · tiny");

    // Only the last extension goes, whatever its case, and a name that is nothing but an extension
    // stays whole. The final dot of "punto." stays as well; the standard path::stem would drop it,
    // so it cannot simply stand in here.
    const std::pair<const char*, const char*> names[] = {
        {"/tunes/Mi tune.MSQ", "Mi tune · tiny"},
        {"a.b.msq", "a.b · tiny"},
        {".msq", ".msq · tiny"},
        {"sin_extension", "sin_extension · tiny"},
        {"punto.", "punto. · tiny"},
    };
    for (const auto& [file, expected] : names)
        EXPECT_EQ(tune_map_name(file, unsigned_tune.tables[0]), expected) << file;
}

TEST(TuneImport, ChangedCopyDiffersInExactlyTheEditedCells) {
    const TuneDocument base = read_tune_file(TUNES / "base_tune.msq");
    const TuneDocument changed = read_tune_file(TUNES / "changed_tune.msq");
    // Equal labels mean equal shapes, so the loops below can index both tunes alike.
    ASSERT_EQ(labels_of(base), labels_of(changed));
    std::vector<std::pair<int, int>> differing;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            if (base.tables[0].values[r][c] != changed.tables[0].values[r][c])
                differing.emplace_back(r, c);
    // The pairs are row and column, gathered row by row, so their order is fixed.
    EXPECT_THAT(differing, ElementsAre(std::pair(0, 0), std::pair(5, 7), std::pair(15, 15)));
    EXPECT_EQ(changed.tables[0].values[5][7], 72.0);
    EXPECT_EQ(base.tables[1].values, changed.tables[1].values);
}

TEST(TuneImport, FilesThatGiveNoMap) {
    const std::pair<const char*, std::string> cases[] = {
        {"no_tables.msq", TUNE_NO_TABLES_MESSAGE},
        // Its only table lacks one number: not a candidate.
        {"missing_cell.msq", TUNE_NO_TABLES_MESSAGE},
        // The closing tag on line 7 does not match.
        {"broken.msq", "El tune no es un XML válido: "},
    };
    // The bytes go straight to the parser, so these errors concern the content. The paths that
    // cannot be read at all are tried at the end.
    for (const auto& [file, expected] : cases)
        EXPECT_THAT(error_of(test::read_file_bytes(TUNES / file)), StartsWith(expected)) << file;
    EXPECT_THAT(error_of(test::read_file_bytes(TUNES / "broken.msq")),
                HasSubstr("en la línea 7, columna "));
    EXPECT_THROW(read_tune_file(TUNES / "no_such_tune.msq"), FileError);
    EXPECT_THROW(read_tune_file(TUNES), FileError);
}

TEST(TuneImport, MalformedAndHostileDocuments) {
    // The position is that of the closing tag's last character. In the second case, two blanks, 21
    // characters of declaration, <msq> and <a> make 31, so </msq> starts at column 32 and its > is
    // at 37.
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\"?>\n<msq>\n<page>\n</msq>", "en la línea 4, columna 6"},
        // White space before the declaration is dropped but still counted in the position.
        {"\n\n  <?xml version=\"1.0\"?><msq><a></msq>", "en la línea 3, columna 37"},
        {"<msq><constant rows=\"2\" cols=\"1\">1\n2", "el archivo se corta en la línea 2"},
        {"<msq>\n<a>\xFF\xFE</a></msq>", "carácter no válido en la línea 2"},
        {"<msq>\n\n<a>\x01</a></msq>", "carácter no válido en la línea 3"},
        // The reader's own words follow ours.
        {"<msq><a></b></msq>", "(lector XML: "},
        {"<msq><a></b></msq>", "las etiquetas de apertura y cierre no coinciden"},
        {"<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><msq/>", "no-such-encoding"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_THAT(error_of(bytes), HasSubstr(expected)) << bytes;

    // With the root element this is one level more than allowed. The elements are never closed, so
    // the depth has to be reported before the end of the text is reached.
    std::string deep = "<msq>";
    for (int i = 0; i < TUNE_MAX_DEPTH; ++i) deep += "<a>";
    EXPECT_THAT(error_of(deep), HasSubstr("niveles de elementos"));

    // One byte over the limit. The replacement is as long as what it replaces, so the size stays
    // the same.
    std::string huge(TUNE_MAX_BYTES + 1, ' ');
    huge.replace(0, 5, "<msq>");
    EXPECT_THAT(error_of(huge), HasSubstr("demasiado grande"));

    // Entities are expanded only up to the reader's limit.
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE msq [<!ENTITY a \"1 1 1 1 1 1 1 1 1 1\">";
    // The first entity holds ten ones and each later one repeats the one before it ten times: b
    // stands for 100 and h for 100 million. A document of a few hundred bytes would thus fill
    // memory if it were expanded in full.
    for (char c = 'b'; c <= 'h'; ++c) {
        const std::string prev(1, static_cast<char>(c - 1));
        bomb += "<!ENTITY " + std::string(1, c) + " \"";
        for (int k = 0; k < 10; ++k) bomb += "&" + prev + ";";
        bomb += "\">";
    }
    bomb += "]><msq><constant name=\"t\" rows=\"100000000\" cols=\"10\">&h;</constant></msq>";
    EXPECT_THAT(error_of(bomb), StartsWith("El tune no es un XML válido: "));
}

TEST(TuneImport, WhichConstantsAreTables) {
    struct Case {
        const char* constant;
        std::vector<std::vector<double>> values;  // empty: not a candidate
    };
    // Signs, bare points, exponents, CDATA and character references all count as numbers written
    // in the text. A value too large for a double, nan, a decimal comma, a quoted number or a
    // full-width digit rules out the whole constant. The largest shape multiplies to about
    // 4.6·10^18, far beyond 32 bits, and must not wrap round to a count that happens to fit.
    const Case cases[] = {
        {"<constant name=\"t\" rows=\"2\" cols=\"2\">1 2\n3 4</constant>", {{1, 2}, {3, 4}}},
        // The count is on the whole text, not per line.
        {"<constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3\n4</constant>", {{1, 2}, {3, 4}}},
        {"<constant name=\"t\" rows=\" 1 \" cols=\"3\">\t-1.5e2 +.5 7.\r\n</constant>",
         {{-150, 0.5, 7}}},
        {"<constant name=\"t\" rows=\"2\" cols=\"1\"><![CDATA[1]]> &#50;</constant>", {{1}, {2}}},
        {"<constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3</constant>", {}},
        {"<constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3 4 5</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"2\">1 1e999</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"2\">1 nan</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"2\">1,5 2</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"2\">1 \"2\"</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"2\">1 ２</constant>", {}},
        {"<constant name=\"t\" rows=\"1\" cols=\"1\">1</constant>", {}},
        {"<constant name=\"t\" rows=\"2\">1 2</constant>", {}},
        {"<constant name=\"t\" rows=\"-1\" cols=\"-2\">1 2</constant>", {}},
        {"<constant name=\"t\" rows=\"2.0\" cols=\"1\">1 2</constant>", {}},
        {"<constant name=\"t\" rows=\"99999999999\" cols=\"1\">1 2</constant>", {}},
        {"<constant name=\"t\" rows=\"2147483647\" cols=\"2147483647\">1 2</constant>", {}},
        {"<constant name=\"t\" rows=\"2\" cols=\"1\">1 <b/>2</constant>", {}},
    };
    // A trailing table keeps every document valid, so "no candidate" shows as a missing entry.
    const std::string anchor = "<constant name=\"anchor\" rows=\"1\" cols=\"2\">0 0</constant>";
    for (const auto& c : cases) {
        const TuneDocument tune = parse_tune(tune_with(c.constant + std::string("\n") + anchor));
        if (c.values.empty()) {
            EXPECT_EQ(tune.tables.size(), 1u) << c.constant;
        } else {
            // The constant stands before the anchor in the file, so it is table 0 when accepted.
            ASSERT_EQ(tune.tables.size(), 2u) << c.constant;
            EXPECT_EQ(tune.tables[0].values, c.values) << c.constant;
        }
    }
}

TEST(TuneImport, LabelsAndSignatureBlanks) {
    // Blank signatures and units count as absent. The last constant has a namespace prefix and is
    // still found, so the prefix plays no part in recognising it.
    const TuneDocument tune = parse_tune(
        "<msq><versionInfo signature=\" \t \"/>"
        "<constant name=\"sin unidades\" rows=\"1\" cols=\"2\">1 2</constant>"
        "<constant units=\"  \" name=\"unidades en blanco\" rows=\"1\" cols=\"2\">1 2</constant>"
        "<q:constant xmlns:q=\"urn:q\" name=\"avance\" units=\"°\" rows=\"2\" cols=\"2\">"
        "1 2 3 4</q:constant></msq>");
    EXPECT_FALSE(tune.signature);
    // The 2×2 table comes last in the file and first here, as one-row tables are listed after the
    // two-dimensional ones.
    EXPECT_THAT(labels_of(tune),
                ElementsAre("avance · 2×2 °", "sin unidades · 1×2", "unidades en blanco · 1×2"));
}

TEST(TuneImport, DetectionLeavesOurOwnFormatsAlone) {
    // The first character after an optional byte-order mark and blanks decides, so "<msq>" inside
    // a JSON name does not count. The binary sample gives its length of 9 because it holds zero
    // bytes, at which a plain literal would be cut. A mark of two bytes instead of three is not
    // skipped.
    const std::pair<std::string, bool> cases[] = {
        {"<?xml version=\"1.0\"?><msq/>", true},
        {" \r\n\t<msq xmlns=\"urn:q\">", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", true},
        {"\xEF\xBB\xBF \n<msq>", true},
        {"{\n  \"format\": \"QZ-MOTOR-MSQ\",\n  \"name\": \"<msq>\"\n}", false},
        {std::string("QZMB\x01\x02\x00\x02\x00", 9), false},
        {"", false},
        {"  \n", false},
        {"<ms", false},
        {"<html>", false},
        {"x<?xml", false},
        {"\xEF\xBB<?xml", false},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(is_tune_content(bytes), expected) << bytes;

    EXPECT_TRUE(is_xml_tune_file(TUNES / "base_tune.msq"));
    // A broken tune still counts as one, so that opening it leads to the XML error and not to
    // another format's reader.
    EXPECT_TRUE(is_xml_tune_file(TUNES / "broken.msq"));
    EXPECT_FALSE(is_xml_tune_file(TUNES / "json_map.msq"));
    // A missing file or a folder is answered with false here, where reading it as a tune throws.
    EXPECT_FALSE(is_xml_tune_file(TUNES / "no_such_tune.msq"));
    EXPECT_FALSE(is_xml_tune_file(TUNES));

    // The first markup may lie beyond the first block the check reads.
    test::TempDir dir;
    // The mark and 10000 line breaks put the markup far into the file, so the check has to go on
    // reading, and to skip the mark only at the start.
    test::write_file_bytes(dir.file("padded.msq"),
                           "\xEF\xBB\xBF" + std::string(10000, '\n') + "<msq/>");
    test::write_file_bytes(dir.file("blank.msq"), std::string(10000, ' '));
    // This file ends in the middle of a byte-order mark, which must give false and not a wait for
    // the third byte.
    test::write_file_bytes(dir.file("bom.msq"), "\xEF\xBB");
    EXPECT_TRUE(is_xml_tune_file(dir.file("padded.msq")));
    EXPECT_FALSE(is_xml_tune_file(dir.file("blank.msq")));
    EXPECT_FALSE(is_xml_tune_file(dir.file("bom.msq")));
}

}  // namespace
}  // namespace qz

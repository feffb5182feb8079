#include "maps/tune/tune_save.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "maps/tune/tune_import.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path TUNES = std::filesystem::path(QZ_TEST_DATA_DIR) / "tunes";

const TuneTable& table_named(const TuneDocument& tune, const std::string& name) {
    for (const auto& t : tune.tables)
        if (t.name == name) return t;
    throw std::runtime_error("no table " + name);
}

std::string error_of(const std::string& bytes, const std::string& constant,
                     const std::vector<std::vector<double>>& cells) {
    try {
        rewrite_tune_table(bytes, constant, cells);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

// The edited copy of the base tune is the hand-edited fixture, but for its comment: the same
// bytes everywhere else, the Latin-1 "°C" and the other tables included.
TEST(TuneSave, OnlyTheEditedNumbersChange) {
    const std::string base = test::read_file_bytes(TUNES / "base_tune.msq");
    std::string expected = test::read_file_bytes(TUNES / "changed_tune.msq");
    expected.replace(expected.find("cells changed by hand"), 21, "base tune");

    auto cells = table_named(parse_tune(base), "veTable").values;
    cells[0][0] = 31.5;
    cells[5][7] = 72.0;
    cells[15][15] = 99.9;
    const std::string written = rewrite_tune_table(base, "veTable", cells);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(table_named(parse_tune(written), "veTable").values, cells);
}

TEST(TuneSave, NumbersFollowTheDigitsAttribute) {
    const std::string base = test::read_file_bytes(TUNES / "base_tune.msq");
    auto cells = table_named(parse_tune(base), "veTable").values;
    cells[0][1] = 31.25;  // digits="1": ties go to even
    cells[0][2] = 40.0 + 1.0 / 3.0;
    cells[0][3] = -2;
    const std::string written = rewrite_tune_table(base, "veTable", cells);
    EXPECT_THAT(written, HasSubstr("\n         30.0 31.2 40.3 -2.0 36.0 "));
    const auto back = table_named(parse_tune(written), "veTable").values;
    EXPECT_EQ(back[0][1], 31.2);
    EXPECT_EQ(back[0][2], 40.3);
    EXPECT_EQ(back[1], cells[1]);

    // Without digits: whole numbers stay whole where they were, the rest in shortest form.
    auto bins = table_named(parse_tune(base), "mapBins").values;
    bins[0][0] = 21;
    bins[1][0] = 26.5;
    const std::string rewritten = rewrite_tune_table(base, "mapBins", bins);
    EXPECT_THAT(rewritten, HasSubstr("units=\"kPa\">\n         21\n         26.5\n         32\n"));
}

// Positions survive what moves characters away from bytes: a byte-order mark and blanks before
// the declaration (in either order), CR LF line ends, and characters of two, three and four bytes
// before the table. The very cells it holds give the file back byte for byte.
TEST(TuneSave, Utf8AndLineEndsKeepEveryOtherByte) {
    for (const std::string lead :
         {"\xEF\xBB\xBF", "", "\r\n \t", "\xEF\xBB\xBF\n\n", "\n\n\xEF\xBB\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(lead));
        const std::string head =
            lead +
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<msq>\r\n<!-- ñ € \xF0\x9F\x98\x80 -->\r\n"
            "<constant name=\"t\" units=\"\xC2\xB0\x43\" rows=\"2\" cols=\"2\">";
        const std::string tail =
            "</constant>\r\n<constant name=\"u\" rows=\"1\" cols=\"2\">5 6</constant></msq>\r\n";
        const std::string tune = head + "\r\n 1 2\r\n 3 4\r\n" + tail;
        EXPECT_EQ(rewrite_tune_table(tune, "t", {{1, 2}, {3, 4}}), tune);
        const std::string written = rewrite_tune_table(tune, "t", {{1, 2.5}, {3, 4}});
        EXPECT_EQ(written, head + "\r\n 1 2.5\r\n 3 4\r\n" + tail);
        EXPECT_EQ(table_named(parse_tune(written), "t").values,
                  (std::vector<std::vector<double>>{{1, 2.5}, {3, 4}}));
    }
}

// The table rewritten is the one the tune reader took, not an earlier constant of the same name
// and size whose text is not all numbers.
TEST(TuneSave, TheTableTheReaderTookIsTheOneRewritten) {
    const std::string tune =
        "<msq><constant name=\"t\" rows=\"1\" cols=\"2\">1 x2</constant>"
        "<constant name=\"t\" rows=\"1\" cols=\"2\">1 2</constant></msq>";
    EXPECT_EQ(rewrite_tune_table(tune, "t", {{1, 2}}), tune);
    EXPECT_EQ(rewrite_tune_table(tune, "t", {{1, 3}}),
              "<msq><constant name=\"t\" rows=\"1\" cols=\"2\">1 x2</constant>"
              "<constant name=\"t\" rows=\"1\" cols=\"2\">1 3</constant></msq>");
}

// Only the element the reader took is ever rewritten: a constant of the same name and size nested
// inside another constant is no table to the reader, and when the reader's table cannot be
// rewritten byte for byte a later namesake is not written in its place.
TEST(TuneSave, NestedAndLaterNamesakesAreNeverRewritten) {
    const std::string nested =
        "<msq><constant name=\"o\" rows=\"9\" cols=\"1\"><page>"
        "<constant name=\"t\" rows=\"1\" cols=\"2\">1 2</constant></page></constant>"
        "<constant name=\"t\" rows=\"1\" cols=\"2\">1 3</constant></msq>";
    const std::string referenced =
        "<msq><constant name=\"t\" rows=\"1\" cols=\"2\">1&#32;2</constant>"
        "<constant name=\"t\" rows=\"1\" cols=\"2\">1 2</constant></msq>";
    const struct {
        std::string tune;
        std::vector<std::vector<double>> cells;
        std::string expected;  // the copy, or the error's text
    } cases[] = {
        {nested, {{1, 3}}, nested},
        {nested,
         {{5, 6}},
         "<msq><constant name=\"o\" rows=\"9\" cols=\"1\"><page>"
         "<constant name=\"t\" rows=\"1\" cols=\"2\">1 2</constant></page></constant>"
         "<constant name=\"t\" rows=\"1\" cols=\"2\">5 6</constant></msq>"},
        {referenced, {{1, 2}}, "marcas o entidades"},
        {referenced, {{1, 3}}, "marcas o entidades"},
    };
    for (const auto& c : cases) {
        std::string result;
        try {
            result = rewrite_tune_table(c.tune, "t", c.cells);
        } catch (const DataError& e) {
            result = e.what();
        }
        EXPECT_THAT(result, HasSubstr(c.expected)) << c.tune;
        EXPECT_EQ(table_named(parse_tune(c.tune), "t").values[0][1], c.tune == nested ? 3.0 : 2.0);
    }
}

TEST(TuneSave, Refusals) {
    const std::string base = test::read_file_bytes(TUNES / "base_tune.msq");
    const std::vector<std::vector<double>> two = {{1, 2}, {3, 4}};
    const auto with = [](const std::string& constant, const std::string& encoding = "UTF-8") {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?><msq>" + constant + "</msq>";
    };
    const struct {
        std::string tune;
        std::string constant;
        std::vector<std::vector<double>> cells;
        std::string message;
    } cases[] = {
        {base, "noSuchTable", two, "El tune no contiene la tabla noSuchTable de 2×2"},
        {base, "veTable", two, "El tune no contiene la tabla veTable de 2×2"},
        {with("<constant name=\"t\" rows=\"2\" cols=\"2\">1 2<!-- x --> 3 4</constant>"), "t", two,
         "marcas o entidades"},
        {with("<constant name=\"t\" rows=\"2\" cols=\"2\"><![CDATA[1 2 3 4]]></constant>"), "t",
         two, "marcas o entidades"},
        {with("<constant name=\"t\" rows=\"2\" cols=\"2\"/>"), "t", two,
         "El tune no contiene la tabla t de 2×2"},
        {with("<constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3 4</constant>", "UTF-16"), "t", two,
         "codificación"},
        {with("<constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3 4</constant>"),
         "t",
         {{1, 2}, {3, std::numeric_limits<double>::quiet_NaN()}},
         "no son números finitos"},
        {"<msq><constant name=\"t\" rows=\"2\" cols=\"2\">1 2 3 4</constant>", "t", two,
         "El tune no es un XML válido"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(error_of(c.tune, c.constant, c.cells), HasSubstr(c.message)) << c.tune;
}

TEST(TuneSave, CopyBesideTheSourceNeverOverIt) {
    test::TempDir dir;
    const auto source = dir.file("mi tune.msq");
    const std::string base = test::read_file_bytes(TUNES / "base_tune.msq");
    test::write_file_bytes(source, base);
    MapData map("x", 12, 12, table_named(parse_tune(base), "afrTable").values);
    map.values[11][11] = 12.0;

    try {
        save_tune_copy(source, dir.path() / "." / "mi tune.msq", "afrTable", map);
        FAIL() << "wrote over its source";
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), TUNE_OVERWRITE_REFUSED_MESSAGE);
    }
    EXPECT_EQ(test::read_file_bytes(source), base);

    const auto target = dir.file("copia.msq");
    save_tune_copy(source, target, "afrTable", map);
    EXPECT_EQ(table_named(read_tune_file(target), "afrTable").values, map.values);
    EXPECT_EQ(tune_saved_status(target, "afrTable"), "TUNE GUARDADO · copia.msq · afrTable");
    EXPECT_THROW(save_tune_copy(dir.file("missing.msq"), dir.file("c2.msq"), "afrTable", map),
                 FileError);
}

}  // namespace
}  // namespace qz

/*
 * Feeds small tunes, held in strings, to scan_tune_xml and compares what it returns with expected
 * values. The result is a TuneXmlScan: facts about the whole document, plus one TuneXmlValue per
 * constant or pcVariable. A value carries its decoded text and a byte range, and bytes_in cuts
 * that range out of the string that was scanned, so it must be given that same string. Malformed
 * XML does not make the scan throw: the complaint waits in error, or too_deep is set, until
 * throw_if_unreadable turns it into a DataError. The tests share no state and can run in any
 * order.
 */
#include "maps/tune/tune_xml_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/tune/tune_import.h"
#include "text/errors.h"

namespace qz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One constant in a small tune: what the scan gives of it, and where its text lies in the bytes.
TEST(TuneXmlScan, EachConstantWithItsPlaceInTheFile) {
    const struct {
        const char* label;
        std::string xml;
        std::string text;   // as the reader gives it
        std::string bytes;  // as the file writes it, at [text_begin, text_end)
        std::size_t line;
    } cases[] = {
        {"plain", "<msq><constant name=\"t\" rows=\"1\" cols=\"2\">1 2</constant></msq>", "1 2",
         "1 2", 1},
        {"byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<msq><constant name=\"t\" rows=\"1\" cols=\"2\">"
         "1 2</constant></msq>",
         "1 2", "1 2", 2},
        {"blanks and a mark",
         "\xEF\xBB\xBF\r\n \t<msq>\n<constant name=\"t\" rows=\"1\" cols=\"2\">"
         "1 2</constant></msq>",
         "1 2", "1 2", 3},
        {"blanks before the mark",
         "\n\n\xEF\xBB\xBF<msq><constant name=\"t\" rows=\"1\" cols=\"2\">"
         "1 2</constant></msq>",
         "1 2", "1 2", 3},
        // The reader turns CR LF into a line feed; the bytes keep it.
        {"CR LF",
         "<msq>\r\n<constant name=\"t\" rows=\"1\"\r\n cols=\"2\">\r\n 1\r\n 2\r\n</constant>"
         "</msq>\r\n",
         "\n 1\n 2\n", "\r\n 1\r\n 2\r\n", 3},
        {"attributes in another order",
         "<msq><constant units=\"%\" cols=\" 2 \" digits=\"1\" rows=\"1\" name=\"t\">1 2</constant>"
         "</msq>",
         "1 2", "1 2", 1},
        {"entities",
         "<msq><constant name=\"t\" rows=\"1\" cols=\"2\">1&#32;&amp;2</constant></msq>", "1 &2",
         "1&#32;&amp;2", 1},
        {"split over lines",
         "<msq>\n<constant name=\"t\" rows=\"2\" cols=\"2\">\n   1.5 2\n   3 "
         "4\n</constant>\n</msq>",
         "\n   1.5 2\n   3 4\n", "\n   1.5 2\n   3 4\n", 2},
        {"characters of two to four bytes before it",
         "<msq><!-- ñ € \xF0\x9F\x98\x80 --><constant name=\"t\" rows=\"1\" cols=\"2\" "
         "units=\"\xC2\xB0\">1 2</constant></msq>",
         "1 2", "1 2", 1},
        {"ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><msq><!-- \xF1\xE9 --><constant "
         "name=\"t\" "
         "rows=\"1\" cols=\"2\">\xB0 2</constant></msq>",
         "\xC2\xB0 2", "\xB0 2", 1},
        {"CDATA",
         "<msq><constant name=\"t\" rows=\"1\" cols=\"2\"><![CDATA[1]]> 2</constant></msq>", "1 2",
         "<![CDATA[1]]> 2", 1},
        {"empty element", "<msq><constant name=\"t\" rows=\"1\" cols=\"2\"/></msq>", "", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TuneXmlScan scan = scan_tune_xml(c.xml);
        ASSERT_EQ(scan.error, "");
        // ASSERT rather than EXPECT, because values[0] below would be read out of range if the
        // scan gave nothing. It also leaves the test, so the cases after a failing one do not run.
        ASSERT_EQ(scan.values.size(), 1u);
        const TuneXmlValue& value = scan.values[0];
        EXPECT_EQ(value.name, "t");
        // The comparison adds 0 or 1: the expected count is 2 for "split over lines", whose tag
        // says rows="2", and 1 for the others.
        EXPECT_EQ(value.rows, 1 + (c.xml.find("rows=\"2\"") != std::string::npos));
        EXPECT_EQ(value.text, c.text);
        // The two forms part wherever decoding changes something: "1&#32;&amp;2" in the file is "1
        // &2" as text, and the single ISO-8859-1 byte B0 becomes the two UTF-8 bytes C2 B0. An
        // edit must therefore go by the byte range, since lengths taken from text would cut in the
        // wrong place.
        EXPECT_EQ(value.bytes_in(c.xml), c.bytes);
        EXPECT_EQ(value.line, c.line);
        EXPECT_EQ(scan.root, "msq");
    }
}

TEST(TuneXmlScan, AttributesAndCounts) {
    const std::string xml =
        "<msq><constant units=\" % \" cols=\"\t3\n\" digits=\"017\" rows=\"2\" name=\"a&amp;b\">"
        "1 2 3 4 5 6</constant><pcVariable name=\"p\" rows=\"x\" cols=\"-1\">\"w\"</pcVariable>"
        "</msq>";
    const TuneXmlScan scan = scan_tune_xml(xml);
    ASSERT_EQ(scan.values.size(), 2u);
    const TuneXmlValue& constant = scan.values[0];
    EXPECT_EQ(constant.name, "a&b");
    EXPECT_EQ(constant.units, " % ");  // blanks kept: each reader trims as it needs
    EXPECT_EQ(constant.rows, 2);
    EXPECT_EQ(constant.cols, 3);
    // Read as decimal: the leading zero does not make 017 the octal number 15.
    EXPECT_EQ(constant.digits, 17);
    EXPECT_FALSE(constant.pc_variable);
    const TuneXmlValue& variable = scan.values[1];
    EXPECT_TRUE(variable.pc_variable);
    EXPECT_EQ(variable.units, std::nullopt);
    // An attribute that is there but is no count ("x", "-1") gives the same nullopt as a missing
    // one, and the value is still listed.
    EXPECT_EQ(variable.rows, std::nullopt);
    EXPECT_EQ(variable.cols, std::nullopt);
    EXPECT_EQ(variable.text, "\"w\"");

    // A count is digits alone, with XML blanks allowed around them: no sign, point or inner blank.
    // 2147483647 is the largest 32-bit int, and one more gives nullopt instead of wrapping. The
    // no-break space (C2 A0) is not trimmed as a blank; its literal is split because "\xA01" would
    // be read as one longer hex escape.
    const struct {
        std::string text;
        std::optional<int> count;
    } counts[] = {
        {"16", 16},
        {" 7\r\n", 7},
        {"0000000016", 16},
        {"2147483647", 2147483647},
        {"", std::nullopt},
        {"2147483648", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"1 2", std::nullopt},
        {"\xC2\xA0"
         "1",
         std::nullopt},
    };
    for (const auto& c : counts) EXPECT_EQ(tune_xml_count(c.text), c.count) << c.text;
}

// The encoding decides how places are counted and whether the tune can be written back.
TEST(TuneXmlScan, Encodings) {
    const auto declared = [](const std::string& name) {
        return "<?xml version=\"1.0\" encoding=\"" + name + "\"?><msq/>";
    };
    // The UTF-16 case passes its length, 14 bytes for the mark and six characters, because a
    // string built from the bare literal would end at the first zero byte.
    const struct {
        std::string xml;
        TuneXmlEncoding encoding;
        // Declared names are expected in lower case, an undeclared encoding as an empty name, and
        // UTF-16 recognised by its mark in capitals.
        std::string name;
    } cases[] = {
        {"<msq/>", TuneXmlEncoding::utf8, ""},
        {declared("UTF-8"), TuneXmlEncoding::utf8, "utf-8"},
        {declared("ISO-8859-1"), TuneXmlEncoding::single_byte, "iso-8859-1"},
        {declared("US-ASCII"), TuneXmlEncoding::single_byte, "us-ascii"},
        {declared("latin1"), TuneXmlEncoding::single_byte, "latin1"},
        {declared("windows-1252"), TuneXmlEncoding::other, "windows-1252"},
        {std::string("\xFF\xFE<\0m\0s\0q\0/\0>\0", 14), TuneXmlEncoding::other, "UTF-16"},
    };
    for (const auto& c : cases) {
        const TuneXmlScan scan = scan_tune_xml(c.xml);
        EXPECT_EQ(scan.error, "") << c.xml;
        EXPECT_EQ(scan.root, "msq") << c.xml;
        EXPECT_EQ(scan.encoding, c.encoding) << c.xml;
        EXPECT_EQ(scan.encoding_name, c.name) << c.xml;
    }
    // Being readable and being writable are separate: windows-1252 scans with no error, and the
    // refusal is a text that the caller asks for.
    EXPECT_EQ(scan_tune_xml(declared("windows-1252")).encoding_refusal(),
              "El tune usa la codificación windows-1252; solo se guardan tunes en UTF-8 o "
              "ISO-8859-1");
    // An encoding the reader does not know is not well formed at all.
    const TuneXmlScan unknown = scan_tune_xml(declared("no-such-encoding"));
    EXPECT_THAT(unknown.error, HasSubstr("no-such-encoding"));
    EXPECT_THROW(unknown.throw_if_unreadable(), DataError);
}

// Values inside values are given too, marked as such; markup inside a value marks it and every
// value around it.
TEST(TuneXmlScan, NestingAndMarkup) {
    const std::string xml =
        "<msq><pcVariable name=\"p\">1<constant name=\"c\">2<constant name=\"d\">3<!-- x -->"
        "</constant></constant></pcVariable>"
        "<constant name=\"e\">4<?pi x?></constant><constant name=\"f\">5<b/>6</constant></msq>";
    const TuneXmlScan scan = scan_tune_xml(xml);
    ASSERT_EQ(scan.values.size(), 5u);
    // Values come in the order their start tags appear, so "p" is first although "d" closes first.
    // Text is the value's own: "p" holds "1" without the "2" and "3" nested in it, while "f" joins
    // the pieces on both sides of <b/> into "56".
    const struct {
        std::string name;
        std::string text;
        bool inside_value;
        // Narrower than inside_value: "c" sits in a pcVariable, so it is inside a value but not
        // inside a constant, while "d" is both.
        bool inside_constant;
        bool has_elements;
        // Processing instructions count as well, as "e" shows. The comment in "d" also marks "c"
        // and "p", which enclose it.
        bool has_comments;
    } expected[] = {
        {"p", "1", false, false, true, true},   {"c", "2", true, false, true, true},
        {"d", "3", true, true, false, true},    {"e", "4", false, false, false, true},
        {"f", "56", false, false, true, false},
    };
    for (std::size_t i = 0; i < scan.values.size(); ++i) {
        const TuneXmlValue& value = scan.values[i];
        SCOPED_TRACE(value.name);
        EXPECT_EQ(value.name, expected[i].name);
        EXPECT_EQ(value.text, expected[i].text);
        EXPECT_EQ(value.inside_value, expected[i].inside_value);
        EXPECT_EQ(value.inside_constant, expected[i].inside_constant);
        EXPECT_EQ(value.has_elements, expected[i].has_elements);
        EXPECT_EQ(value.has_comments, expected[i].has_comments);
        EXPECT_FALSE(value.has_unresolved);
        EXPECT_TRUE(value.has_markup());
    }
    EXPECT_EQ(scan.values[4].bytes_in(xml), "5<b/>6");
}

// What the tune says about itself, outside its values: the first signature that is not blank,
// the settings, and the page each value sits in.
TEST(TuneXmlScan, SignatureSettingsAndPages) {
    const std::string xml =
        "<msq><versionInfo signature=\" \t\"/><versionInfo signature=\" QZ 1.0 \"/>"
        "<versionInfo signature=\"late\"/>"
        "<settings><setting name=\"A\" value=\"B\"/><setting name=\"C\" value=\"\"/>"
        "<setting value=\"\"/></settings>"
        "<page number=\"2\"><constant name=\"a\">1</constant></page>"
        "<constant name=\"b\">1</constant><pcVariable name=\"c\"><page number=\"3\"/>"
        "<setting name=\"D\"/></pcVariable></msq>";
    const TuneXmlScan scan = scan_tune_xml(xml);
    EXPECT_EQ(scan.signature, "QZ 1.0");
    EXPECT_TRUE(scan.has_settings);
    // A setting gives its value, or its name when the value is empty, so "C" stands for itself.
    // One with neither adds nothing, and "D", which lies inside a pcVariable, is not taken.
    EXPECT_THAT(scan.settings, ElementsAre("B", "C"));
    ASSERT_EQ(scan.values.size(), 3u);
    EXPECT_EQ(scan.values[0].page, 2);
    // The page ends with its closing tag, so "b" after it has none. A page element inside "c" does
    // not give "c" a page either.
    EXPECT_EQ(scan.values[1].page, std::nullopt);
    EXPECT_EQ(scan.values[2].page, std::nullopt);
    EXPECT_FALSE(scan_tune_xml("<msq/>").signature);
    EXPECT_FALSE(scan_tune_xml("<msq/>").has_settings);
    // The root is given without its namespace prefix.
    EXPECT_EQ(scan_tune_xml("<q:tune xmlns:q=\"urn:q\"/>").root, "tune");
}

// Lines and columns of a complaint count in the file: the blanks before the declaration count,
// a byte-order mark does not.
TEST(TuneXmlScan, WhereTheXmlGoesWrong) {
    const struct {
        std::string xml;
        // The column points at the ">" of the wrong closing tag: <msq> fills columns 1 to 5, <a> 6
        // to 8 and </b> 9 to 12. Two blanks in front on the same line make it 14, and a line end
        // starts the count again.
        std::string where;
    } cases[] = {
        {"<msq><a></b></msq>", "en la línea 1, columna 12"},
        {"\xEF\xBB\xBF<msq><a></b></msq>", "en la línea 1, columna 12"},
        {"  \xEF\xBB\xBF<msq><a></b></msq>", "en la línea 1, columna 14"},
        {"\xEF\xBB\xBF\n\n  <msq><a></b></msq>", "en la línea 3, columna 14"},
        {"\r\n<msq>\r\n<a></b></msq>", "en la línea 3, columna 7"},
        {"\xEF\xBB\xBF<msq>\xFF</msq>", "carácter no válido en la línea 1, columna 6"},
        {" <msq>\xFF</msq>", "carácter no válido en la línea 1, columna 7"},
    };
    for (const auto& c : cases) {
        const TuneXmlScan scan = scan_tune_xml(c.xml);
        EXPECT_FALSE(scan.too_deep);
        EXPECT_THAT(scan.error, HasSubstr("El tune no es un XML válido: ")) << c.xml;
        EXPECT_THAT(scan.error, HasSubstr(c.where)) << c.xml;
    }

    // <msq> is itself a level, so adding as many <a> as the limit allows puts the innermost one
    // level past it. The elements are never closed, yet the complaint is about depth, not about
    // bad XML.
    std::string deep = "<msq>";
    for (int i = 0; i < TUNE_MAX_DEPTH; ++i) deep += "<a>";
    const TuneXmlScan scan = scan_tune_xml(deep + "<constant name=\"late\">1</constant>");
    EXPECT_TRUE(scan.too_deep);
    // The constant after the limit is not collected.
    EXPECT_TRUE(scan.values.empty());
    try {
        scan.throw_if_unreadable();
        FAIL();
    } catch (const DataError& e) {
        EXPECT_STREQ(e.what(), "El tune anida más de 256 niveles de elementos");
    }
}

}  // namespace
}  // namespace qz

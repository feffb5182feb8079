/*
 * Checks the JSON reader and writer against fixed texts and against each other. Bytes go through
 * parse_json into a tree of JsonValue, and write_json turns a tree back into text, so many cases
 * run both ways. Integers are kept as digits and other numbers as doubles, which is why the two
 * kinds are compared differently. Input that cannot be read ends in a DataError whose Spanish
 * message gives the line and column. The append functions write single pieces onto a string the
 * caller already has.
 */
#include "text/json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "text/errors.h"

namespace qz::text {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Equal as stored: NaN equals NaN, and -0.0 differs from 0.0.
bool same_cell(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Gives the message instead of throwing. Input that parses gives a text that matches no expected
// message, and an exception of another type goes through and fails the test.
std::string error_of(const std::string& bytes) {
    try {
        parse_json(bytes);
    } catch (const DataError& e) {
        return e.what();
    }
    return "(no error)";
}

// Objects and arrays inside each other, members in file order, the last of a repeated key found.
TEST(JsonReader, NestedValues) {
    const JsonValue doc = parse_json(
        "{\"a\": [1, -2.5, [true, false, null], {\"b\": \"x\"}], \"c\": {}, \"a\": 3,\r\n"
        "\t\"d\": [[], [[\"\\u00f1\"]]]}");
    ASSERT_TRUE(doc.is_object());
    const auto& members = doc.as_object();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].first, "a");
    EXPECT_EQ(members[1].first, "c");
    EXPECT_EQ(members[2].first, "a");
    EXPECT_EQ(members[3].first, "d");
    // Both members named a stay in the list, at 0 and 2; find gives the later one.
    EXPECT_EQ(*doc.find("a"), JsonValue::integer(3));
    EXPECT_EQ(doc.find("zz"), nullptr);
    EXPECT_EQ(members[0].second.find("b"), nullptr);  // an array has no members

    const JsonValue::Array& list = members[0].second.as_array();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].as_integer().digits, "1");
    EXPECT_EQ(list[1].as_double(), -2.5);
    EXPECT_EQ(list[2], JsonValue(JsonValue::Array{true, false, nullptr}));
    EXPECT_EQ(list[3].find("b")->as_string(), "x");
    EXPECT_TRUE(doc.find("c")->as_object().empty());
    EXPECT_EQ(doc.find("d")->as_array()[1].as_array()[0].as_array()[0].as_string(), "\xC3\xB1");
}

// The bare words beyond standard JSON, and numbers beyond the double range.
TEST(JsonReader, NaNAndInfinity) {
    // 1e400 is too large for a double and becomes Infinity; 1e-400 is too small and becomes 0.0.
    // The last two differ in kind: -0.0 is a double and keeps its sign, while -0 is an integer.
    const JsonValue doc = parse_json("[NaN, Infinity, -Infinity, 1e400, -1e400, 1e-400, -0.0, -0]");
    const JsonValue::Array& items = doc.as_array();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_TRUE(std::isnan(items[0].as_double()));
    EXPECT_EQ(items[1].as_double(), INF);
    EXPECT_EQ(items[2].as_double(), -INF);
    EXPECT_EQ(items[3].as_double(), INF);
    EXPECT_EQ(items[4].as_double(), -INF);
    EXPECT_TRUE(same_cell(items[5].as_double(), 0.0));
    EXPECT_TRUE(same_cell(items[6].as_double(), -0.0));
    EXPECT_EQ(items[7], JsonValue(JsonValue::Integer{"0"}));  // an integer has no sign for zero
    EXPECT_EQ(write_json(doc, "\n"),
              "[\n  NaN,\n  Infinity,\n  -Infinity,\n  Infinity,\n  -Infinity,\n  0.0,\n"
              "  -0.0,\n  0\n]");
}

// Every double written comes back to the very same bits; integers keep every digit.
TEST(JsonReader, ExactDoublesRoundTrip) {
    // The list covers fractions without an exact binary form, the ends of the normal range, values
    // below DBL_MIN, and -0.0 beside 0.0. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so it is already rounded here.
    std::vector<double> values = {0.1,     1.0 / 3,  2.0 / 3,      -1e-7,  9007199254740993.0,
                                  DBL_MAX, -DBL_MAX, DBL_MIN,      5e-324, 2.2250738585072011e-308,
                                  1e15,    1e16,     123.456e-300, -0.0,   0.0};
    double x = 0.7;
    // Each value is computed from the one before, so the 200 extra doubles look irregular yet are
    // the same on each run.
    for (int i = 0; i < 200; ++i)
        values.push_back(x = std::fmod(x * 7919.123456789, 1e6) + 1e-9 * i);
    JsonValue::Array items(values.begin(), values.end());
    const JsonValue back = parse_json(write_json(JsonValue(items)));
    ASSERT_EQ(back.as_array().size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double read = back.as_array()[i].as_double();
        // The bits are compared because == would take 0.0 for -0.0.
        EXPECT_EQ(std::memcmp(&read, &values[i], sizeof read), 0) << write_json(values[i]);
    }
    // 39 digits fit neither a 64-bit integer nor a double exactly, so the value survives only if
    // its digits are kept.
    const std::string huge = "123456789012345678901234567890123456789";
    EXPECT_EQ(parse_json(huge).as_integer().digits, huge);
    EXPECT_EQ(parse_json("-" + huge).as_integer().digits, "-" + huge);
    EXPECT_EQ(write_json(parse_json(huge)), huge);
    EXPECT_EQ(write_json(JsonValue::integer(-42)), "-42");
}

// Broken JSON and bad UTF-8: each message says what and where, counting characters, not bytes.
TEST(JsonReader, BadInputSaysWhatAndWhere) {
    // A number ends where the grammar ends it: in 01 the 0 is a whole value and the 1 at column 2
    // is left over. In the Calibraci case F3 opens a longer character that 6E cannot continue, so
    // the byte named is 6E, while column 11 is where the broken character starts.
    const struct {
        std::string input;
        // In the ñá case the quote that opens b is character 10 but byte 12, and the message must
        // say 10.
        std::string message;
    } cases[] = {
        {"", "JSON no válido: se esperaba un valor (línea 1, columna 1)"},
        {"  \n", "JSON no válido: se esperaba un valor (línea 2, columna 1)"},
        {"[1,]", "JSON no válido: se esperaba un valor (línea 1, columna 4)"},
        {"[1 2]", "JSON no válido: se esperaba ',' o ']' (línea 1, columna 4)"},
        {"{\"ñá\": 1 \"b\": 2}", "JSON no válido: se esperaba ',' o '}' (línea 1, columna 10)"},
        {"{a: 1}",
         "JSON no válido: se esperaba el nombre de un miembro entre comillas dobles (línea 1, "
         "columna 2)"},
        {"{\"a\" 1}", "JSON no válido: se esperaba ':' (línea 1, columna 6)"},
        {"[1] x", "JSON no válido: contenido sobrante después del valor (línea 1, columna 5)"},
        {"01", "JSON no válido: contenido sobrante después del valor (línea 1, columna 2)"},
        {"[1.]", "JSON no válido: se esperaba ',' o ']' (línea 1, columna 3)"},
        {"+1", "JSON no válido: se esperaba un valor (línea 1, columna 1)"},
        {"[nan]", "JSON no válido: se esperaba un valor (línea 1, columna 2)"},
        {"tru", "JSON no válido: se esperaba un valor (línea 1, columna 1)"},
        {"-", "JSON no válido: se esperaba un valor (línea 1, columna 1)"},
        {"\"abc", "JSON no válido: texto sin comillas de cierre (línea 1, columna 1)"},
        {"\"a\tb\"",
         "JSON no válido: carácter de control sin escapar dentro de un texto (línea 1, columna 3)"},
        {"\"a\\x\"", "JSON no válido: secuencia de escape no válida (línea 1, columna 3)"},
        {"\"\\u12G4\"",
         "JSON no válido: escape \\u sin sus cuatro cifras hexadecimales (línea 1, columna 2)"},
        {"\xEF\xBB\xBF[]",
         "JSON no válido: el archivo empieza con una marca de orden de bytes (BOM); guárdelo "
         "como UTF-8 sin BOM (línea 1, columna 1)"},
        {"\"Calibraci\xF3n\"",
         "El archivo no es UTF-8 válido: el byte 0x6E no forma parte de un carácter válido "
         "(línea 1, columna 11)"},
        {"[\n\"\xFF\"]",
         "El archivo no es UTF-8 válido: el byte 0xFF no forma parte de un carácter válido "
         "(línea 2, columna 2)"},
        {"\"\xE2\x82",
         "El archivo no es UTF-8 válido: el archivo termina en mitad de un carácter (línea 1, "
         "columna 2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.input), c.message) << c.input;
}

TEST(JsonReader, NestingIsLimitedWithoutExhaustingTheStack) {
    // nested(3) is [[[]]]. The opening brackets fill the first columns, so the 65th one stands at
    // column 65, the place the message below names.
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    // 64 levels still parse; one more is refused where it opens.
    EXPECT_TRUE(parse_json(nested(MAX_JSON_DEPTH)).is_array());
    try {
        parse_json(nested(MAX_JSON_DEPTH + 1));
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "JSON no válido: más de 64 niveles de anidamiento (línea 1, columna 65)");
    }
    // Far beyond the limit the reader must stop at the 65th bracket instead of descending a
    // million levels on the stack.
    EXPECT_THROW(parse_json(nested(1'000'000)), DataError);
    EXPECT_THROW(parse_json(std::string(1'000'000, '{')), DataError);
}

// The pretty layout, numbers and text escapes, checked on single values and whole documents.
TEST(JsonWriter, NumberForms) {
    // A double keeps its .0 so that it does not read back as an integer. Nonzero values from 1e-4
    // to below 1e16 take the plain form; outside that range an exponent of at least two digits is
    // used, as in 1e-05.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {35.0, "35.0"},
        {1e-4, "0.0001"},
        {1e15, "1000000000000000.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {3.3999999521443642e+38, "3.3999999521443642e+38"},
        {5e-324, "5e-324"},
        {NAN_, "NaN"},
        {INF, "Infinity"},
        {-INF, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_json(JsonValue(c.value)), c.text);
        // ... and each form reads back to the same double.
        EXPECT_TRUE(same_cell(parse_json(c.text).as_double(), c.value)) << c.text;
    }
}

// A character beyond FFFF becomes two escapes. F0 9F 98 80 is U+1F600; taking away 10000 leaves
// F600, whose upper ten bits, 3D, give d83d and whose lower ten bits, 200, give de00.
TEST(JsonWriter, TextIsEscapedToPlainAscii) {
    const struct {
        std::string name;
        const char* json;
    } cases[] = {
        {"Base Map", R"("Base Map")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x01\x1F\x7F", 3), R"("\u0001\u001f\u007f")"},
        {std::string("\0", 1), R"("\u0000")"},
        {"ñ€", R"("\u00f1\u20ac")"},
        {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
        {"\xED\xA0\x80x", R"("\ud800x")"},  // a lone surrogate read from a file stays one
        {"a\xFF", R"("a\ufffd")"},          // bytes that are no text at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_json(JsonValue(c.name)), c.json);
        // The FF byte was replaced on writing, so it reads back as EF BF BD, the UTF-8 form of
        // U+FFFD; the other texts come back unchanged.
        EXPECT_EQ(parse_json(c.json).as_string(), c.name == "a\xFF" ? "a\xEF\xBF\xBD" : c.name);
    }
}

TEST(JsonWriter, EmptyContainersAndLayout) {
    EXPECT_EQ(write_json(JsonValue(JsonValue::Object{})), "{}");
    EXPECT_EQ(write_json(JsonValue(JsonValue::Array{})), "[]");
    // Each level indents by two more spaces, and an empty container stays on one line even in this
    // layout.
    EXPECT_EQ(write_json(parse_json(R"({"a": [], "b": {"c": null, "d": [true, 12]}})"), "\n"),
              "{\n  \"a\": [],\n  \"b\": {\n    \"c\": null,\n    \"d\": [\n      true,\n"
              "      12\n    ]\n  }\n}");
    // The second argument is the line break itself; the indent after it does not change with it.
    EXPECT_EQ(write_json(parse_json("[1, [2]]"), "\r\n"), "[\r\n  1,\r\n  [\r\n    2\r\n  ]\r\n]");
}

// The pieces for a layout of one's own write what the whole writer writes.
TEST(JsonWriter, PiecesMatchTheWholeWriter) {
    for (const std::string text : {"", "Mapa \"ñ\"\n", "\xF0\x9F\x98\x80\x01"}) {
        // The x shows that the text is added at the end, not written over what was there.
        std::string out = "x";
        append_json_string(out, text);
        EXPECT_EQ(out, "x" + write_json(JsonValue(text)));
    }
    for (const double value : {0.0, -0.0, 35.0, 0.1, 1e-5, NAN_, INF, -INF}) {
        std::string out;
        append_json_number(out, value);
        EXPECT_EQ(out, write_json(JsonValue(value)));
    }
}

}  // namespace
}  // namespace qz::text

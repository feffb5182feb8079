/*
 * Checks reading a map from JSON text and writing it back. Reading goes through read_json_map,
 * which returns a MapData or throws DataError, and the tests compare the whole Spanish message, so
 * a change of wording or of the order of checks shows up here. Writing has two routes,
 * write_json_map straight from the map and write_json over map_to_json, which must give identical
 * bytes. The size limit is a separate check on a byte count, made without any JSON text.
 */
#include "maps/map_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();

// Equal as stored: NaN equals NaN, and -0.0 differs from 0.0.
bool same_cell(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // The == operator calls 0.0 and -0.0 equal, so the sign bit has to be compared as well to tell
    // whether the sign of a zero survived reading.
    return a == b && std::signbit(a) == std::signbit(b);
}

// One input and its outcome. A non-empty error selects the failure path, and name, cells and cols
// are then ignored; an empty error means the map must be read and match them.
struct ReadCase {
    const char* label;
    std::string json;
    // Either the map ...
    std::string name;
    std::vector<std::vector<double>> cells;
    int cols = -1;  // when the rows are empty
    // ... or the exact message.
    std::string error = {};
};

// Given when "values" is missing or is anything but a non-empty array: null, false, 0, text and
// objects end here as well as []. An array whose elements are not arrays gets the message about
// its first bad row instead.
const std::string NO_MATRIX = "El mapa no contiene una matriz de valores válida";
const std::string NOT_RECTANGULAR = "La matriz del mapa no es rectangular";
const std::string NOT_AN_OBJECT =
    "El archivo no contiene un mapa: se esperaba un objeto JSON con sus valores";

// Some cases fix the order of the checks. Rows are examined from the top for type and length, so
// [[1], [1, 2], 5] is reported as not rectangular before the 5 is reached. Cells are converted
// only once the shape is accepted, so [["x"], [1, 2]] is also a shape error. Row and column
// numbers in messages start at 1. A rejected text cell is quoted up to 40 characters and then cut
// with an ellipsis, as the 60-character case shows.
std::vector<ReadCase> read_cases() {
    // Number cases worth knowing: 9007199254740993 is 2^53 + 1, halfway between two doubles, and
    // rounds to the even one, ...992. 1e400 becomes infinity, but the integer 1 followed by 309
    // zeros is refused. The integer -0 loses its sign while -0.0 keeps it. Text cells are looser
    // than bare JSON numbers: "+1e3", "5." and surrounding Unicode spaces are accepted. A name
    // that is a number or boolean turns into text, and a 30-digit integer keeps its digits, so it
    // cannot have passed through a double.
    return {
        // Valid files.
        {"only_values", R"({"values": [[1, 2.5], [3, 4]]})", "Imported Map", {{1, 2.5}, {3, 4}}},
        {"counts_tag_and_version_ignored",
         R"({"format": "OTRO", "version": 7, "name": "T", "rows": 99, "cols": 1,
             "values": [[1, 2, 3], [4, 5, 6]]})",
         "T",
         {{1, 2, 3}, {4, 5, 6}}},
        {"last_repeated_member_wins",
         R"({"name": "a", "values": [[1]], "name": "b",
             "values": [[2]]})",
         "b",
         {{2}}},
        {"bare_words",
         R"({"values": [[NaN, Infinity, -Infinity]]})",
         "Imported Map",
         {{NAN_, INF, -INF}}},
        {"beyond_double_range",
         R"({"values": [[1e400, -1e400, 1e-400, -0.0, -0]]})",
         "Imported Map",
         {{INF, -INF, 0.0, -0.0, 0.0}}},
        {"correctly_rounded",
         R"({"values": [[0.1, 9007199254740993, 2.2250738585072011e-308]]})",
         "Imported Map",
         {{0.1, 9007199254740992.0, 2.2250738585072011e-308}}},
        {"text_cells",
         R"({"values": [[" 1.5 ", " 2 ", "inf", "-Infinity", "NaN", "+1e3",
             "\u00a0.5\u2003", "5."]]})",
         "Imported Map",
         {{1.5, 2.0, INF, -INF, NAN_, 1000.0, 0.5, 5.0}}},
        {"booleans", R"({"values": [[true, false]]})", "Imported Map", {{1.0, 0.0}}},
        {"rows_without_cells", R"({"name": "v", "values": [[], []]})", "v", {{}, {}}, 0},
        {"name_from_integer",
         R"({"name": 123456789012345678901234567890, "values": [[1]]})",
         "123456789012345678901234567890",
         {{1}}},
        {"name_from_float", R"({"name": 1e-7, "values": [[1]]})", "1e-07", {{1}}},
        {"name_from_whole_float", R"({"name": 35.0, "values": [[1]]})", "35.0", {{1}}},
        {"name_from_bool", R"({"name": true, "values": [[1]]})", "True", {{1}}},
        {"name_null", R"({"name": null, "values": [[1]]})", "Imported Map", {{1}}},
        {"name_escapes",
         R"({"name": "Mapa \u00f1 \ud83d\ude00 \/", "values": [[1]]})",
         "Mapa ñ \xF0\x9F\x98\x80 /",
         {{1}}},

        // The matrix itself.
        {"values_missing", R"({"name": "x"})", "", {}, -1, NO_MATRIX},
        {"values_null", R"({"values": null})", "", {}, -1, NO_MATRIX},
        {"values_false", R"({"values": false})", "", {}, -1, NO_MATRIX},
        {"values_zero", R"({"values": 0})", "", {}, -1, NO_MATRIX},
        {"values_empty_text", R"({"values": ""})", "", {}, -1, NO_MATRIX},
        {"values_empty_array", R"({"values": []})", "", {}, -1, NO_MATRIX},
        {"values_empty_object", R"({"values": {}})", "", {}, -1, NO_MATRIX},
        {"values_text", R"({"values": "12"})", "", {}, -1, NO_MATRIX},
        {"values_object", R"({"values": {"a": [1]}})", "", {}, -1, NO_MATRIX},
        {"ragged", R"({"values": [[1, 2], [1]]})", "", {}, -1, NOT_RECTANGULAR},
        {"ragged_before_a_bad_row", R"({"values": [[1], [1, 2], 5]})", "", {}, -1, NOT_RECTANGULAR},
        {"shape_before_cells", R"({"values": [["x"], [1, 2]]})", "", {}, -1, NOT_RECTANGULAR},

        // What used to escape as some other failure.
        {"top_level_array", R"([[1, 2]])", "", {}, -1, NOT_AN_OBJECT},
        {"top_level_number", "3", "", {}, -1, NOT_AN_OBJECT},
        {"first_row_number",
         R"({"values": [7, [1]]})",
         "",
         {},
         -1,
         "La fila 1 del mapa no es una lista de valores"},
        {"later_row_null",
         R"({"values": [[1], null]})",
         "",
         {},
         -1,
         "La fila 2 del mapa no es una lista de valores"},
        {"row_true",
         R"({"values": [[1], true]})",
         "",
         {},
         -1,
         "La fila 2 del mapa no es una lista de valores"},
        {"row_text",
         R"({"values": ["12", "34"]})",
         "",
         {},
         -1,
         "La fila 1 del mapa no es una lista de valores"},
        {"cell_null",
         R"({"values": [[1, null]]})",
         "",
         {},
         -1,
         "La celda de la fila 1, columna 2 no es un número"},
        {"cell_array",
         R"({"values": [[1], [[2]]]})",
         "",
         {},
         -1,
         "La celda de la fila 2, columna 1 no es un número"},
        {"cell_object",
         R"({"values": [[{}]]})",
         "",
         {},
         -1,
         "La celda de la fila 1, columna 1 no es un número"},
        {"integer_beyond_doubles",
         "{\"values\": [[1" + std::string(309, '0') + "]]}",
         "",
         {},
         -1,
         "El número entero de la fila 1, columna 1 es demasiado grande para un valor del mapa"},
        {"text_cell_not_a_number",
         R"({"values": [[1, "12,5"]]})",
         "",
         {},
         -1,
         "La celda de la fila 1, columna 2 no contiene un número: \"12,5\""},
        {"long_text_cell_quoted_short",
         "{\"values\": [[\"" + std::string(60, 'x') + "\"]]}",
         "",
         {},
         -1,
         "La celda de la fila 1, columna 1 no contiene un número: \"" + std::string(40, 'x') +
             "…\""},
    };
}

class JsonRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonRead, GivesTheMapOrTheExactError) {
    const ReadCase& c = GetParam();
    // DataError is the one exception type caught here; any other type escapes the handler and
    // googletest reports the case as failed. FAIL records the failure and returns, so it covers
    // input that was read without complaint.
    if (!c.error.empty()) {
        try {
            read_json_map(c.json);
            FAIL() << "read without error";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        return;
    }
    const MapData map = read_json_map(c.json);
    EXPECT_EQ(map.name, c.name);
    // The expected counts come from the cells, not from the "rows" and "cols" members: the case
    // declaring 99 rows and 1 column must still give 2 rows and 3 columns.
    ASSERT_EQ(map.rows, static_cast<int>(c.cells.size()));
    // With cols left at -1 the width comes from the first expected row, so a successful case
    // without any rows has to set cols itself or this would index an empty vector.
    ASSERT_EQ(map.cols, c.cols >= 0 ? c.cols : static_cast<int>(c.cells[0].size()));
    // The size checks are ASSERTs because the loops below index both matrices with the same r and
    // k; a mismatch has to end the test before a read past the end.
    ASSERT_EQ(map.values.size(), c.cells.size());
    for (std::size_t r = 0; r < c.cells.size(); ++r) {
        ASSERT_EQ(map.values[r].size(), c.cells[r].size());
        for (std::size_t k = 0; k < c.cells[r].size(); ++k)
            EXPECT_TRUE(same_cell(map.values[r][k], c.cells[r][k]))
                << "cell " << r << "," << k << ": " << map.values[r][k];
    }
}

// The label becomes part of the test's name, so each one must be unique and made of letters,
// digits and underscores only, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Cases, JsonRead, ::testing::ValuesIn(read_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Broken JSON and bad UTF-8: each message says what and where, counting characters, not bytes.
TEST(JsonReader, SyntaxAndEncodingErrorsSayWhere) {
    // Lines and columns start at 1. In the "ñá" case the second key's quote is the 15th character
    // although it is the 17th byte. The position is usually where parsing stopped: in [[01]] the 0
    // is a complete number and the 1 in column 15 is unexpected. An unclosed text points back to
    // its opening quote, and a bad escape to its backslash. For broken UTF-8 the column is that of
    // the character's first byte while the message names the byte that did not fit: 0xF3 opens a
    // four-byte sequence, so the "n" after it, 0x6E, is named.
    const struct {
        std::string input;
        std::string message;
    } cases[] = {
        {"", "JSON no válido: se esperaba un valor (línea 1, columna 1)"},
        {"{\n  \"values\": [[1,]]\n}",
         "JSON no válido: se esperaba un valor (línea 2, columna 17)"},
        {"{\"name\": \"ñá\" \"values\": 1}",
         "JSON no válido: se esperaba ',' o '}' (línea 1, columna 15)"},
        {"{\"values\": [[1 2]]}", "JSON no válido: se esperaba ',' o ']' (línea 1, columna 16)"},
        {"{values: 1}",
         "JSON no válido: se esperaba el nombre de un miembro entre comillas dobles (línea 1, "
         "columna 2)"},
        {"{\"values\" 1}", "JSON no válido: se esperaba ':' (línea 1, columna 11)"},
        {"{\"values\": [[1]]} x",
         "JSON no válido: contenido sobrante después del valor (línea 1, columna 19)"},
        {"{\"values\": [[01]]}", "JSON no válido: se esperaba ',' o ']' (línea 1, columna 15)"},
        {"{\"values\": [[1.]]}", "JSON no válido: se esperaba ',' o ']' (línea 1, columna 15)"},
        {"{\"values\": [[+1]]}", "JSON no válido: se esperaba un valor (línea 1, columna 14)"},
        {"{\"values\": [[nan]]}", "JSON no válido: se esperaba un valor (línea 1, columna 14)"},
        {"{\"values\": [[-]]}", "JSON no válido: se esperaba un valor (línea 1, columna 14)"},
        {"{\"name\": \"abc", "JSON no válido: texto sin comillas de cierre (línea 1, columna 10)"},
        {"{\"name\": \"a\tb\"}",
         "JSON no válido: carácter de control sin escapar dentro de un texto (línea 1, columna "
         "12)"},
        {"{\"name\": \"a\\x\"}",
         "JSON no válido: secuencia de escape no válida (línea 1, columna 12)"},
        {"{\"name\": \"\\u12G4\"}",
         "JSON no válido: escape \\u sin sus cuatro cifras hexadecimales (línea 1, columna 11)"},
        {"\xEF\xBB\xBF{\"values\": [[1]]}",
         "JSON no válido: el archivo empieza con una marca de orden de bytes (BOM); guárdelo "
         "como UTF-8 sin BOM (línea 1, columna 1)"},
        {"{\"name\": \"Calibraci\xF3n\"}",
         "El archivo no es UTF-8 válido: el byte 0x6E no forma parte de un carácter válido "
         "(línea 1, columna 20)"},
        {"{\n\"name\": \"\xFF\"}",
         "El archivo no es UTF-8 válido: el byte 0xFF no forma parte de un carácter válido "
         "(línea 2, columna 10)"},
        {"{\"name\": \"\xED\xA0\x80\"}",
         "El archivo no es UTF-8 válido: el byte 0xA0 no forma parte de un carácter válido "
         "(línea 1, columna 11)"},
        {"{\"name\": \"\xE2\x82",
         "El archivo no es UTF-8 válido: el archivo termina en mitad de un carácter (línea 1, "
         "columna 11)"},
    };
    for (const auto& c : cases) {
        try {
            read_json_map(c.input);
            // ADD_FAILURE does not return, unlike FAIL, so the remaining inputs still run after
            // one is wrongly accepted.
            ADD_FAILURE() << "no error for " << c.input;
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.input;
        }
    }
}

TEST(JsonReader, OversizedInputIsRefusedBeforeParsing) {
    // The limit is inclusive: exactly MAX_JSON_MAP_BYTES passes and one byte more throws. Only the
    // count is passed, so no text of that size has to be allocated.
    EXPECT_NO_THROW(check_json_map_size(MAX_JSON_MAP_BYTES));
    try {
        check_json_map_size(MAX_JSON_MAP_BYTES + 1);
        FAIL();
    } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "El archivo es demasiado grande para ser un mapa (más de 64 MiB)");
    }
}

// QZ_TEST_DATA_DIR is a macro that must be defined when this is compiled; it names the folder that
// holds the "maps" fixtures.
std::string fixture(const char* name) {
    return test::read_file_bytes(std::filesystem::path(QZ_TEST_DATA_DIR) / "maps" / name);
}

TEST(JsonWriter, TheTwoByTwoDefaultMapExactly) {
    const std::string expected = fixture("base_2x2.msq");
    // Guards the fixture before it is used as the reference: if its line ends were turned into
    // CRLF, the size would grow past 184 and the test would stop here instead of blaming the
    // writer.
    ASSERT_EQ(expected.size(), 184u);
    EXPECT_EQ(write_json_map(MapData("Base Map", 2, 2), "\n"), expected);

    std::string with_crlf;
    // Each "\n" of the fixture becomes "\r\n", so the second comparison demands that the newline
    // argument changes the line ends and nothing else.
    for (char ch : expected) with_crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(write_json_map(MapData("Base Map", 2, 2), "\r\n"), with_crlf);
}

TEST(JsonWriter, EmptyContainers) {
    const MapData empty_rows("v", 2, 0);
    const std::string text = write_json_map(empty_rows, "\n");
    // A row without cells stays on one line as [], while the outer array is still broken over
    // lines. The last character is the closing brace, with no newline after it.
    EXPECT_NE(text.find("  \"values\": [\n    [],\n    []\n  ]\n}"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

TEST(JsonWriter, MapWriterMatchesTheGenericWriter) {
    // The shapes cover an ordinary table, rows without columns, no rows at all, and a single row
    // with a quote, a newline and multi-byte characters in its name plus non-finite and negative
    // zero cells. These are the places where two separately written serialisers could drift apart.
    const MapData maps[] = {
        MapData("Base Map", 3, 4),
        MapData("v", 2, 0),
        MapData("sin filas", 0, 5),
        MapData("\"ñ\"\n\xF0\x9F\x98\x80", 1, 4, {{NAN_, INF, -INF, -0.0}}),
    };
    for (const auto& map : maps) {
        EXPECT_EQ(write_json_map(map, "\n"), write_json(map_to_json(map), "\n")) << map.name;
        EXPECT_EQ(write_json_map(map, "\r\n"), write_json(map_to_json(map), "\r\n"));
    }
}

TEST(JsonMap, ToJsonHasTheSixMembersInOrder) {
    const JsonValue doc = map_to_json(MapData("Base Map", 1, 2));
    // This is a reference into doc, so doc has to stay alive while members is used. Members are
    // checked by index because their order is part of the written format.
    const auto& members = doc.as_object();
    ASSERT_EQ(members.size(), 6u);
    const char* keys[] = {"format", "version", "name", "rows", "cols", "values"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(members[i].first, keys[i]);
    EXPECT_EQ(members[0].second, JsonValue("QZ-MOTOR-MSQ"));
    EXPECT_EQ(members[1].second, JsonValue::integer(1));
    EXPECT_EQ(members[4].second, JsonValue::integer(2));
    // The document is read back without going through text, so a failure here lies in the
    // conversions and not in the parser or writer.
    const MapData back = map_from_json(doc);
    EXPECT_EQ(back.values, MapData("Base Map", 1, 2).values);
}

}  // namespace
}  // namespace qz

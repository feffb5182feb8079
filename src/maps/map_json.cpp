/*
 * Turns JSON map text into a MapData and back. Reading passes from the size check to the parsed
 * tree, then the matrix shape, the cells and last the axes, whose expected lengths come from the
 * matrix. A bad matrix or cell raises DataError with its place where that helps, while a bad axis
 * is just dropped. Writing has two routes, a value tree and direct text, which must keep the same
 * members in the same order. Neither route checks the map, so check_json_map_limits has to be
 * called before a save.
 */
#include "maps/map_json.h"

#include <cmath>
#include <limits>
#include <optional>

#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

constexpr const char* NO_MATRIX = "El mapa no contiene una matriz de valores válida";
constexpr const char* NOT_RECTANGULAR = "La matriz del mapa no es rectangular";
constexpr const char* NOT_AN_OBJECT =
    "El archivo no contiene un mapa: se esperaba un objeto JSON con sus valores";

// Indices are zero-based in the code and one-based in messages: r = 0, c = 4 reads "la fila 1,
// columna 5".
std::string cell_place(std::size_t r, std::size_t c) {
    return "la fila " + text::integer(static_cast<std::int64_t>(r + 1)) + ", columna " +
           text::integer(static_cast<std::int64_t>(c + 1));
}

// The text as it goes into a message: at most 40 characters.
std::string quoted(std::string_view text) {
    // Counts characters, not bytes, so the cut never falls inside a multi-byte UTF-8 sequence that
    // was decoded whole. A text of 41 ASCII letters shows 40 and then "…"; one of exactly 40 is
    // shown without it.
    std::size_t pos = 0;
    int chars = 0;
    while (pos < text.size() && chars < 40) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        std::size_t length = 1;
        if (byte >= 0x80) length = text::decode_utf8_at(text, pos).length;
        pos += length;
        ++chars;
    }
    std::string out = "\"" + std::string(text.substr(0, pos));
    if (pos < text.size()) out += "…";
    return out + "\"";
}

// Folds only the ASCII letters of `text`; `lower_word` has to be in lower case already or it can
// never match.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower_word[i]) return false;
    }
    return true;
}

// A number held in a text cell: a plain decimal, or inf / infinity / nan in any case, with an
// optional sign and blanks of any kind around it.
std::optional<double> number_in_text(std::string_view raw) {
    // The sign is removed from `word` only, to match the special words. The decimal parser gets
    // `t`, which still has its sign, so "-Inf" is settled here and "-2.5" goes on whole.
    const std::string_view t = text::trim_unicode_space(raw);
    std::string_view word = t;
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // copysign keeps the sign of "-nan", which a plain negative test on the value would not show.
    if (equals_ignoring_case(word, "nan"))
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    return text::parse_decimal(t);
}

// Gives the number for one cell, or throws with the cell's place. Booleans count as 1 and 0, and
// texts go through number_in_text; null, lists and objects fall through to the last error.
double cell_value(const JsonValue& cell, std::size_t r, std::size_t c) {
    if (cell.is_double()) return cell.as_double();
    if (cell.is_integer()) {
        // The parser hands integers over as digits, so their range is tested here: a 1 followed by
        // 400 zeros becomes infinite as a double and is refused. Infinity itself can still enter
        // through a text cell such as "inf".
        const double value = text::decimal_to_double(cell.as_integer().digits);
        if (std::isinf(value))
            throw DataError("El número entero de " + cell_place(r, c) +
                            " es demasiado grande para un valor del mapa");
        return value;
    }
    if (cell.is_bool()) return cell.as_bool() ? 1.0 : 0.0;
    if (cell.is_string()) {
        if (const auto value = number_in_text(cell.as_string())) return *value;
        throw DataError("La celda de " + cell_place(r, c) +
                        " no contiene un número: " + quoted(cell.as_string()));
    }
    throw DataError("La celda de " + cell_place(r, c) + " no es un número");
}

// Scalars that are not text are turned into text instead of being refused. An integer keeps its
// digits as they are, so a long number used as a name loses no precision. An empty text is kept as
// an empty name.
std::string map_name(const JsonValue* name) {
    if (name) {
        if (name->is_string()) return name->as_string();
        if (name->is_double()) return text::shortest(name->as_double());
        if (name->is_integer()) return name->as_integer().digits;
        if (name->is_bool()) return text::boolean(name->as_bool());
    }
    // Absent, null, or a list or object, which carries no usable name.
    return "Imported Map";
}

// An axis as written by write_json_map. Anything else under the key (a text, a list of the wrong
// length, a bin that is no finite number) is left out without error: a file that the reader
// accepted before axes existed must read the same now, whatever such a key held.
std::optional<MapAxis> axis_from_json(const JsonValue* member, std::size_t expected) {
    if (!member || !member->is_object()) return std::nullopt;
    const JsonValue* bins = member->find("values");
    // The length must match the matrix, which keeps one bin per row or column. A matrix of empty
    // rows has zero columns, and so never gets a column axis.
    if (!bins || !bins->is_array() || bins->as_array().size() != expected || expected == 0)
        return std::nullopt;
    MapAxis axis;
    axis.values.reserve(expected);
    for (const JsonValue& bin : bins->as_array()) {
        double value;
        if (bin.is_double())
            value = bin.as_double();
        else if (bin.is_integer())
            value = text::decimal_to_double(bin.as_integer().digits);
        else
            return std::nullopt;
        // Tested after the conversion, so an integer bin too large for a double also drops the
        // whole axis.
        if (!std::isfinite(value)) return std::nullopt;
        axis.values.push_back(value);
    }
    const JsonValue* name = member->find("name");
    const JsonValue* units = member->find("units");
    // A missing or non-text name or unit leaves that field empty; the bins are still good without
    // it.
    if (name && name->is_string()) axis.name = name->as_string();
    if (units && units->is_string()) axis.units = units->as_string();
    return axis;
}

// Keeps the member order of `write_axis` in write_json_map; change both together.
JsonValue axis_to_json(const MapAxis& axis) {
    JsonValue::Array bins;
    bins.reserve(axis.values.size());
    for (double bin : axis.values) bins.emplace_back(bin);
    JsonValue::Object object;
    object.emplace_back("name", axis.name);
    object.emplace_back("units", axis.units);
    object.emplace_back("values", std::move(bins));
    return JsonValue(std::move(object));
}

}  // namespace

// The counts come from the map's fields and the cells from its table, so a map whose table
// disagrees with its declared size is written with that disagreement.
JsonValue map_to_json(const MapData& map) {
    JsonValue::Array rows;
    rows.reserve(map.values.size());
    for (const auto& row : map.values) {
        JsonValue::Array cells;
        cells.reserve(row.size());
        for (double cell : row) cells.emplace_back(cell);
        rows.emplace_back(std::move(cells));
    }
    JsonValue::Object object;
    object.reserve(6);
    object.emplace_back("format", "QZ-MOTOR-MSQ");
    object.emplace_back("version", JsonValue::integer(1));
    object.emplace_back("name", map.name);
    object.emplace_back("rows", JsonValue::integer(map.rows));
    object.emplace_back("cols", JsonValue::integer(map.cols));
    object.emplace_back("values", std::move(rows));
    if (map.row_axis) object.emplace_back(ROW_AXIS_KEY, axis_to_json(*map.row_axis));
    if (map.col_axis) object.emplace_back(COL_AXIS_KEY, axis_to_json(*map.col_axis));
    return JsonValue(std::move(object));
}

MapData map_from_json(const JsonValue& document) {
    if (!document.is_object()) throw DataError(NOT_AN_OBJECT);
    const JsonValue* values = document.find("values");
    // "[]" is refused, but "[[]]" passes and gives a map of one row and no columns.
    if (!values || !values->is_array() || values->as_array().empty()) throw DataError(NO_MATRIX);
    const JsonValue::Array& rows = values->as_array();

    // The shape first, row by row: the first mismatch ends the test.
    std::size_t cols = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].is_array())
            throw DataError("La fila " + text::integer(static_cast<std::int64_t>(r + 1)) +
                            " del mapa no es una lista de valores");
        const std::size_t size = rows[r].as_array().size();
        if (r == 0)
            cols = size;
        else if (size != cols)
            throw DataError(NOT_RECTANGULAR);
    }
    // MapData counts in int; this bound makes the casts further down exact.
    constexpr std::size_t MAX_COUNT = static_cast<std::size_t>(std::numeric_limits<int>::max());
    if (rows.size() > MAX_COUNT || cols > MAX_COUNT)
        throw DataError("El mapa tiene demasiadas filas o columnas");

    std::string name = map_name(document.find("name"));

    std::vector<std::vector<double>> cells(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const JsonValue::Array& row = rows[r].as_array();
        auto& out = cells[r];
        out.reserve(cols);
        // The shape test above gave every row `cols` cells, so row[c] needs no bounds check. It
        // also means that a ragged matrix is reported before any bad cell.
        for (std::size_t c = 0; c < cols; ++c) out.push_back(cell_value(row[c], r, c));
    }
    // `cells` has at least one row here, so the constructor keeps it and does not fill in the
    // default surface.
    MapData map(std::move(name), static_cast<int>(rows.size()), static_cast<int>(cols),
                std::move(cells));
    map.row_axis = axis_from_json(document.find(ROW_AXIS_KEY), rows.size());
    map.col_axis = axis_from_json(document.find(COL_AXIS_KEY), cols);
    return map;
}

// The row count is tested for being positive before it is cast to an unsigned type. A map declared
// with 3 rows but holding 2 is refused as not rectangular, while one with rows but zero columns is
// accepted, as the reader can open it.
void check_json_map_limits(const MapData& map) {
    if (map.rows <= 0 || map.values.empty())
        throw DataError(
            "El mapa no cabe en el formato JSON: un mapa sin filas no se podría volver a abrir "
            "(guárdelo como .bin)");
    if (map.values.size() != static_cast<std::size_t>(map.rows)) throw DataError(NOT_RECTANGULAR);
    for (const auto& row : map.values)
        if (row.size() != static_cast<std::size_t>(map.cols)) throw DataError(NOT_RECTANGULAR);
}

void check_json_map_size(std::uint64_t size) {
    // A file of exactly 64 × 2^20 = 67108864 bytes still passes. The shift by 20 in the message
    // turns the limit back into 64.
    if (size > MAX_JSON_MAP_BYTES)
        throw DataError("El archivo es demasiado grande para ser un mapa (más de " +
                        text::integer(static_cast<std::int64_t>(MAX_JSON_MAP_BYTES >> 20)) +
                        " MiB)");
}

MapData read_json_map(std::string_view bytes) {
    check_json_map_size(bytes.size());
    return map_from_json(text::parse_json(bytes));
}

std::string write_json_map(const MapData& map, std::string_view line_end) {
    // The same layout as write_json(map_to_json(map)), written straight from the cells: a large
    // map would otherwise be copied into a tree of values first.
    std::size_t cells = 0;
    for (const auto& row : map.values) cells += row.size();
    std::string out;
    out.reserve(256 + map.name.size() * 6 + map.values.size() * (16 + 2 * line_end.size()) +
                cells * (30 + line_end.size()));
    // Starts a line at a nesting level, two spaces each: cells are at level 3, so six spaces.
    const auto new_line = [&](int level) {
        out += line_end;
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    out += '{';
    new_line(1);
    out += "\"format\": \"QZ-MOTOR-MSQ\",";
    new_line(1);
    out += "\"version\": 1,";
    new_line(1);
    out += "\"name\": ";
    text::append_json_string(out, map.name);
    out += ',';
    new_line(1);
    out += "\"rows\": " + text::integer(map.rows) + ',';
    new_line(1);
    out += "\"cols\": " + text::integer(map.cols) + ',';
    new_line(1);
    out += "\"values\": ";
    if (map.values.empty()) {
        out += "[]";
    } else {
        out += '[';
        for (std::size_t r = 0; r < map.values.size(); ++r) {
            // The comma goes before each row except the first, so none is left hanging before the
            // closing bracket.
            if (r > 0) out += ',';
            new_line(2);
            const auto& row = map.values[r];
            // An empty row stays on one line as "[]", with no inner line ends.
            if (row.empty()) {
                out += "[]";
                continue;
            }
            out += '[';
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c > 0) out += ',';
                new_line(3);
                text::append_json_number(out, row[c]);
            }
            new_line(2);
            out += ']';
        }
        new_line(1);
        out += ']';
    }
    // Axes after the cells, and only when present: a map without them keeps the exact layout
    // of before, and older readers skip members they do not know.
    const auto write_axis = [&](std::string_view key, const MapAxis& axis) {
        // "values" ends without a comma, so each axis brings its own in front. That keeps the
        // object valid with no axis, either one or both.
        out += ',';
        new_line(1);
        text::append_json_string(out, key);
        out += ": {";
        new_line(2);
        out += "\"name\": ";
        text::append_json_string(out, axis.name);
        out += ',';
        new_line(2);
        out += "\"units\": ";
        text::append_json_string(out, axis.units);
        out += ',';
        new_line(2);
        out += "\"values\": ";
        if (axis.values.empty()) {
            out += "[]";
        } else {
            out += '[';
            for (std::size_t i = 0; i < axis.values.size(); ++i) {
                if (i > 0) out += ',';
                new_line(3);
                text::append_json_number(out, axis.values[i]);
            }
            new_line(2);
            out += ']';
        }
        new_line(1);
        out += '}';
    };
    // Rows before columns, as in map_to_json.
    if (map.row_axis) write_axis(ROW_AXIS_KEY, *map.row_axis);
    if (map.col_axis) write_axis(COL_AXIS_KEY, *map.col_axis);
    // The closing brace starts its own line, and no line end follows it.
    new_line(0);
    out += '}';
    return out;
}

}  // namespace qz

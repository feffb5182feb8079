#pragma once
// The JSON map format: a small strict JSON reader and an exact pretty writer, both our own, and
// the conversion between a parsed value and a MapData.
//
// The reader takes standard JSON plus the bare words NaN, Infinity and -Infinity. It decodes
// UTF-8 strictly (a byte-order mark is an error), keeps integers exact as their decimal digits,
// reads every other number as the nearest double (beyond the double range: an infinity), and
// refuses nesting deeper than MAX_JSON_DEPTH and input larger than MAX_JSON_MAP_BYTES. Every
// failure is a DataError whose Spanish message says what is wrong and where (line and column).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "maps/map_data.h"

namespace qz {

// A map needs three levels (object, "values", row); nothing legitimate comes near this.
inline constexpr int MAX_JSON_DEPTH = 64;

// A 1000 × 1000 map in the pretty layout takes about 15 MB; anything far beyond is not a map and
// would only cost memory.
inline constexpr std::size_t MAX_JSON_MAP_BYTES = std::size_t{64} << 20;

#ifdef _WIN32
inline constexpr std::string_view HOST_LINE_END = "\r\n";
#else
inline constexpr std::string_view HOST_LINE_END = "\n";
#endif

class JsonValue {
public:
    // An integer kept exactly as written (no sign for zero), so that neither a name nor a huge
    // cell loses digits before it is converted.
    struct Integer {
        std::string digits;
        bool operator==(const Integer&) const = default;
    };
    using Array = std::vector<JsonValue>;
    // Members in file order; a repeated key is kept, and find() gives its last occurrence.
    using Object = std::vector<std::pair<std::string, JsonValue>>;
    using Storage = std::variant<std::nullptr_t, bool, double, Integer, std::string, Array, Object>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : storage_(b) {}
    JsonValue(double d) : storage_(d) {}
    JsonValue(Integer i) : storage_(std::move(i)) {}
    JsonValue(std::string s) : storage_(std::move(s)) {}
    JsonValue(const char* s) : storage_(std::string(s)) {}
    JsonValue(Array a) : storage_(std::move(a)) {}
    JsonValue(Object o) : storage_(std::move(o)) {}

    static JsonValue integer(long long value);

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
    bool is_bool() const { return std::holds_alternative<bool>(storage_); }
    bool is_double() const { return std::holds_alternative<double>(storage_); }
    bool is_integer() const { return std::holds_alternative<Integer>(storage_); }
    bool is_string() const { return std::holds_alternative<std::string>(storage_); }
    bool is_array() const { return std::holds_alternative<Array>(storage_); }
    bool is_object() const { return std::holds_alternative<Object>(storage_); }

    bool as_bool() const { return std::get<bool>(storage_); }
    double as_double() const { return std::get<double>(storage_); }
    const Integer& as_integer() const { return std::get<Integer>(storage_); }
    const std::string& as_string() const { return std::get<std::string>(storage_); }
    const Array& as_array() const { return std::get<Array>(storage_); }
    const Object& as_object() const { return std::get<Object>(storage_); }
    Array& as_array() { return std::get<Array>(storage_); }
    Object& as_object() { return std::get<Object>(storage_); }

    // The last member named `key` of an object; null when absent or when this is no object.
    const JsonValue* find(std::string_view key) const;

    const Storage& storage() const { return storage_; }
    bool operator==(const JsonValue&) const = default;

private:
    Storage storage_;
};

// Parses a whole JSON document. Text is kept as UTF-8; a lone surrogate escape ("\ud800") is
// kept in the same 3-byte form, so that writing the text again gives back the same escape.
// Throws DataError.
JsonValue parse_json(std::string_view bytes);

// The pretty layout: two blanks of indentation per level, one member or element per line, "[]"
// and "{}" for empty containers, no line end after the last line. Doubles in their shortest
// form, NaN / Infinity / -Infinity as bare words; text escaped to plain ASCII.
std::string write_json(const JsonValue& value, std::string_view line_end = HOST_LINE_END);

// Optional members after "values": {"name": text, "units": text, "values": [bins]}, one bin per
// row or per column. Written only for a map that has the axis; read only when well formed (an
// object whose "values" holds exactly one finite number per row or column), otherwise ignored.
inline constexpr std::string_view ROW_AXIS_KEY = "row_axis";
inline constexpr std::string_view COL_AXIS_KEY = "col_axis";

// The map as its JSON object: "format", "version", "name", "rows", "cols", "values", then
// "row_axis" and "col_axis" when the map has them.
JsonValue map_to_json(const MapData& map);

// A map from a parsed document. Only "values", "name" and the two axes are read; the counts come
// from "values". Throws DataError for anything that is not a readable map; a malformed axis is
// no error, the map just has no such axis.
MapData map_from_json(const JsonValue& document);

// Throws DataError when a JSON file could not give `map` back: a map without rows (the reader
// takes the counts from "values", and an empty one is no map), or rows of unequal length.
void check_json_map_limits(const MapData& map);

// Throws DataError when `size` bytes are more than a map file may hold.
void check_json_map_size(std::uint64_t size);

// parse_json + map_from_json (after the size check), and map_to_json + write_json: the whole file
// content.
MapData read_json_map(std::string_view bytes);
std::string write_json_map(const MapData& map, std::string_view line_end = HOST_LINE_END);

}  // namespace qz

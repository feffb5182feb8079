#pragma once
// JSON values with a small strict reader and an exact pretty writer, both our own: the program's
// files need NaN and Infinity and every double back exactly as written, which the usual readers
// do not give.
//
// The reader takes standard JSON plus the bare words NaN, Infinity and -Infinity. It decodes
// UTF-8 strictly (a byte-order mark is an error), keeps integers exact as their decimal digits,
// reads every other number as the nearest double (beyond the double range: an infinity), and
// refuses nesting deeper than MAX_JSON_DEPTH. Every failure is a DataError whose Spanish message
// says what is wrong and where (line and column).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace qz::text {

// The reader goes down one call per level; no file the program reads comes near this.
inline constexpr int MAX_JSON_DEPTH = 64;

#ifdef _WIN32
inline constexpr std::string_view HOST_LINE_END = "\r\n";
#else
inline constexpr std::string_view HOST_LINE_END = "\n";
#endif

class JsonValue {
public:
    // An integer kept exactly as written (no sign for zero), so that neither a name nor a huge
    // number loses digits before it is converted.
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

// The writer's forms of a text (in double quotes) and of a double, for a layout written straight
// from its own data rather than from a tree of values.
void append_json_string(std::string& out, std::string_view text);
void append_json_number(std::string& out, double value);

}  // namespace qz::text

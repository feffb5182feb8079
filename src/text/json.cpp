/*
 * Turns JSON bytes into a tree of JsonValue and a tree back into indented text. Reading takes two
 * passes: the input is first checked as UTF-8 from end to end, then a recursive-descent parser
 * walks it with one shared cursor. Each construct is parsed from its first byte and leaves the
 * cursor just past its last, while blanks are skipped by the containers and the document around
 * it. Rejected input leaves as a DataError, so no partial tree comes back. Writing visits the tree
 * depth first and appends to a single string.
 */
#include "text/json.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz::text {

namespace {

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Both cases of the letters count; -1 marks any other character, so the result must be tested
// before it is made unsigned.
int hex_value(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// UTF-8 of any code point below U+110000, surrogates included (a lone "\ud800" escape must
// survive a round trip, and this is the only form that can carry it).
void append_code_point(std::string& out, char32_t cp) {
    // The surrogate range is packed by hand into three bytes: U+D800 gives ED A0 80, the same
    // pattern append_json_string looks for when it writes the text back.
    if (cp >= 0xD800 && cp <= 0xDFFF) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        text::append_utf8(out, cp);
    }
}

// "(línea L, columna C)" for a byte offset: lines count line feeds, columns count characters.
// Everything before `pos` is valid UTF-8 when this is called.
std::string where(std::string_view bytes, std::size_t pos) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < pos; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    // Both counts start at 1. Continuation bytes (10xxxxxx) are not counted, so an "é" before
    // `pos` moves the column by one although it takes two bytes.
    std::size_t column = 1;
    for (std::size_t i = line_start; i < pos; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) ++column;
    return "(línea " + text::integer(static_cast<std::int64_t>(line)) + ", columna " +
           text::integer(static_cast<std::int64_t>(column)) + ")";
}

// The whole input must be UTF-8 before any JSON is looked at, as a text decoder would demand.
void check_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    const std::size_t n = bytes.size();
    while (pos < n) {
        // Skip ASCII eight bytes at a time; almost every file is nothing else.
        while (pos + 8 <= n) {
            // memcpy reads the word without needing aligned data. The mask tests the top bit of
            // all eight bytes at once, so the byte order of the machine does not matter.
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + pos, 8);
            if (word & 0x8080808080808080ull) break;
            pos += 8;
        }
        // The inner loop can consume the input exactly to its end, and bytes[pos] must not be read
        // then. Otherwise fewer than eight bytes are left or one of the next eight is not ASCII,
        // and the walk goes on by single characters.
        if (pos >= n) break;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_at(bytes, pos);
        if (!step.valid) {
            static constexpr char HEX[] = "0123456789ABCDEF";
            // Name the first byte that cannot belong to a character: the lead itself, or the
            // byte after the part that still fitted.
            const auto lead = static_cast<unsigned char>(bytes[pos]);
            // C0 and C1 could only start overlong forms and F5 upwards lies beyond U+10FFFF, so
            // those bytes are themselves the culprit. With a possible lead, `bad` may equal n when
            // the input stops inside a character, hence the test before bytes[bad]. The position
            // reported is still `pos`, because where() needs valid text before it.
            const bool lead_ok = lead >= 0xC2 && lead <= 0xF4;
            const std::size_t bad = lead_ok ? pos + step.length : pos;
            std::string what;
            if (bad >= n) {
                what = "el archivo termina en mitad de un carácter";
            } else {
                const auto b = static_cast<unsigned char>(bytes[bad]);
                what = std::string("el byte 0x") + HEX[b >> 4] + HEX[b & 0xF] +
                       " no forma parte de un carácter válido";
            }
            throw DataError("El archivo no es UTF-8 válido: " + what + " " + where(bytes, pos));
        }
        pos += step.length;
    }
}

// Recursive-descent reader over bytes that check_utf8 has already passed. It keeps only a view, so
// the bytes must outlive it, and pos_ never goes beyond their end.
class Parser {
public:
    explicit Parser(std::string_view bytes) : s_(bytes) {}

    JsonValue parse_document() {
        // Tested first so that the message names the mark; otherwise parse_value would only say
        // that a value was expected. On input shorter than three bytes substr gives a shorter
        // view, which simply does not match.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            fail(
                "el archivo empieza con una marca de orden de bytes (BOM); guárdelo como UTF-8 "
                "sin BOM",
                0);
        skip_blanks();
        JsonValue value = parse_value(0);
        skip_blanks();
        // This also catches what a value parser left behind: "01" is read as 0 and then refused
        // here at column 2.
        if (pos_ != s_.size()) fail("contenido sobrante después del valor", pos_);
        return value;
    }

private:
    [[noreturn]] void fail(std::string_view what, std::size_t at) const {
        throw DataError("JSON no válido: " + std::string(what) + " " + where(s_, at));
    }

    void skip_blanks() {
        while (pos_ < s_.size()) {
            const char ch = s_[pos_];
            if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') break;
            ++pos_;
        }
    }

    // substr shortens the view near the end of the input, so a cut-off word does not match and
    // nothing is read out of bounds.
    bool next_is(std::string_view word) const { return s_.substr(pos_, word.size()) == word; }

    // `depth` is the number of containers already open around this value; only '[' and '{' raise
    // it.
    JsonValue parse_value(int depth) {
        if (pos_ >= s_.size()) fail("se esperaba un valor", pos_);
        const char ch = s_[pos_];
        switch (ch) {
            case '"':
                return JsonValue(parse_string());
            case '[':
                return parse_array(depth + 1);
            case '{':
                return parse_object(depth + 1);
            default:
                break;
        }
        if (ch == '-' || is_digit(ch)) {
            // This has to come before parse_number, which refuses a minus sign that no digit
            // follows.
            if (next_is("-Infinity")) {
                pos_ += 9;
                return JsonValue(-std::numeric_limits<double>::infinity());
            }
            return parse_number();
        }
        // The words are matched as prefixes and the cursor moves before the value is returned. In
        // "[nullx]" the null is accepted, and the array then fails on the x because it expects a
        // comma or a bracket.
        if (next_is("null")) return pos_ += 4, JsonValue(nullptr);
        if (next_is("true")) return pos_ += 4, JsonValue(true);
        if (next_is("false")) return pos_ += 5, JsonValue(false);
        if (next_is("NaN")) return pos_ += 3, JsonValue(std::numeric_limits<double>::quiet_NaN());
        if (next_is("Infinity"))
            return pos_ += 8, JsonValue(std::numeric_limits<double>::infinity());
        fail("se esperaba un valor", pos_);
    }

    // Bounds the recursion and so the use of the call stack. Level MAX_JSON_DEPTH is still
    // accepted; the next one fails at its own opening bracket.
    void enter(int depth, std::size_t at) const {
        if (depth > MAX_JSON_DEPTH)
            fail("más de " + text::integer(MAX_JSON_DEPTH) + " niveles de anidamiento", at);
    }

    JsonValue parse_array(int depth) {
        enter(depth, pos_);
        ++pos_;  // '['
        JsonValue::Array items;
        skip_blanks();
        // The empty array is settled before the loop, since the loop always begins by demanding a
        // value. For the same reason "[1,]" is refused: after the comma parse_value meets the
        // closing bracket.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return JsonValue(std::move(items));
        }
        for (;;) {
            items.push_back(parse_value(depth));
            skip_blanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                skip_blanks();
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return JsonValue(std::move(items));
            }
            fail("se esperaba ',' o ']'", pos_);
        }
    }

    JsonValue parse_object(int depth) {
        enter(depth, pos_);
        ++pos_;  // '{'
        JsonValue::Object members;
        skip_blanks();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return JsonValue(std::move(members));
        }
        for (;;) {
            // Checked on every round, so a comma before the closing brace, as in {"a":1,}, fails
            // here. It also guarantees parse_string its precondition that the cursor stands on a
            // quote.
            if (pos_ >= s_.size() || s_[pos_] != '"')
                fail("se esperaba el nombre de un miembro entre comillas dobles", pos_);
            std::string key = parse_string();
            skip_blanks();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("se esperaba ':'", pos_);
            ++pos_;
            skip_blanks();
            JsonValue value = parse_value(depth);
            members.emplace_back(std::move(key), std::move(value));
            skip_blanks();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                skip_blanks();
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return JsonValue(std::move(members));
            }
            fail("se esperaba ',' o '}'", pos_);
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)? ; whatever follows is the caller's concern.
    JsonValue parse_number() {
        // The scan runs on a local index and pos_ moves only once the extent of the number is
        // known, so an error points to its first character.
        const std::size_t start = pos_;
        const std::size_t n = s_.size();
        std::size_t i = pos_;
        if (s_[i] == '-') ++i;
        if (i >= n || !is_digit(s_[i])) fail("se esperaba un valor", start);
        // A leading zero ends the integer part at once; any digit after it is left for the caller
        // to refuse.
        if (s_[i] == '0') {
            ++i;
        } else {
            while (i < n && is_digit(s_[i])) ++i;
        }
        bool integral = true;
        // The point is taken only together with a digit. "1." is read as the integer 1 and the
        // point stays for the caller, which rejects it.
        if (i + 1 < n && s_[i] == '.' && is_digit(s_[i + 1])) {
            integral = false;
            i += 2;
            while (i < n && is_digit(s_[i])) ++i;
        }
        if (i < n && (s_[i] == 'e' || s_[i] == 'E')) {
            // The exponent is tried on a second index, and `i` follows only if at least one digit
            // is found. "1e+" therefore stops before the e, with the number read as 1.
            std::size_t j = i + 1;
            if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < n && is_digit(s_[j])) {
                integral = false;
                while (j < n && is_digit(s_[j])) ++j;
                i = j;
            }
        }
        pos_ = i;
        const std::string_view number = s_.substr(start, i - start);
        // The spelling decides the type, not the value: "12" stays as digits, while "12.0" and
        // "12e0" become doubles. An integer "-0" loses its sign here, but "-0.0" goes through
        // decimal_to_double and keeps it.
        if (integral) {
            if (number == "-0") return JsonValue(JsonValue::Integer{"0"});
            return JsonValue(JsonValue::Integer{std::string(number)});
        }
        return JsonValue(text::decimal_to_double(number));
    }

    // `at` is the index of the first hexadecimal digit, two past the backslash, so `at - 2` makes
    // the error point to the escape itself. The result fits in 16 bits.
    unsigned read_hex4(std::size_t at) const {
        if (at + 4 > s_.size()) fail("escape \\u sin sus cuatro cifras hexadecimales", at - 2);
        unsigned value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int digit = hex_value(s_[at + k]);
            if (digit < 0) fail("escape \\u sin sus cuatro cifras hexadecimales", at - 2);
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    }

    std::string parse_string() {
        // Kept for the unclosed-text error, which is more useful at the opening quote than at the
        // end of the input.
        const std::size_t open = pos_;
        ++pos_;  // '"'
        std::string out;
        const std::size_t n = s_.size();
        for (;;) {
            // Copy the plain run in one piece.
            std::size_t run = pos_;
            while (run < n) {
                // The unsigned type matters: where char is signed, bytes from 0x80 up would be
                // negative and would pass for control characters. No byte of a multi-byte
                // character can equal a quote or a backslash, so whole characters are copied
                // untouched.
                const auto ch = static_cast<unsigned char>(s_[run]);
                if (ch == '"' || ch == '\\' || ch < 0x20) break;
                ++run;
            }
            out.append(s_.data() + pos_, run - pos_);
            pos_ = run;
            if (pos_ >= n) fail("texto sin comillas de cierre", open);
            const char ch = s_[pos_];
            if (ch == '"') {
                ++pos_;
                return out;
            }
            // The run stopped on a quote, a backslash or a control character; the quote is already
            // handled, so anything but a backslash is a control character.
            if (ch != '\\') fail("carácter de control sin escapar dentro de un texto", pos_);
            if (pos_ + 1 >= n) fail("texto sin comillas de cierre", open);
            const char esc = s_[pos_ + 1];
            switch (esc) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    char32_t cp = read_hex4(pos_ + 2);
                    pos_ += 6;
                    // A high surrogate joins a low one that follows at once; alone it stays.
                    if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < n && s_[pos_] == '\\' &&
                        s_[pos_ + 1] == 'u') {
                        const char32_t low = read_hex4(pos_ + 2);
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                            pos_ += 6;
                        }
                    }
                    append_code_point(out, cp);
                    // Continues the outer loop, not the switch: the cursor is already past the
                    // whole escape, and the step of two below would swallow text.
                    continue;
                }
                default:
                    fail("secuencia de escape no válida", pos_);
            }
            // Covers the two-character escapes only, the backslash and its letter.
            pos_ += 2;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

// ----------------------------------------------------------------------------------------------
// Writing

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    // Writes one 16-bit unit as four lowercase hexadecimal digits. Higher bits would be dropped,
    // so larger code points must be split before they come here.
    auto append_u = [&](unsigned unit) {
        out += "\\u";
        out += HEX[(unit >> 12) & 0xF];
        out += HEX[(unit >> 8) & 0xF];
        out += HEX[(unit >> 4) & 0xF];
        out += HEX[unit & 0xF];
    };
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            switch (byte) {
                case '"':
                    out += "\\\"";
                    break;
                case '\\':
                    out += "\\\\";
                    break;
                case '\b':
                    out += "\\b";
                    break;
                case '\f':
                    out += "\\f";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                default:
                    // DEL is escaped although JSON does not demand it; other ASCII characters,
                    // including '/', go out as they are.
                    if (byte < 0x20 || byte == 0x7F)
                        append_u(byte);
                    else
                        out += static_cast<char>(byte);
            }
            ++pos;
            continue;
        }
        // Non-ASCII text takes one of three ways: a valid character gives its code point, the
        // bytes ED A0 80 are rebuilt by hand as U+D800, and anything else turns into a replacement
        // character. The loop advances by the length chosen here, so that length must be at least
        // 1.
        const text::Utf8Step step = text::decode_utf8_at(text, pos);
        char32_t cp;
        std::size_t length;
        if (step.valid) {
            cp = step.code_point;
            length = step.length;
        } else if (byte == 0xED && pos + 2 < text.size() &&
                   (static_cast<unsigned char>(text[pos + 1]) & 0xE0) == 0xA0 &&
                   (static_cast<unsigned char>(text[pos + 2]) & 0xC0) == 0x80) {
            // A lone surrogate kept from a read file.
            cp = 0xD000 | ((text[pos + 1] & 0x3F) << 6) | (text[pos + 2] & 0x3F);
            length = 3;
        } else {
            cp = 0xFFFD;  // bytes that are no text at all
            length = step.length;
        }
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            append_u(0xD800 + (v >> 10));
            append_u(0xDC00 + (v & 0x3FF));
        } else {
            append_u(cp);
        }
        pos += length;
    }
    out += '"';
}

// The special values are spelled here because shortest() writes them as "nan" and "inf", which the
// reader does not take. A finite double always comes out with a point or an exponent, so 3.0 is
// written "3.0" and is read back as a double, not as an Integer.
void append_json_number(std::string& out, double value) {
    if (std::isnan(value))
        out += "NaN";
    else if (std::isinf(value))
        out += value < 0 ? "-Infinity" : "Infinity";
    else
        out += text::shortest(value);
}

namespace {

// Appends a tree to a caller's string. Both the string and the line end are held by reference or
// view and must outlive the writer.
class Writer {
public:
    Writer(std::string& out, std::string_view line_end) : out_(out), line_end_(line_end) {}

    // `level` is the indentation of the line on which the value begins. No line is started before
    // the value itself, so an opening bracket stays beside its member name; the elements go to
    // level + 1 and the closing bracket returns to `level`.
    void value(const JsonValue& v, int level) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    out_ += "null";
                } else if constexpr (std::is_same_v<T, bool>) {
                    out_ += x ? "true" : "false";
                } else if constexpr (std::is_same_v<T, double>) {
                    append_json_number(out_, x);
                } else if constexpr (std::is_same_v<T, JsonValue::Integer>) {
                    out_ += x.digits;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    append_json_string(out_, x);
                } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
                    if (x.empty()) {
                        out_ += "[]";
                        return;
                    }
                    out_ += '[';
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (i > 0) out_ += ',';
                        new_line(level + 1);
                        value(x[i], level + 1);
                    }
                    new_line(level);
                    out_ += ']';
                } else {
                    // The last branch stands for Object by elimination. An alternative added to
                    // Storage needs its own branch above, or it would be treated as an object.
                    if (x.empty()) {
                        out_ += "{}";
                        return;
                    }
                    out_ += '{';
                    for (std::size_t i = 0; i < x.size(); ++i) {
                        if (i > 0) out_ += ',';
                        new_line(level + 1);
                        append_json_string(out_, x[i].first);
                        out_ += ": ";
                        value(x[i].second, level + 1);
                    }
                    new_line(level);
                    out_ += '}';
                }
            },
            v.storage());
    }

private:
    void new_line(int level) {
        out_ += line_end_;
        out_.append(static_cast<std::size_t>(level) * 2, ' ');
    }

    std::string& out_;
    std::string_view line_end_;
};

}  // namespace

JsonValue JsonValue::integer(long long value) {
    return JsonValue(Integer{text::integer(value)});
}

// Searches from the back, so the first hit is the last occurrence. The pointer leads into this
// value's own members and is good only while they are not changed.
const JsonValue* JsonValue::find(std::string_view key) const {
    const auto* members = std::get_if<Object>(&storage_);
    if (!members) return nullptr;
    for (auto it = members->rbegin(); it != members->rend(); ++it)
        if (it->first == key) return &it->second;
    return nullptr;
}

// The order matters: the parser copies text without checking it, and where() counts columns on the
// assumption that everything before the error is valid UTF-8.
JsonValue parse_json(std::string_view bytes) {
    check_utf8(bytes);
    return Parser(bytes).parse_document();
}

std::string write_json(const JsonValue& value, std::string_view line_end) {
    std::string out;
    Writer(out, line_end).value(value, 0);
    return out;
}

}  // namespace qz::text

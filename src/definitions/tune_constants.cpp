/*
 * Turns the lines of the [Constants] and [PcVariables] sections into a ConstantTable.
 * read_constants walks the two sections in turn, tracks the current page and where the last
 * constant ended, and hands each line whose first field is a known class to read_constant_line.
 * That function splits the value into fields and fills a ConstantDefinition with the help of small
 * readers for shapes, bit ranges and numbers. A failure comes back as an empty optional plus a
 * Spanish text, which becomes a warning, so one bad line does not stop the rest.
 */
#include "definitions/tune_constants.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "definitions/ini_text.h"
#include "text/number_format.h"

namespace qz {

namespace {

// Setting bit 0x20 maps 'U' (0x55) and 'u' (0x75) to the same value, so ASCII letters match in
// either case. The sizes are compared first because std::equal reads as many characters of b as a
// has.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// read_constants also uses the empty result to tell a setting from a constant, so a class added
// here turns lines that were passed over in silence into constants or warnings.
std::optional<ConstantClass> class_of(std::string_view text) {
    if (equal_ignoring_case(text, "scalar")) return ConstantClass::scalar;
    if (equal_ignoring_case(text, "array")) return ConstantClass::array;
    if (equal_ignoring_case(text, "bits")) return ConstantClass::bits;
    if (equal_ignoring_case(text, "string")) return ConstantClass::string;
    return std::nullopt;
}

std::optional<StorageType> type_of(std::string_view text) {
    static constexpr std::pair<std::string_view, StorageType> TYPES[] = {
        {"U08", StorageType::u08}, {"S08", StorageType::s08},    {"U16", StorageType::u16},
        {"S16", StorageType::s16}, {"U32", StorageType::u32},    {"S32", StorageType::s32},
        {"F32", StorageType::f32}, {"ASCII", StorageType::ascii}};
    for (const auto& [name, type] : TYPES)
        if (equal_ignoring_case(text, name)) return type;
    return std::nullopt;
}

// "[16x16]", "[16 x 8]", "[10]" → columns, rows, two-dimensional.
bool read_shape(std::string_view text, ConstantDefinition& constant) {
    text = trim_blanks(text);
    // The shortest shape is three characters, "[1]". The size test comes first because front() and
    // back() need a non-empty view.
    if (text.size() < 3 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        const auto n = small_integer(text);
        if (!n || *n == 0) return false;
        constant.shape_columns = *n;
        constant.shape_rows = 1;
        constant.two_dimensional = false;
        return true;
    }
    const auto a = small_integer(text.substr(0, x));
    const auto b = small_integer(text.substr(x + 1));
    // The product is taken in long long so that two large sides cannot overflow int before the cap
    // is tested: 1000x1000 is accepted, 1000x1001 is not.
    if (!a || !b || *a == 0 || *b == 0 || static_cast<long long>(*a) * *b > 1'000'000) return false;
    constant.shape_columns = *a;
    constant.shape_rows = *b;
    constant.two_dimensional = true;
    return true;
}

// "[4:7]" → bits 4 to 7.
bool read_bits(std::string_view text, ConstantDefinition& constant) {
    text = trim_blanks(text);
    if (text.size() < 5 || text.front() != '[' || text.back() != ']') return false;
    text = text.substr(1, text.size() - 2);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const auto low = small_integer(text.substr(0, colon));
    const auto high = small_integer(text.substr(colon + 1));
    // Both ends are inclusive and may be equal, so [3:3] is one bit and [0:1] is two bits with
    // four possible values. Bit 31 is the last one of a four-byte type.
    if (!low || !high || *low > *high || *high > 31) return false;
    constant.bit_low = *low;
    constant.bit_high = *high;
    return true;
}

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

DefinitionNumber read_definition_number(std::string_view field) {
    field = trim_blanks(field);
    DefinitionNumber number;
    if (field.size() >= 2 && field.front() == '{' && field.back() == '}') {
        const std::string_view inside = trim_blanks(field.substr(1, field.size() - 2));
        // A plain number in braces is stored as a value, so "{ 5 }" and "5" give the same result;
        // only other text, such as "{ rpmmax }", stays as an expression for later evaluation.
        if (const auto plain = text::parse_decimal(inside))
            number.value = *plain;
        else
            number.expression = std::string(inside);
        return number;
    }
    // Text that is neither a number nor in braces leaves both members unset, which callers detect
    // with empty().
    if (const auto plain = text::parse_decimal(field)) number.value = *plain;
    return number;
}

// Gives the bytes a constant takes in its page, which read_constants adds to the offset to resolve
// lastOffset. A 16x16 array takes 256 bytes as U08 and 512 as U16. A bits constant counts its
// whole storage unit, however few bits it uses.
std::size_t ConstantDefinition::size_in_bytes() const {
    std::size_t unit = 1;
    switch (type) {
        case StorageType::u16:
        case StorageType::s16:
            unit = 2;
            break;
        case StorageType::u32:
        case StorageType::s32:
        case StorageType::f32:
            unit = 4;
            break;
        default:
            break;
    }
    switch (kind) {
        case ConstantClass::array:
            return unit * std::size_t(shape_columns) * std::size_t(shape_rows);
        case ConstantClass::string:
            return std::size_t(length);
        default:
            return unit;
    }
}

TypeRange type_range(StorageType type) {
    switch (type) {
        case StorageType::u08:
            return {0, 255};
        case StorageType::s08:
            return {-128, 127};
        case StorageType::u16:
            return {0, 65535};
        case StorageType::s16:
            return {-32768, 32767};
        case StorageType::u32:
            return {0, 4294967295.0};
        case StorageType::s32:
            return {-2147483648.0, 2147483647.0};
        case StorageType::f32:
            // The low end is the negated maximum because numeric_limits<float>::min() is the
            // smallest positive normal value, not the most negative one.
            return {-double(std::numeric_limits<float>::max()),
                    double(std::numeric_limits<float>::max())};
        case StorageType::ascii:
            return {0, 255};
    }
    return {};
}

std::string_view storage_type_name(StorageType type) {
    static constexpr std::string_view NAMES[] = {"U08", "S08", "U16", "S16",
                                                 "U32", "S32", "F32", "ASCII"};
    // The enumerator's position is the index, so the names must stay in the order of StorageType.
    return NAMES[static_cast<int>(type)];
}

std::string_view constant_class_name(ConstantClass kind) {
    static constexpr std::string_view NAMES[] = {"scalar", "array", "bits", "string"};
    return NAMES[static_cast<int>(kind)];
}

const ConstantDefinition* ConstantTable::find(std::string_view name) const {
    // The map's std::less<> comparator allows the lookup by string_view without building a string.
    // The returned pointer goes into the constants vector, so adding constants can invalidate it.
    const auto found = index.find(name);
    return found == index.end() ? nullptr : &constants[found->second];
}

std::optional<ConstantDefinition> read_constant_line(std::string_view name, std::string_view value,
                                                     bool pc_variable, int page,
                                                     std::optional<int> last_end,
                                                     std::string* error) {
    const std::vector<std::string_view> fields = split_fields(value);
    if (fields.size() < 2) {
        set_error(error, "faltan campos");
        return std::nullopt;
    }
    const auto kind = class_of(fields[0]);
    if (!kind) {
        set_error(error, "clase desconocida");
        return std::nullopt;
    }
    const auto type = type_of(fields[1]);
    // ASCII and string must come together or not at all: "string, U08" and "scalar, ASCII" are
    // both refused, with the same message as an unknown type.
    if (!type || (*type == StorageType::ascii) != (*kind == ConstantClass::string)) {
        set_error(error, "tipo desconocido: " + std::string(fields[1]));
        return std::nullopt;
    }
    ConstantDefinition constant;
    constant.name = std::string(name);
    constant.kind = *kind;
    constant.type = *type;
    constant.pc_variable = pc_variable;
    constant.page = pc_variable ? 0 : page;
    // Index of the next field to read. Fields 0 and 1 were the class and type; field 2 is the
    // offset for a paged constant, while a pc variable has its class-specific fields start right
    // there.
    std::size_t at = 2;
    if (!pc_variable) {
        if (fields.size() <= at) {
            set_error(error, "falta el desplazamiento");
            return std::nullopt;
        }
        // lastOffset places the constant directly after the previous one, or at byte 0 when
        // nothing has been read on this page yet.
        if (equal_ignoring_case(fields[at], "lastOffset"))
            constant.offset = last_end.value_or(0);
        else
            constant.offset = small_integer(fields[at]);
        if (!constant.offset) {
            set_error(error, "desplazamiento no válido: " + std::string(fields[at]));
            return std::nullopt;
        }
        ++at;
    }
    // Fields past the end read as empty text, so a line may stop early and the steps below need no
    // bounds checks of their own.
    const auto field = [&](std::size_t i) -> std::string_view {
        return i < fields.size() ? fields[i] : std::string_view{};
    };
    // Strings and bits return from inside the switch and keep the default scale of 1 and translate
    // of 0. Arrays and scalars go on to the units and limits they share.
    switch (*kind) {
        case ConstantClass::string: {
            const auto length = small_integer(field(at));
            if (!length || *length == 0) {
                set_error(error, "longitud no válida");
                return std::nullopt;
            }
            constant.length = *length;
            return constant;
        }
        case ConstantClass::bits: {
            if (!read_bits(field(at), constant)) {
                set_error(error, "bits no válidos: " + std::string(field(at)));
                return std::nullopt;
            }
            for (std::size_t i = at + 1; i < fields.size(); ++i) {
                if (fields[i].empty()) continue;
                constant.options.emplace_back(unquoted(fields[i]));
            }
            return constant;
        }
        case ConstantClass::array:
            if (!read_shape(field(at), constant)) {
                set_error(error, "forma no válida: " + std::string(field(at)));
                return std::nullopt;
            }
            ++at;
            break;
        case ConstantClass::scalar:
            break;
    }
    // For "scalar, U08, 24, "ms", 0.1, 0.0, 0.0, 25.5, 1" at is 3 here: units ms, scale 0.1,
    // translate 0.0, low 0.0, high 25.5, digits 1. An array has already moved at past its shape,
    // so the same steps fit both.
    constant.units = std::string(unquoted(field(at)));
    if (!field(at + 1).empty()) constant.scale = read_definition_number(field(at + 1));
    if (!field(at + 2).empty()) constant.translate = read_definition_number(field(at + 2));
    constant.low = read_definition_number(field(at + 3));
    constant.high = read_definition_number(field(at + 4));
    if (!field(at + 5).empty()) constant.digits = small_integer(field(at + 5));
    // A scale or translate that was present but unreadable has replaced the default with an empty
    // number, so the neutral values are put back. Low and high get no such default and may stay
    // empty.
    if (constant.scale.empty()) constant.scale.value = 1.0;
    if (constant.translate.empty()) constant.translate.value = 0.0;
    return constant;
}

ConstantTable read_constants(const PreprocessedDefinition& definition) {
    ConstantTable table;
    const auto add = [&](ConstantDefinition constant) {
        if (table.index.contains(constant.name)) {
            table.warnings.push_back("Línea " + text::integer(std::int64_t(constant.line)) + ": " +
                                     constant.name + " ya está definida; se usa la primera");
            return;
        }
        // The index entry must be made before the push: size() is then the position the constant
        // will take, and its name has not been moved away yet.
        table.index.emplace(constant.name, table.constants.size());
        table.constants.push_back(std::move(constant));
    };
    // [Constants] goes first, so a name found in both sections keeps its paged definition and the
    // pc variable is reported as the repeat.
    for (const bool pc : {false, true}) {
        const PreprocessedSection* section =
            definition.find_section(pc ? "PcVariables" : "Constants");
        if (!section) continue;
        int page = 0;
        std::optional<int> last_end;
        for (const PreprocessedLine& line : section->lines) {
            const std::size_t eq = line.text.find('=');
            if (eq == std::string::npos) continue;
            const std::string_view key = trim_blanks(std::string_view(line.text).substr(0, eq));
            const std::string_view value = trim_blanks(std::string_view(line.text).substr(eq + 1));
            if (key == "page") {
                // An unreadable page number keeps the current page. Either way the running end is
                // cleared, since offsets count from the start of a page.
                page = small_integer(value).value_or(page);
                last_end.reset();
                continue;
            }
            const std::vector<std::string_view> fields = split_fields(value);
            if (fields.empty() || !class_of(fields[0])) continue;  // a setting, not a constant
            std::string error;
            auto constant = read_constant_line(key, value, pc, page, last_end, &error);
            if (!constant) {
                table.warnings.push_back("Línea " + text::integer(std::int64_t(line.number)) +
                                         ": " + std::string(key) + ": " + error);
                continue;
            }
            constant->line = line.number;
            // A U08 scalar at offset 24 makes the next lastOffset 25. This comes before add, so a
            // repeated name still moves the position on even though its definition is dropped. Pc
            // variables have no offset and leave it unset.
            if (constant->offset)
                last_end = *constant->offset + static_cast<int>(constant->size_in_bytes());
            add(std::move(*constant));
        }
    }
    return table;
}

}  // namespace qz

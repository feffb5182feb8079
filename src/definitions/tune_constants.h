#pragma once
// What a definition says about the values a tune holds: the [Constants] section (paged settings
// the firmware keeps) and the [PcVariables] section (values only the desktop keeps). Each line
// names a value, its class (scalar, array, bits, string), its storage type, its place in the page
// and how a stored integer becomes the number the tuner sees:
//
//   reqFuel   = scalar, U08, 24, "ms", 0.1, 0.0, 0.0, 25.5, 1
//   veTable   = array,  U08,  0, [16x16], "%", 1.0, 0.0, 0.0, 255.0, 0
//   injLayout = bits,   U08,  3, [0:1], "Paired", "Semi-Sequential", "INVALID", "Sequential"
//   tsCanId   = bits,   U08,     [0:3], $tsCanId_list          ; a pc variable: no offset
//   rpmhigh   = scalar, U16,     "rpm", 1, 0, 0, {rpmmax}, 0    ; a limit given as an expression
//
// The lines come from the preprocessor, so conditions are already chosen and $lists expanded.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ini_preprocessor.h"

namespace qz {

enum class ConstantClass { scalar, array, bits, string };
enum class StorageType { u08, s08, u16, s16, u32, s32, f32, ascii };

// A number of the definition: plain, or an expression in braces to be worked out over the tune.
struct DefinitionNumber {
    std::optional<double> value;  // a plain number
    std::string expression;       // the text between the braces, when given as one

    bool is_expression() const { return !expression.empty(); }
    bool empty() const { return !value && expression.empty(); }
    bool operator==(const DefinitionNumber&) const = default;
};

struct ConstantDefinition {
    std::string name;
    ConstantClass kind = ConstantClass::scalar;
    StorageType type = StorageType::u08;
    bool pc_variable = false;
    int page = 0;               // 0 for pc variables and lines before any "page ="
    std::optional<int> offset;  // bytes into the page; none for pc variables
    int shape_columns = 1;      // [N] → N; [A x B] → A
    int shape_rows = 1;         // [A x B] → B; 1 for [N] and scalars
    bool two_dimensional = false;
    int bit_low = 0;  // bits [low:high]
    int bit_high = 0;
    std::vector<std::string> options;  // bits: texts by stored value ("INVALID" kept in place)
    std::string units;                 // without quotes; may be an expression's text
    DefinitionNumber scale{1.0, {}};
    DefinitionNumber translate{0.0, {}};
    DefinitionNumber low;
    DefinitionNumber high;
    std::optional<int> digits;
    int length = 0;        // string: characters
    std::size_t line = 0;  // line in the definition file

    // How the tune stores the values: an array [A x B] is B rows of A; [N] is N rows of one.
    int tune_rows() const {
        return kind == ConstantClass::array ? (two_dimensional ? shape_rows : shape_columns) : 1;
    }
    int tune_cols() const {
        return kind == ConstantClass::array && two_dimensional ? shape_columns : 1;
    }
    std::size_t size_in_bytes() const;
};

// The smallest and largest value the storage type holds, before scale and translate.
struct TypeRange {
    double low = 0;
    double high = 0;
};
TypeRange type_range(StorageType type);
std::string_view storage_type_name(StorageType type);
std::string_view constant_class_name(ConstantClass kind);

struct ConstantTable {
    std::vector<ConstantDefinition> constants;  // file order, [Constants] then [PcVariables]
    std::map<std::string, std::size_t, std::less<>> index;  // first definition of each name
    std::vector<std::string> warnings;                      // lines that could not be read

    const ConstantDefinition* find(std::string_view name) const;
};

// Reads one constant line ("name = class, type, …"). `pc_variable` lines carry no offset.
// Nothing when the value does not start with a known class or type, or its fields cannot be
// read; `error` then says why in Spanish.
std::optional<ConstantDefinition> read_constant_line(std::string_view name, std::string_view value,
                                                     bool pc_variable, int page,
                                                     std::optional<int> last_end,
                                                     std::string* error = nullptr);

// Every constant of [Constants] (with its page) and [PcVariables], in file order. Lines that are
// not constants (endianness, pageSize, commands …) are passed over; a constant line that cannot
// be read is left out with a warning; a repeated name keeps its first definition.
ConstantTable read_constants(const PreprocessedDefinition& definition);

// A definition number in its plain form ("1.0" → 1.0, "{ rpmhigh }" → expression "rpmhigh").
DefinitionNumber read_definition_number(std::string_view field);

}  // namespace qz

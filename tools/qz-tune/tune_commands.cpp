/*
 * Renders a tune, or the comparison of two, as text or JSON, and turns NOMBRE=VALOR arguments into
 * changes on a model. The renderers build a whole string and return it, leaving the printing to
 * the caller, and share small helpers that format a cell, a number or a note. Editing takes two
 * steps: the argument is first split by syntax alone, then checked against the kind and shape of
 * the constant before a setter of the model is called. Table cells are held row by row, so cell
 * [r][c] sits at r * cols + c throughout.
 */
#include "tune_commands.h"

#include <cmath>
#include <set>

#include "text/errors.h"
#include "text/number_format.h"

namespace qz::tool {

namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
                // The cast matters where char is signed: a byte of an accented letter would be
                // negative, count as below 0x20 and be escaped as a control character.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char HEX[] = "0123456789abcdef";
                    out += "\\u00";
                    out += HEX[(c >> 4) & 0xF];
                    out += HEX[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// JSON has no way to write NaN or infinity, so both become null.
std::string json_number(double value) {
    return std::isfinite(value) ? text::shortest(value) : "null";
}

std::string json_optional_number(const std::optional<double>& value) {
    return value ? json_number(*value) : "null";
}

// A value as the file writes it: numbers as their text, options and strings in their quotes.
std::string cell_text(const TuneValue& value, std::size_t cell) {
    if (value.is_numeric() || !value.quoted) return value.cells[cell];
    return "\"" + value.cells[cell] + "\"";
}

// Builds the tail of a line: the units, then a mark if the definition does not know the constant
// or does not match it, joined by « · ». Units «ms» alone give « # ms»; with neither part the
// result is empty and the line ends at its value.
std::string note_of(const TuneValue& value) {
    std::string note;
    if (value.units && !value.units->empty()) note = *value.units;
    std::string_view mark;
    if (value.match == DefinitionMatch::unknown) mark = TUNE_UNKNOWN_TEXT;
    if (value.match == DefinitionMatch::mismatch) mark = TUNE_MISMATCH_TEXT;
    if (!mark.empty()) note += (note.empty() ? "" : " · ") + std::string(mark);
    return note.empty() ? "" : " # " + note;
}

// The number is evaluated by the model and not copied from the definition; a result that is absent
// or not finite is written as null.
std::string definition_number_json(const TuneModel& model, const DefinitionNumber& number) {
    return json_optional_number(model.evaluate(number));
}

// Numeric cells are written from the parsed double, unlike cell_text, which keeps the file's own
// digits. The two outputs can therefore spell the same value differently.
std::string cell_json(const TuneValue& value, std::size_t cell) {
    return value.is_numeric() ? json_number(value.numbers[cell]) : json_string(value.cells[cell]);
}

}  // namespace

// A table takes one line per row and repeats the units on each, so that a row shown alone in a
// line diff still reads by itself.
std::string show_text(const TuneModel& model) {
    std::string out;
    for (const TuneValue& value : model.values()) {
        const std::string note = note_of(value);
        if (value.kind != TuneValueKind::array) {
            out += value.name + " = " + cell_text(value, 0) + note + "\n";
            continue;
        }
        for (int r = 0; r < value.rows; ++r) {
            out += value.name + "[" + text::integer(r) + "] =";
            // In a table of 3 columns, row 1 covers cells 3, 4 and 5. The factors are widened
            // before multiplying, so the product is not computed in int.
            for (int c = 0; c < value.cols; ++c)
                out += " " + value.cells[std::size_t(r) * std::size_t(value.cols) + std::size_t(c)];
            out += note + "\n";
        }
    }
    return out;
}

std::string show_json(const TuneModel& model) {
    std::string out = "[";
    bool first = true;
    for (const TuneValue& value : model.values()) {
        // The comma goes before each object except the first, which avoids a trailing comma that
        // JSON forbids. A tune without values still gives a valid empty list.
        out += first ? "\n  {" : ",\n  {";
        first = false;
        out += "\"name\": " + json_string(value.name);
        out += ", \"element\": " + json_string(value.element_name());
        out += ", \"kind\": " + json_string(value.kind_name());
        out +=
            ", \"shape\": [" + text::integer(value.rows) + ", " + text::integer(value.cols) + "]";
        out += ", \"units\": " + (value.units ? json_string(*value.units) : std::string("null"));
        out +=
            ", \"digits\": " + (value.digits ? text::integer(*value.digits) : std::string("null"));
        out += ", \"values\": ";
        // A table is always nested by rows, [[1, 2], [3, 4]], even when it has a single row; any
        // other kind is one bare value. Readers can rely on «kind» to know which to expect.
        if (value.kind == TuneValueKind::array) {
            out += "[";
            for (int r = 0; r < value.rows; ++r) {
                out += r == 0 ? "[" : ", [";
                for (int c = 0; c < value.cols; ++c)
                    out +=
                        (c == 0 ? "" : ", ") +
                        cell_json(value, std::size_t(r) * std::size_t(value.cols) + std::size_t(c));
                out += "]";
            }
            out += "]";
        } else {
            out += cell_json(value, 0);
        }
        // The key is left out when no definition was applied, so a missing key means that nothing
        // was compared, which is not the same as «ok».
        if (model.has_definition()) {
            std::string_view match = "ok";
            if (value.match == DefinitionMatch::unknown) match = TUNE_UNKNOWN_TEXT;
            if (value.match == DefinitionMatch::mismatch) match = TUNE_MISMATCH_TEXT;
            out += ", \"definition\": " + json_string(match);
        }
        if (value.definition) {
            const ConstantDefinition& constant = *value.definition;
            // PC variables get null here instead of a page number.
            out += ", \"page\": " +
                   (constant.pc_variable ? std::string("null") : text::integer(constant.page));
            out += ", \"offset\": " +
                   (constant.offset ? text::integer(*constant.offset) : std::string("null"));
            out += ", \"type\": " + json_string(storage_type_name(constant.type));
            out += ", \"scale\": " + definition_number_json(model, constant.scale);
            out += ", \"translate\": " + definition_number_json(model, constant.translate);
            out += ", \"low\": " + definition_number_json(model, constant.low);
            out += ", \"high\": " + definition_number_json(model, constant.high);
        }
        out += "}";
    }
    return out + "\n]\n";
}

// Writes one line per difference, or one per cell for a table, followed by the names that only one
// tune has. When the comparison holds none of these, the result is empty and nothing is printed.
std::string diff_text(const TuneComparison& comparison) {
    std::string out;
    for (const ValueDifference& difference : comparison.changed) {
        switch (difference.what) {
            case DifferenceKind::shape:
                out += difference.name + ": " + difference.before + " → " + difference.after + "\n";
                break;
            case DifferenceKind::units:
                out += difference.name + " (unidades): " + difference.before + " → " +
                       difference.after + "\n";
                break;
            case DifferenceKind::digits:
                out += difference.name + " (decimales): " + difference.before + " → " +
                       difference.after + "\n";
                break;
            case DifferenceKind::kind:
                out += difference.name + " (clase): " + difference.before + " → " +
                       difference.after + "\n";
                break;
            case DifferenceKind::value:
                // A single value carries its texts in before and after, while a table carries them
                // in each cell. The row and column printed are counted from 0, as in the
                // NOMBRE[F][C] that set accepts.
                if (difference.single) {
                    out += difference.name + ": " + difference.before + " → " + difference.after +
                           "\n";
                    break;
                }
                for (const TuneCellDifference& cell : difference.cells)
                    out += difference.name + "[" + text::integer(cell.row) + "][" +
                           text::integer(cell.col) + "]: " + cell.before + " → " + cell.after +
                           "\n";
                break;
        }
    }
    for (const std::string& name : comparison.only_in_a) out += "solo en A: " + name + "\n";
    for (const std::string& name : comparison.only_in_b) out += "solo en B: " + name + "\n";
    return out;
}

// The comparison holds cells as text, so the models are needed to write them as typed JSON values.
// They must be the two that were compared, in the same order, or the old and new values would be
// wrong.
std::string diff_json(const TuneComparison& comparison, const TuneModel& a, const TuneModel& b) {
    std::string out = "{\"changed\": [";
    bool first = true;
    for (const ValueDifference& difference : comparison.changed) {
        out += first ? "\n  {" : ",\n  {";
        first = false;
        out += "\"name\": " + json_string(difference.name);
        out += ", \"what\": " + json_string(difference_kind_name(difference.what));
        out += ", \"cells\": [";
        const TuneValue* left = a.find(difference.name);
        const TuneValue* right = b.find(difference.name);
        for (std::size_t i = 0; i < difference.cells.size(); ++i) {
            const TuneCellDifference& cell = difference.cells[i];
            // Row 2, column 1 of a table with 4 columns is cell 9. The minimum of 1 keeps rows
            // apart if cols is 0, when every row would otherwise land on the same index. One index
            // serves both sides, which holds while the two have the same number of columns.
            const std::size_t at = std::size_t(cell.row) * std::size_t(std::max(1, left->cols)) +
                                   std::size_t(cell.col);
            out += (i == 0 ? "[" : ", [") + text::integer(cell.row) + ", " +
                   text::integer(cell.col) + ", " + cell_json(*left, at) + ", " +
                   cell_json(*right, at) + "]";
        }
        out += "]";
        // Differences in shape, units, decimals or kind are given as a pair of strings. A
        // difference in value is already listed in «cells», so it adds only the largest one, and
        // only for numbers.
        if (difference.what != DifferenceKind::value)
            out += ", \"old\": " + json_string(difference.before) +
                   ", \"new\": " + json_string(difference.after);
        else if (difference.numeric)
            out += ", \"largest\": " + json_number(difference.largest);
        out += "}";
    }
    // With nothing changed the list closes at once as []; otherwise the bracket goes on its own
    // line.
    out += first ? "]" : "\n]";
    const auto names = [](const std::vector<std::string>& list) {
        std::string text = "[";
        for (std::size_t i = 0; i < list.size(); ++i)
            text += (i ? ", " : "") + json_string(list[i]);
        return text + "]";
    };
    out += ", \"only_in_a\": " + names(comparison.only_in_a);
    out += ", \"only_in_b\": " + names(comparison.only_in_b) + "}\n";
    return out;
}

// Checks syntax only, without a model: «tabla[2][3]=14.7» gives name tabla, row 2, column 3 and
// value 14.7. The split is at the first «=», so the value may contain more of them. Spaces are
// kept, and an empty value passes here and is left to apply_assignment.
Assignment read_assignment(std::string_view text) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
        throw DataError("«" + std::string(text) + "» no es una asignación NOMBRE=VALOR");
    Assignment assignment;
    std::string_view target = text.substr(0, eq);
    assignment.value = std::string(text.substr(eq + 1));
    const std::size_t bracket = target.find('[');
    assignment.name = std::string(target.substr(0, bracket));
    std::vector<int> indices;
    // Each pass takes one index off the front. From «tabla[2][3]» the first leaves «[3]» and the
    // second leaves nothing, which ends the loop.
    while (bracket != std::string_view::npos && !target.empty()) {
        const std::size_t open = target.find('[');
        if (open == std::string_view::npos) break;
        const std::size_t close = target.find(']', open);
        const auto index = close == std::string_view::npos
                               ? std::nullopt
                               : text::parse_decimal(target.substr(open + 1, close - open - 1));
        // The parser also reads decimals and exponents, so a whole value is not enough: «2.0»,
        // «+2» and «1e1» are refused by their characters. A missing «]» arrives here as an empty
        // index. The limit of 1e8 keeps the conversion to int within range.
        if (!index || *index < 0 || *index != std::trunc(*index) || *index > 1e8 ||
            target.substr(open + 1, close - open - 1).find_first_of(".eE+-") !=
                std::string_view::npos)
            throw DataError("Índice no válido en «" + std::string(text.substr(0, eq)) + "»");
        indices.push_back(static_cast<int>(*index));
        target = target.substr(close + 1);
        // Only another index may follow a «]», so «tabla[1]x» is refused instead of having its
        // tail ignored.
        if (!target.empty() && target.front() != '[')
            throw DataError("Índice no válido en «" + std::string(text.substr(0, eq)) + "»");
    }
    // Catches «[1]=5», which has text before the «=» but no name, and a third index.
    if (assignment.name.empty() || indices.size() > 2)
        throw DataError("«" + std::string(text) + "» no es una asignación NOMBRE=VALOR");
    if (!indices.empty()) assignment.row = indices[0];
    if (indices.size() == 2) assignment.col = indices[1];
    return assignment;
}

// Finds which cell the assignment means, checks it against the constant and then calls one setter.
// Every throw written here comes before that call, so a refused assignment leaves the model as it
// was.
void apply_assignment(TuneModel& model, const Assignment& assignment) {
    const TuneValue* value = model.find(assignment.name);
    if (!value) throw DataError("El tune no tiene la constante " + assignment.name);
    if (!value->is_numeric()) {
        if (assignment.row) throw DataError(assignment.name + " no es una tabla");
        std::string_view text = assignment.value;
        // show prints quoted texts with their quotes, so a value copied from there is accepted as
        // well as the bare text. One pair is removed, and the size test keeps a lone quote from
        // counting as both ends.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
            text = text.substr(1, text.size() - 2);
        if (value->kind == TuneValueKind::option) {
            model.set_option(assignment.name, text);
            return;
        }
        if (!model.has_definition() && value->quoted) {
            // Without the definition a quoted text may be an option whose list is unknown: only
            // a text the tune itself already holds is known to be one the firmware accepts.
            std::set<std::string, std::less<>> seen;
            for (const TuneValue& other : model.values())
                if (!other.is_numeric() && other.quoted) seen.insert(other.cells[0]);
            if (!seen.contains(text)) {
                // The set is ordered and drops duplicates, so the message lists each text once, in
                // order, however many constants use it.
                std::string known;
                for (const std::string& option : seen)
                    known += (known.empty() ? "«" : ", «") + option + "»";
                throw DataError("«" + std::string(text) + "» no es un texto que el tune use para " +
                                assignment.name + "; sin --definition solo se aceptan los que ya " +
                                "aparecen en el archivo: " + known);
            }
        }
        model.set_string(assignment.name, text);
        return;
    }
    const auto number = text::parse_decimal(assignment.value);
    if (!number)
        throw DataError("«" + assignment.value + "» no es un número para " + assignment.name);
    std::size_t index = 0;
    if (value->kind == TuneValueKind::array) {
        if (!assignment.row)
            throw DataError(assignment.name + " es una tabla: indica la celda, " + assignment.name +
                            "[R][C]");
        const int row = *assignment.row;
        const int col = assignment.col.value_or(0);
        // One index is enough only when the table has a single row or a single column; in a 3x4
        // table «[2]» would name a whole row.
        if (!assignment.col && value->cols != 1 && value->rows != 1)
            throw DataError(assignment.name + " tiene " + text::integer(value->cols) +
                            " columnas: indica la celda, " + assignment.name + "[R][C]");
        // In a single-row table a lone index counts along the columns: «[5]» on a 1x8 table is
        // cell 5. On an 8x1 table the other branch reaches the same cell as row 5, column 0.
        if (!assignment.col && value->rows == 1) {
            if (row >= value->cols) throw DataError("La celda está fuera de " + assignment.name);
            index = std::size_t(row);
        } else {
            // Each index is checked on its own, because in a 4x4 table [0][5] would give index 5,
            // which is the valid but wrong cell [1][1]. Negative indices were already refused by
            // read_assignment.
            if (row >= value->rows || col >= value->cols)
                throw DataError("La celda [" + text::integer(row) + "][" + text::integer(col) +
                                "] está fuera de " + assignment.name + " (" +
                                text::integer(value->rows) + "x" + text::integer(value->cols) +
                                ")");
            index = std::size_t(row) * std::size_t(value->cols) + std::size_t(col);
        }
    } else if (assignment.row && (*assignment.row != 0 || assignment.col.value_or(0) != 0)) {
        // A single number still accepts «[0]» or «[0][0]», its only cell; any other index is an
        // error.
        throw DataError(assignment.name + " no es una tabla");
    }
    // The index stays 0 for a single number. Only the position has been checked up to here, not
    // whether the number suits the constant.
    model.set_number(assignment.name, index, *number);
}

}  // namespace qz::tool

#include "maps/tune/tune_save.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "maps/tune/tune_import.h"
#include "maps/tune/tune_xml_scan.h"
#include "maps/tune/xml_lead.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// True when the text is exactly `count` finite numbers between XML white space.
bool holds_numbers(std::string_view text, std::size_t count) {
    std::size_t found = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) ++end;
        const std::optional<double> value = text::parse_decimal(text.substr(pos, end - pos));
        if (!value || !std::isfinite(*value) || ++found > count) return false;
        pos = end;
    }
    return found == count;
}

// Where the table's text lies in the file, and how its numbers are written.
struct TableText {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<int> digits;
};

// The constant the tune reader takes as the table: the first `constant` element, not nested in
// another constant, named `constant` with rows × cols matching, whose text as the reader sees it
// (markup dropped, references expanded) is exactly that many finite numbers. Constants nested in
// another one are never tables to the reader, so they are never candidates here either, and the
// search stops at the first candidate: a later element of the same name is never rewritten in
// its place. The whole document is read, also past the table: a copy of a broken tune is no tune.
TableText find_table_text(std::string_view bytes, std::string_view constant, int rows, int cols) {
    const TuneXmlScan scan = scan_tune_xml(bytes);
    if (scan.encoding == TuneXmlEncoding::other) throw DataError(scan.encoding_refusal());
    scan.throw_if_unreadable();
    const std::size_t expected = std::size_t(rows) * std::size_t(cols);
    for (const TuneXmlValue& value : scan.values) {
        if (value.pc_variable || value.inside_constant || value.name != constant ||
            value.rows != rows || value.cols != cols)
            continue;
        if (value.has_elements || value.has_unresolved || !holds_numbers(value.text, expected))
            continue;
        // The reader's table: rewritten only when its bytes are its numbers.
        if (value.bytes_in(bytes).find_first_of("<&") != std::string_view::npos)
            throw DataError("La tabla " + std::string(constant) +
                            " del tune tiene marcas o entidades entre sus números; no se puede "
                            "reescribir sin cambiar otros bytes");
        return TableText{value.text_begin, value.text_end, value.digits};
    }
    throw DataError("El tune no contiene la tabla " + std::string(constant) + " de " +
                    text::integer(rows) + "×" + text::integer(cols));
}

std::string number_text(double value, std::optional<int> digits, std::string_view old_text) {
    if (digits) return text::fixed(value, std::min(*digits, 17));
    if (old_text.find_first_of(".eE") == std::string_view::npos && value == std::trunc(value) &&
        std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::shortest(value);
}

std::string read_whole(const std::filesystem::path& path) {
    return read_file_limited(path, TUNE_MAX_BYTES, TUNE_TOO_LARGE_MESSAGE);
}

}  // namespace

std::string rewrite_tune_table(std::string_view tune_bytes, std::string_view constant,
                               const std::vector<std::vector<double>>& cells) {
    if (tune_bytes.size() > TUNE_MAX_BYTES)
        throw DataError("El tune es demasiado grande para reescribirlo");
    if (cells.empty() || cells[0].empty()) throw DataError("La tabla no tiene celdas");
    const int rows = static_cast<int>(cells.size());
    const int cols = static_cast<int>(cells[0].size());
    for (const auto& row : cells) {
        if (static_cast<int>(row.size()) != cols)
            throw DataError("La matriz del mapa no es rectangular");
        for (double cell : row)
            if (!std::isfinite(cell))
                throw DataError(
                    "La tabla tiene celdas que no son números finitos; el tune no "
                    "puede guardarlas");
    }
    const TableText table = find_table_text(tune_bytes, constant, rows, cols);

    // Each number of the text in turn: an unchanged value keeps its own text, blanks and line
    // ends between the numbers stay as they are.
    std::string out;
    out.reserve(tune_bytes.size() + 16);
    out.append(tune_bytes.substr(0, table.begin));
    const std::string_view text = tune_bytes.substr(table.begin, table.end - table.begin);
    const std::size_t expected = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    std::size_t index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            out += text[pos++];
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) ++end;
        const std::string_view token = text.substr(pos, end - pos);
        if (index >= expected)
            throw DataError("La tabla del tune tiene más números de los esperados");
        const double value = cells[index / std::size_t(cols)][index % std::size_t(cols)];
        const std::optional<double> old = text::parse_decimal(token);
        if (old && *old == value)
            out.append(token);
        else
            out += number_text(value, table.digits, token);
        ++index;
        pos = end;
    }
    if (index != expected) throw DataError("La tabla del tune no tiene los números esperados");
    out.append(tune_bytes.substr(table.end));
    return out;
}

void save_tune_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string_view constant, const MapData& map) {
    std::error_code error;
    if (std::filesystem::equivalent(source, target, error) && !error)
        throw DataError(TUNE_OVERWRITE_REFUSED_MESSAGE);
    const std::string original = read_whole(source);
    const std::string copy = rewrite_tune_table(original, constant, map.values);
    write_file_atomically(target, copy);
}

std::string tune_saved_status(const std::filesystem::path& target, std::string_view constant) {
    const std::u8string name = target.filename().u8string();
    return "TUNE GUARDADO · " + std::string(name.begin(), name.end()) + " · " +
           std::string(constant);
}

}  // namespace qz

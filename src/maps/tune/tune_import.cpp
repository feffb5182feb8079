#include "maps/tune/tune_import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "maps/tune/tune_xml_scan.h"
#include "maps/tune/xml_lead.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// The content after an optional byte-order mark and XML white space.
std::string_view after_lead(std::string_view bytes) {
    if (bytes.starts_with(UTF8_BOM)) bytes.remove_prefix(UTF8_BOM.size());
    while (!bytes.empty() && is_xml_space(bytes.front())) bytes.remove_prefix(1);
    return bytes;
}

bool starts_tune_markup(std::string_view markup) {
    return markup.starts_with("<?xml") || markup.starts_with("<msq");
}

std::optional<std::string> trimmed_or_absent(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view trimmed = text::trim_unicode_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Exactly `expected` finite numbers between XML white space, in plain ASCII. Cells are stored
// only as they are read, so a huge count in the attributes allocates nothing: the text itself
// bounds what is kept.
std::optional<std::vector<double>> cells_of(std::string_view text, std::uint64_t expected) {
    std::vector<double> cells;
    cells.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, 4096)));
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) {
            if (static_cast<unsigned char>(text[end]) > 0x7F) return std::nullopt;
            ++end;
        }
        if (cells.size() == expected) return std::nullopt;
        const std::optional<double> value = text::parse_decimal(text.substr(pos, end - pos));
        if (!value || !std::isfinite(*value)) return std::nullopt;
        cells.push_back(*value);
        pos = end;
    }
    if (cells.size() != expected) return std::nullopt;
    return cells;
}

// The table of a constant whose own text holds exactly rows × cols numbers (at least two), one
// row after another. A constant nested in another one, or with elements or references the reader
// could not expand among its text, is no table.
std::optional<TuneTable> table_of(const TuneXmlValue& value) {
    if (value.pc_variable || value.inside_constant || value.has_elements || value.has_unresolved)
        return std::nullopt;
    if (!value.rows || !value.cols) return std::nullopt;
    const std::uint64_t expected = static_cast<std::uint64_t>(*value.rows) * *value.cols;
    if (expected < 2) return std::nullopt;
    std::optional<std::vector<double>> cells = cells_of(value.text, expected);
    if (!cells) return std::nullopt;
    TuneTable table;
    table.name = value.name;
    table.rows = *value.rows;
    table.cols = *value.cols;
    table.units = trimmed_or_absent(value.units);
    if (value.digits) table.digits = std::min(*value.digits, 17);
    const auto cols = static_cast<std::size_t>(table.cols);
    table.values.assign(static_cast<std::size_t>(table.rows), {});
    for (std::size_t r = 0; r < table.values.size(); ++r)
        table.values[r].assign(cells->begin() + static_cast<std::ptrdiff_t>(r * cols),
                               cells->begin() + static_cast<std::ptrdiff_t>((r + 1) * cols));
    return table;
}

// Just the stem of the last component: its extension is the part from the last "." on, unless
// that dot is the first or the last character.
std::string file_stem(const std::filesystem::path& file) {
    const std::u8string raw = file.filename().u8string();
    const std::string name = text::utf8_replace_invalid(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

}  // namespace

bool is_tune_content(std::string_view bytes) {
    return starts_tune_markup(after_lead(bytes));
}

TuneDocument parse_tune(std::string_view bytes) {
    if (bytes.size() > TUNE_MAX_BYTES) throw DataError(TUNE_TOO_LARGE_MESSAGE);
    const TuneXmlScan scan = scan_tune_xml(bytes);
    scan.throw_if_unreadable();

    TuneDocument tune;
    tune.signature = scan.signature;
    std::vector<TuneTable> one_dimensional;
    for (const TuneXmlValue& value : scan.values) {
        std::optional<TuneTable> table = table_of(value);
        if (!table) continue;
        auto& list = table->is_two_dimensional() ? tune.tables : one_dimensional;
        list.push_back(std::move(*table));
    }
    if (tune.tables.empty() && one_dimensional.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
    tune.tables.insert(tune.tables.end(), std::make_move_iterator(one_dimensional.begin()),
                       std::make_move_iterator(one_dimensional.end()));
    return tune;
}

TuneDocument read_tune_file(const std::filesystem::path& path) {
    return parse_tune(read_file_limited(path, TUNE_MAX_BYTES, TUNE_TOO_LARGE_MESSAGE));
}

bool is_xml_tune_file(const std::filesystem::path& path) noexcept {
    try {
        // Only regular files: a FIFO or a device could block the save for ever.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return false;
        const FileHandle file = try_open_for_reading(path);
        if (!file) return false;
        std::string head;
        bool bom_checked = false;
        char buffer[4096];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
            head.append(buffer, n);
            const bool end = n < sizeof buffer;
            if (!bom_checked) {
                if (head.size() < UTF8_BOM.size() && !end) continue;
                if (std::string_view(head).starts_with(UTF8_BOM)) head.erase(0, UTF8_BOM.size());
                bom_checked = true;
            }
            std::size_t i = 0;
            while (i < head.size() && is_xml_space(head[i])) ++i;
            head.erase(0, i);
            if (head.size() >= 5 || end) return starts_tune_markup(head);
        }
    } catch (...) {
        return false;
    }
}

std::string tune_table_label(const TuneTable& table) {
    std::string label =
        table.name + " · " + text::integer(table.rows) + "×" + text::integer(table.cols);
    if (table.units) label += " " + *table.units;
    return label;
}

std::string tune_map_name(const std::filesystem::path& file, const TuneTable& table) {
    return file_stem(file) + " · " + table.name;
}

MapData tune_table_map(const TuneTable& table, const std::filesystem::path& file) {
    MapData map(tune_map_name(file, table), table.rows, table.cols, table.values);
    map.digits = table.digits;
    map.units = table.units.value_or("");
    return map;
}

std::string tune_import_status(const TuneDocument& tune, const TuneTable& table) {
    return "TUNE IMPORTADO · " + tune.signature.value_or(TUNE_NO_SIGNATURE) + " · " + table.name;
}

}  // namespace qz

/*
 * Builds a MapData with axes by joining a table with the bins constants its TableEditorEntry
 * names. A TuneDocument holds cells as nested rows and goes through axis_of; a TuneModel holds
 * them as one flat list and goes through model_axis. On both routes a bins constant that is absent
 * or of the wrong length leaves its axis unset, and the map is still returned. The chooser's label
 * and first selection use the same entries.
 */
#include "maps/tune/tune_axes.h"

#include <optional>
#include <string_view>

#include "text/number_format.h"

namespace qz {

namespace {

const TuneTable* find_table(const TuneDocument& tune, std::string_view name) {
    // Keeps an entry without a bins name from matching a table whose own name is empty.
    if (name.empty()) return nullptr;
    for (const TuneTable& table : tune.tables)
        if (table.name == name) return &table;
    return nullptr;
}

// A one-row or one-column constant of exactly `count` values.
std::optional<std::vector<double>> bins_of(const TuneTable* bins, int count) {
    if (!bins || (bins->rows != 1 && bins->cols != 1)) return std::nullopt;
    // Multiplied in 64 bits so that large attributes cannot overflow int. For a count of 16 both
    // 1×16 and 16×1 pass, while 4×4 was already turned away above.
    if (static_cast<long long>(bins->rows) * bins->cols != count) return std::nullopt;
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(count));
    for (const auto& row : bins->values) values.insert(values.end(), row.begin(), row.end());
    return values;
}

std::string axis_name(const std::string& label, const std::string& channel) {
    // A view into `label`, trimmed from both ends: "Load : " becomes "Load", and a label of just
    // colons and spaces ends empty, so the channel takes over.
    std::string_view name = label;
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return name.empty() ? channel : std::string(name);
}

std::optional<MapAxis> axis_of(const TuneDocument& tune, const std::string& bins_name, int count,
                               const std::string& label, const std::string& channel) {
    const TuneTable* bins = find_table(tune, bins_name);
    auto values = bins_of(bins, count);
    if (!values) return std::nullopt;
    // `bins` cannot be null here, because bins_of gives no values for a null table.
    return MapAxis{axis_name(label, channel), bins->units.value_or(""), std::move(*values)};
}

std::optional<MapAxis> model_axis(const TuneModel& tune, const std::string& bins_name,
                                  std::size_t count, const std::string& label,
                                  const std::string& channel) {
    const TuneValue* bins = bins_name.empty() ? nullptr : tune.find(bins_name);
    if (!bins || !bins->is_numeric() || bins->numbers.size() != count) return std::nullopt;
    return MapAxis{axis_name(label, channel), bins->units.value_or(""), bins->numbers};
}

}  // namespace

std::optional<MapData> tune_table_map(const TuneModel& tune, const TableEditorEntry& entry) {
    const TuneValue* cells = tune.find(entry.z_bins);
    // The size test guards the slicing below, which cuts rows from `numbers` by position and would
    // run past its end if cells were missing.
    if (!cells || !cells->is_numeric() || cells->rows < 1 || cells->cols < 1 ||
        cells->numbers.size() != std::size_t(cells->rows) * std::size_t(cells->cols))
        return std::nullopt;
    std::vector<std::vector<double>> values(std::size_t(cells->rows));
    // Row r takes the cells from r × cols up to (r + 1) × cols; with 16 columns, row 2 takes 32 to
    // 47.
    for (std::size_t r = 0; r < values.size(); ++r)
        values[r].assign(
            cells->numbers.begin() + std::ptrdiff_t(r * std::size_t(cells->cols)),
            cells->numbers.begin() + std::ptrdiff_t((r + 1) * std::size_t(cells->cols)));
    MapData map(entry.z_bins, cells->rows, cells->cols, std::move(values));
    // Units held by the value win even when they are an empty text; the definition's serve when
    // the value has none.
    map.units = cells->units.value_or(cells->definition ? cells->definition->units : "");
    map.digits = cells->digits;
    if (!map.digits && cells->definition) map.digits = cells->definition->digits;
    map.col_axis =
        model_axis(tune, entry.x_bins, std::size_t(cells->cols), entry.x_label, entry.x_channel);
    map.row_axis =
        model_axis(tune, entry.y_bins, std::size_t(cells->rows), entry.y_label, entry.y_channel);
    return map;
}

std::string tune_table_label(const TuneTable& table, const std::vector<TableEditorEntry>& editors) {
    const TableEditorEntry* entry = find_table_editor_entry(editors, table.name);
    if (!entry || entry->title.empty()) return tune_table_label(table);
    return entry->title + " · " + tune_table_label(table);
}

MapData tune_table_map(const TuneDocument& tune, const TuneTable& table,
                       const std::filesystem::path& file,
                       const std::vector<TableEditorEntry>& editors) {
    MapData map = tune_table_map(table, file);
    const TableEditorEntry* entry = find_table_editor_entry(editors, table.name);
    if (!entry) return map;
    map.col_axis = axis_of(tune, entry->x_bins, table.cols, entry->x_label, entry->x_channel);
    map.row_axis = axis_of(tune, entry->y_bins, table.rows, entry->y_label, entry->y_channel);
    return map;
}

std::size_t preferred_tune_table(const TuneDocument& tune,
                                 const std::vector<TableEditorEntry>& editors) {
    // The fuel (VE) table under the names the firmware families give it, best first.
    const auto lower = [](std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    };
    const char* const fuel_prefixes[] = {"vetable", "ve_table", "vetbl", "fueltable", "fuel_table"};
    // Prefixes are the outer loop, so a better name beats an earlier position: with "fuelTable1"
    // at 0 and "veTable2" at 5 the result is 5.
    for (const char* prefix : fuel_prefixes)
        for (std::size_t i = 0; i < tune.tables.size(); ++i)
            if (tune.tables[i].is_two_dimensional() &&
                lower(tune.tables[i].name).starts_with(prefix))
                return i;
    for (const TableEditorEntry& entry : editors)
        for (std::size_t i = 0; i < tune.tables.size(); ++i)
            if (tune.tables[i].name == entry.z_bins && tune.tables[i].is_two_dimensional())
                return i;
    // Also the answer for a tune without tables, so check for that before indexing with it.
    return 0;
}

}  // namespace qz

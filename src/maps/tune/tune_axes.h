#pragma once
// A tune's table as the definition describes it: its title for the chooser, its bins from the
// constants that [TableEditor] names, and which table to offer first.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "definitions/table_editor.h"
#include "maps/map_data.h"
#include "maps/tune/tune_import.h"
#include "maps/tune/tune_model.h"

namespace qz {

// The chooser's text: "{title} · {name} · {rows}×{cols} {units}" when the definition gives the
// table a title, otherwise tune_table_label(table).
std::string tune_table_label(const TuneTable& table, const std::vector<TableEditorEntry>& editors);

// The table as a map (named as tune_table_map names it) with the axes the definition gives it:
// the column bins from the entry's xBins constant and the row bins from its yBins constant, each
// read from the same tune and taken only when it holds one value per column or per row. The axis
// is named by the definition's xyLabels (without a trailing ":"), else by its channel, and takes
// the bins constant's units. Without an entry for the table, or without the bins constants in
// the tune, the map has no axes.
MapData tune_table_map(const TuneDocument& tune, const TuneTable& table,
                       const std::filesystem::path& file,
                       const std::vector<TableEditorEntry>& editors);

// The whole tune's table of `entry` as a map for the "Tabla" view: the cells of its zBins constant
// (rows × cols as the file holds them, its units, its digits or else the definition's), the
// column bins from xBins and the row bins from yBins, each only with one value per column or
// row, named as above. Nothing when the tune has no numeric zBins constant.
std::optional<MapData> tune_table_map(const TuneModel& tune, const TableEditorEntry& entry);

// The table the chooser selects first: the fuel (VE) table by the names firmware families give
// it (a two-dimensional table whose name starts, any letter case, with "veTable", "ve_table",
// "veTbl", then "fuelTable", "fuel_table"), else the first [TableEditor] table that the tune holds
// as a two-dimensional table, else the first table. 0 for a tune without tables.
std::size_t preferred_tune_table(const TuneDocument& tune,
                                 const std::vector<TableEditorEntry>& editors);

}  // namespace qz

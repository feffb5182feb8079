#pragma once
// The table editors an ECU definition declares in its [TableEditor] section: which constant holds
// a table's cells, which constants hold its bins, the channels that move along them, and the
// title the firmware's tool shows.
//
//   table    = veTable1Tbl, veTable1Map, "VE Table", 1     ; id, 3D map id, title, page
//   xBins    = rpmBins, rpm                                ; bins constant, channel
//   yBins    = mapBins, map
//   zBins    = veTable                                     ; the cells
//   xyLabels = "RPM", "MAP: "
//
// The keys after a `table` line describe that table, up to the next `table` line. The reader takes
// the section's lines after any #if / #else selection has been made; read_table_editor_text()
// finds the sections in a whole file itself and, for now, only drops the directive lines, so the
// keys of both branches of a condition are read and a later key replaces an earlier one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ini_preprocessor.h"

namespace qz {

struct TableEditorEntry {
    std::string table_id;  // "veTable1Tbl"
    std::string map_id;    // "veTable1Map"
    std::string title;     // "VE Table", without its quotes; may be empty
    std::optional<int> page;
    std::string x_bins;     // constant holding the column bins
    std::string x_channel;  // output channel that moves along them ("rpm")
    std::string y_bins;     // constant holding the row bins
    std::string y_channel;  // ("map", "fuelLoad", "tps")
    std::string z_bins;     // constant holding the cells
    std::string x_label;    // from xyLabels, may be empty
    std::string y_label;

    bool operator==(const TableEditorEntry&) const = default;
};

// The comma-separated parts of a value: blanks around each part removed, double quotes around a
// part removed, commas between quotes kept inside the part.
std::vector<std::string> split_definition_list(std::string_view value);

// The entries of one [TableEditor] section from its lines (already chosen by any preprocessor),
// in the order of their `table` lines. Comments (";" outside quotes, lines starting with ";" or
// "#") and keys this reader does not use are skipped; nothing in them is an error.
std::vector<TableEditorEntry> read_table_editor(const std::vector<std::string_view>& lines);

// The entries of the [TableEditor] sections of a preprocessed definition (repeated sections are
// merged there), conditions already chosen.
std::vector<TableEditorEntry> read_table_editor(const PreprocessedDefinition& definition);

// The entries of every [TableEditor] section of a whole definition file, in file order. Bytes
// that are not UTF-8 are read as Latin-1, as older definitions are written. Directive lines
// (starting with "#") are dropped without being evaluated.
std::vector<TableEditorEntry> read_table_editor_text(std::string_view file_bytes);

// Reads the file at `path` as read_definition_bytes does (FileError with the system's message;
// DataError when it is larger than a definition can be) and gives read_table_editor_text's
// entries.
std::vector<TableEditorEntry> load_table_editor(const std::filesystem::path& path);

// The entry whose cells are in `constant`, or nullptr.
const TableEditorEntry* find_table_editor_entry(const std::vector<TableEditorEntry>& entries,
                                                std::string_view constant);

}  // namespace qz

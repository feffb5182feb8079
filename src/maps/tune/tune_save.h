#pragma once
// Writing an edited table back into a copy of the tune it came from, for the firmware's own tool
// to burn. Only the numbers of that one table change: every other byte of the file (declaration,
// comments, layout, the other tables, the line ends) is copied as it was, and so is the text of
// each cell whose value was not edited. The XML is read once (tune_xml_scan) only to find where
// the table's text lies; nothing is rebuilt from a document tree.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_data.h"

namespace qz {

// The tune's bytes with the cells of the first constant named `constant` that holds a table of
// cells.size() × cells[0].size() numbers replaced by `cells`. A changed cell is written with the
// constant's `digits` attribute as its count of decimals when it has one, else in its shortest
// form (a whole value without a point where the old text had none). DataError when the tune is
// not well formed or nested deeper than the tune reader allows, holds no such table, keeps markup
// or entities among the table's numbers, is in an encoding other than UTF-8, ISO-8859-1 or
// US-ASCII, or when a cell is not a finite number.
std::string rewrite_tune_table(std::string_view tune_bytes, std::string_view constant,
                               const std::vector<std::vector<double>>& cells);

// Reads the tune at `source`, rewrites the table `constant` with the map's cells and writes the
// result to `target` in one step. Refuses, before anything is written, a target that is the
// source file itself (DataError TUNE_OVERWRITE_REFUSED_MESSAGE). FileError with the system's
// message when either file cannot be read or written.
void save_tune_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string_view constant, const MapData& map);

// "TUNE GUARDADO · {file name} · {constant}".
std::string tune_saved_status(const std::filesystem::path& target, std::string_view constant);

}  // namespace qz

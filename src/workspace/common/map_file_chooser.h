#pragma once
// Asks for a map file and reads it, for map A or map B: an XML tune's table (asking which one when
// it holds several), else our JSON or binary map.

#include <QString>
#include <optional>

#include <filesystem>
#include <string>
#include <vector>

#include "definitions/table_editor.h"
#include "maps/map_data.h"

namespace qz {

class Dialogs;

// Where a map taken from an XML tune came from, so an edited copy of that tune can be written.
struct TuneOrigin {
    std::filesystem::path file;
    std::string constant;
};

struct ChosenMap {
    MapData map;
    QString tune_status;  // the import text when the map came from a tune, else empty
    std::optional<TuneOrigin> tune;
    // The tune is of another version of the definition's firmware, used at the tuner's word:
    // the text naming both, shown as long as the map stays. Empty otherwise.
    QString definition_warning;
};

// Nothing when the user cancels or the file could not be read; a file that cannot be read shows
// "Mapa no válido".
// `editors`: the loaded definition's [TableEditor] entries, which give a tune's tables their titles
// and axes (none: the tables open without axes).
// `definition_signature`: the loaded definition's. A tune of another version of the same firmware
// asks whether to use the definition anyway; one of another firmware opens without it, with a box
// that names both.
std::optional<ChosenMap> ask_map_file(Dialogs& dialogs,
                                      const std::vector<TableEditorEntry>& editors = {},
                                      const std::string& definition_signature = {});

// The same for a file already named (dropped on the window, given on the command line, chosen
// from the recent files): asks only which table of a tune holding several.
std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file,
                                       const std::vector<TableEditorEntry>& editors = {},
                                       const std::string& definition_signature = {});

// The text naming both signatures of a tune of `tune_signature` under a definition of
// `definition_signature`, or empty when they agree (or either is unknown).
QString signature_warning(const std::optional<std::string>& tune_signature,
                          const std::string& definition_signature);

}  // namespace qz

#pragma once
// Asks for a map file and reads it, for map A or map B: an XML tune's table (asking which one when
// it holds several), else our JSON or binary map.

#include <QString>
#include <optional>

#include "maps/map_data.h"

namespace qz {

class Dialogs;

struct ChosenMap {
    MapData map;
    QString tune_status;  // the import text when the map came from a tune, else empty
};

// Nothing when the user cancels or the file could not be read; a file that cannot be read shows
// "Mapa no válido".
std::optional<ChosenMap> ask_map_file(Dialogs& dialogs);

// The same for a file already named (dropped on the window, given on the command line, chosen
// from the recent files): asks only which table of a tune holding several.
std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file);

}  // namespace qz

#pragma once
// Reading and writing map files. The extension alone picks the format: ".bin" in any letter case
// is the binary format, everything else (".msq", ".json", no extension, a file named just ".bin")
// is JSON.
//
// These are the two calls the window makes:
//   MapData load_map(path)              the map in the file, or DataError / FileError
//   MapSaveReport save_map(map, path)   writes the map, or DataError / FileError
// DataError means the content: its message is the Spanish text to show to the user. FileError
// means the file system refused, and carries the system's message. Neither leaves anything half
// done: load returns a whole map or nothing, and save replaces the file in one step (the old file
// stays byte for byte as it was when anything fails, and a map the binary format cannot hold is
// refused before any file is created or touched).

#include <filesystem>
#include <string>

#include "maps/map_data.h"

namespace qz {

// The extension of the path's last component: from its last "." on, unless that dot is the
// first or the last character of the component (then "").
std::string map_path_extension(const std::filesystem::path& path);

// True when the extension is ".bin" in any letter case.
bool is_binary_map_path(const std::filesystem::path& path);

// The name a binary file gives its map: the file name without its extension.
std::string map_name_from_path(const std::filesystem::path& path);

// What a save could not keep. The binary format holds only the cells: a map with axes saved as
// ".bin" is written without them, and the window says so.
struct MapSaveReport {
    bool axes_dropped = false;
};

// The status line after a save: "MAPA GUARDADO · {file}", followed by
// " · sin ejes: el formato BIN solo guarda los valores" when the axes were left out.
std::string map_saved_status(const std::string& file_name, const MapSaveReport& report);

MapData load_map(const std::filesystem::path& path);
MapSaveReport save_map(const MapData& map, const std::filesystem::path& path);

}  // namespace qz

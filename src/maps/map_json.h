#pragma once
// The JSON map format on top of the JSON reader and writer (text/json): the conversion between a
// parsed value and a MapData, and the map file written straight from the cells. Input larger than
// MAX_JSON_MAP_BYTES is refused before it is parsed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maps/map_data.h"
#include "text/json.h"

namespace qz {

// A 1000 × 1000 map in the pretty layout takes about 15 MB; anything far beyond is not a map and
// would only cost memory.
inline constexpr std::size_t MAX_JSON_MAP_BYTES = std::size_t{64} << 20;

using text::JsonValue;

// Optional members after "values": {"name": text, "units": text, "values": [bins]}, one bin per
// row or per column. Written only for a map that has the axis; read only when well formed (an
// object whose "values" holds exactly one finite number per row or column), otherwise ignored.
inline constexpr std::string_view ROW_AXIS_KEY = "row_axis";
inline constexpr std::string_view COL_AXIS_KEY = "col_axis";

// The map as its JSON object: "format", "version", "name", "rows", "cols", "values", then
// "row_axis" and "col_axis" when the map has them.
JsonValue map_to_json(const MapData& map);

// A map from a parsed document. Only "values", "name" and the two axes are read; the counts come
// from "values". Throws DataError for anything that is not a readable map; a malformed axis is
// no error, the map just has no such axis.
MapData map_from_json(const JsonValue& document);

// Throws DataError when a JSON file could not give `map` back: a map without rows (the reader
// takes the counts from "values", and an empty one is no map), or rows of unequal length.
void check_json_map_limits(const MapData& map);

// Throws DataError when `size` bytes are more than a map file may hold.
void check_json_map_size(std::uint64_t size);

// text::parse_json + map_from_json (after the size check), and map_to_json + text::write_json:
// the whole file content.
MapData read_json_map(std::string_view bytes);
std::string write_json_map(const MapData& map, std::string_view line_end = text::HOST_LINE_END);

}  // namespace qz

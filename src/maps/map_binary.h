#pragma once
// The binary map format: "QZMB", version byte 0x01, rows and cols as little-endian unsigned
// 16-bit counts, then every cell row by row as a little-endian IEEE single-precision number.
// No name is stored; a file takes its name from its file name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "maps/map_data.h"

namespace qz {

inline constexpr std::size_t BINARY_MAP_HEADER_BYTES = 9;
inline constexpr int MAX_BINARY_MAP_COUNT = 65535;

// Throws DataError when the format cannot hold `map`: a count outside 0..65535, rows of unequal
// length, or a finite cell that single precision rounds to an infinity.
void check_binary_map_limits(const MapData& map);

// The whole file content. Checks the limits first; cells are rounded to single precision to the
// nearest, ties to even.
std::string write_binary_map(const MapData& map);

// Checks a file's first bytes (up to the 9 of the header) against its total length, with the
// same errors as read_binary_map, so that a file can be refused before it is read whole.
void check_binary_map_header(std::string_view first_bytes, std::uint64_t file_size);

// The length of the cells that a valid 9-byte header announces: 4 × rows × cols.
std::uint64_t binary_map_cell_bytes(std::string_view header);

// A map from a whole file's content. Each cell is widened to double and rounded to three decimals
// (the exact value to the nearest multiple of 0.001, ties to even); NaN and the infinities stay.
// Throws DataError.
MapData read_binary_map(std::string_view bytes, std::string name);

}  // namespace qz

// Binary map files as they come from disk: any bytes either give a map or a DataError; a map read
// once saves without refusal, with the same header and length, and reads back to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "maps/map_binary.h"
#include "text/errors.h"

namespace {

bool same_cell(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<qz::MapData> map;
    try {
        map = qz::read_binary_map(bytes, "fuzz");
    } catch (const qz::DataError&) {
        return 0;
    }
    if (map->values.size() != static_cast<std::size_t>(map->rows)) std::abort();
    for (const auto& row : map->values)
        if (row.size() != static_cast<std::size_t>(map->cols)) std::abort();

    const std::string saved = qz::write_binary_map(*map);  // never refused: cells came from singles
    if (saved.size() != bytes.size() || saved.compare(0, 9, bytes.substr(0, 9)) != 0) std::abort();
    const qz::MapData back = qz::read_binary_map(saved, "fuzz");
    for (std::size_t r = 0; r < back.values.size(); ++r)
        for (std::size_t c = 0; c < back.values[r].size(); ++c)
            if (!same_cell(back.values[r][c], map->values[r][c])) std::abort();
    return 0;
}

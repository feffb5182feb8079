// JSON map files as they come from disk: any bytes either give a map or a DataError, and a map
// read once writes out and reads back to the very same map.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "maps/map_json.h"
#include "text/errors.h"
#include "text/json.h"

namespace {

bool same_cell(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

void check_shape(const qz::MapData& map) {
    if (map.rows < 0 || map.cols < 0) std::abort();
    if (map.values.size() != static_cast<std::size_t>(map.rows)) std::abort();
    for (const auto& row : map.values)
        if (row.size() != static_cast<std::size_t>(map.cols)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any document the reader takes is written in a form it reads back to the same text.
    try {
        const std::string once = qz::text::write_json(qz::text::parse_json(bytes), "\n");
        if (qz::text::write_json(qz::text::parse_json(once), "\n") != once) std::abort();
    } catch (const qz::DataError&) {
    }

    std::optional<qz::MapData> map;
    try {
        map = qz::read_json_map(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    check_shape(*map);

    const std::string text = qz::write_json_map(*map, "\n");
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) std::abort();  // the writer's output is ASCII
    const qz::MapData back = qz::read_json_map(text);  // a DataError here is a finding too
    check_shape(back);
    if (back.name != map->name || back.rows != map->rows || back.cols != map->cols) std::abort();
    // Axes come back as they were read, and only with one bin per row or column.
    if (back.row_axis != map->row_axis || back.col_axis != map->col_axis) std::abort();
    if (map->row_axis && map->row_axis->values.size() != static_cast<std::size_t>(map->rows))
        std::abort();
    if (map->col_axis && map->col_axis->values.size() != static_cast<std::size_t>(map->cols))
        std::abort();
    for (std::size_t r = 0; r < back.values.size(); ++r)
        for (std::size_t c = 0; c < back.values[r].size(); ++c)
            if (!same_cell(back.values[r][c], map->values[r][c])) std::abort();
    return 0;
}

// Clipboard text pasted into a table: any bytes either fill a rectangle that fits with finite
// numbers or change nothing at all.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maps/table_operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose where the paste starts on a 6 × 5 table.
    const int top = data[0] % 6;
    const int left = data[1] % 5;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    qz::MapData map("fuzz", 6, 5);
    const qz::MapData before = map;
    qz::CellRect pasted{-1, -1, -1, -1};
    const qz::TableRefusal refusal =
        qz::paste_tsv(map, qz::CellRect{top, left, top, left}, text, &pasted);
    if (refusal) {
        if (refusal->empty() || map.values != before.values) std::abort();
        return 0;
    }
    if (!qz::rect_fits(map, pasted) || pasted.top != top || pasted.left != left) std::abort();
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c) {
            const double v = map.values[std::size_t(r)][std::size_t(c)];
            if (!std::isfinite(v)) std::abort();
            if (!pasted.contains(r, c) && v != before.values[std::size_t(r)][std::size_t(c)])
                std::abort();
        }
    return 0;
}

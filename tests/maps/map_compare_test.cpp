/*
 * Checks the comparison of maps that do not reach equally far. compare_map_cells collects the
 * differing cells, difference_row_texts turns each into a table row, and comparison_summary gives
 * the closing line.
 */
#include "maps/map_compare.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace qz {
namespace {

using Texts = std::vector<std::array<std::string, 4>>;

// Keeps the order of comparison.cells, so the expected tables pin that order as well.
Texts row_texts(const MapComparison& comparison) {
    Texts texts;
    for (const CellDifference& cell : comparison.cells) texts.push_back(difference_row_texts(cell));
    return texts;
}

// Rows shorter than the map says (a file cut short) are compared as far as both reach; the rest
// is neither listed nor counted in the maximum.
TEST(MapCompare, ShortRowsAndTheOverlapOnly) {
    // The difference is b minus a with its sign, but the maximum ignores the sign: -4.25 gives
    // 4.25. The note on sizes depends on the declared counts, so a short row alone does not bring
    // it up. The 100 in the last case lies outside the common 2 × 2 and leaves the maximum at
    // 0.50.
    const struct {
        const char* what;
        MapData a;
        MapData b;
        Texts rows;
        std::string summary;
    } cases[] = {
        {"short row in a",
         MapData("a", 2, 2, {{1.0}, {1.0, 1.0}}),
         MapData("b", 2, 2, {{9.0, 9.0}, {1.0, 3.5}}),
         {{"R1 / C1", "1.00", "9.00", "+8.00"}, {"R2 / C2", "1.00", "3.50", "+2.50"}},
         "2 celdas diferentes · máximo 8.00"},
        {"short row in b",
         MapData("a", 1, 3, {{0.0, 0.0, 0.0}}),
         MapData("b", 1, 3, {{0.0, -4.25}}),
         {{"R1 / C2", "0.00", "-4.25", "-4.25"}},
         "1 celdas diferentes · máximo 4.25"},
        {"a larger than b",
         MapData("a", 3, 3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 100}}),
         MapData("b", 2, 2, {{0, 0}, {0, 0.5}}),
         {{"R2 / C2", "0.00", "0.50", "+0.50"}},
         "1 celdas diferentes · máximo 0.50 · los tamaños no coinciden: A 3×3, B 2×2; solo se "
         "comparan las 4 celdas comunes"},
    };
    for (const auto& c : cases) {
        const MapComparison comparison = compare_map_cells(c.a, c.b);
        EXPECT_EQ(row_texts(comparison), c.rows) << c.what;
        EXPECT_EQ(comparison_summary(comparison), c.summary) << c.what;
    }
}

}  // namespace
}  // namespace qz

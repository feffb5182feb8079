/*
 * Checks which table cell a pixel position names and the Spanish hover line built for it.
 * map_hover_text and hover_cell take the same map, position and view size, and the first test
 * requires them to agree on the cell. Positions outside the view, and NaN, clamp to an edge cell,
 * while a spot where the map holds no value gives no text.
 */
#include "maps/map_hover.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qz {
namespace {

std::string hover_line(int row, int col, const char* value) {
    return "Celda R" + std::to_string(row) + "/C" + std::to_string(col) + " · valor " + value +
           " · Ajuste: cambia poco, compara AFR/MAP y guarda una copia antes de escribir";
}

TEST(MapHover, StartUpMapInA640By480View) {
    const MapData map("Base Map");
    struct Case {
        double x, y;
        int row, col;
        const char* value;
    };
    // Sixteen rows and columns make cells 40 pixels wide and 30 high: x = 39 is still column 1, x
    // = 40 is column 2, and y = 240 gives 240 / 30 = 8, the ninth row.
    const Case cases[] = {
        {320, 240, 9, 9, "60.40"},
        {639, 479, 16, 16, "92.00"},
        {39, 29, 1, 1, "35.00"},
        {40, 30, 2, 2, "40.50"},
        // Dragged outside the view with a button held.
        {-5, 10, 1, 1, "35.00"},
        {700, 500, 16, 16, "92.00"},
        {-1e300, 1e300, 16, 1, nullptr},
        {std::numeric_limits<double>::quiet_NaN(), 0, 1, 1, "35.00"},
    };
    for (const Case& c : cases) {
        const auto text = map_hover_text(map, c.x, c.y, 640, 480);
        ASSERT_TRUE(text) << c.x << "," << c.y;
        if (c.value) {
            EXPECT_EQ(*text, hover_line(c.row, c.col, c.value)) << c.x << "," << c.y;
        }
        const auto cell = hover_cell(map, c.x, c.y, 640, 480);
        EXPECT_EQ(cell->row + 1, c.row) << c.x << "," << c.y;
        EXPECT_EQ(cell->col + 1, c.col) << c.x << "," << c.y;
    }
}

TEST(MapHover, SizeBelowOnePixelCountsAsOne) {
    // 4.125 is an exact binary tie, so two decimals round to the even digit and give 4.12, not
    // 4.13.
    const MapData map("m", 2, 2, {{1.0, 2.0}, {3.0, 4.125}});
    // A collapsed view: every position on or past its one pixel names the last cell.
    EXPECT_EQ(map_hover_text(map, 0.6, 0.6, 0, -3), hover_line(2, 2, "4.12"));
    EXPECT_EQ(map_hover_text(map, 0.4, 0.4, 0, 0), hover_line(1, 1, "1.00"));
}

TEST(MapHover, NothingWithoutCells) {
    EXPECT_FALSE(map_hover_text(MapData("empty", 2, 0), 10, 10, 640, 480));
    EXPECT_FALSE(map_hover_text(MapData("empty", 0, 3), 10, 10, 640, 480));
    // Declared larger than what it holds: no read past the end.
    MapData short_rows("short", 2, 2, {{1.0, 2.0}, {3.0}});
    EXPECT_FALSE(map_hover_text(short_rows, 639, 479, 640, 480));
    EXPECT_TRUE(map_hover_text(short_rows, 0, 479, 640, 480));
}

}  // namespace
}  // namespace qz

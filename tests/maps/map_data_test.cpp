/*
 * Pins the contents a default map starts with, and checks that editing a clone leaves its source
 * alone and that a map may have rows without cells.
 */
#include "maps/map_data.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(MapData, DefaultContentsOfTheStartUpMap) {
    const MapData map;
    EXPECT_EQ(map.name, "Base Map");
    ASSERT_EQ(map.rows, 16);
    ASSERT_EQ(map.cols, 16);
    // A fatal check, because the lines below index rows 0, 1 and 15.
    ASSERT_EQ(map.values.size(), 16u);
    const std::vector<double> first_row = {35.0, 38.3, 41.1, 43.0, 44.0, 44.1, 43.7, 43.0,
                                           42.8, 43.2, 44.7, 47.0, 50.1, 53.4, 56.5, 59.0};
    EXPECT_EQ(map.values[0], first_row);
    EXPECT_EQ(map.values[1][0], 37.2);
    EXPECT_EQ(map.values[1][1], 40.5);
    EXPECT_EQ(map.values[15][0], 68.0);
    EXPECT_EQ(map.values[15][1], 71.3);
    EXPECT_EQ(map.values[15][15], 92.0);
    for (const auto& row : map.values) EXPECT_EQ(row.size(), 16u);
}

TEST(MapData, CloneIsIndependent) {
    const MapData a;
    MapData b = a.clone("Comparison Map");
    EXPECT_EQ(b.name, "Comparison Map");
    EXPECT_EQ(a.clone().name, "Base Map");
    b.values[0][0] = 99.0;
    EXPECT_EQ(a.values[0][0], 35.0);
}

TEST(MapData, MapsWithoutCells) {
    // Two rows of no columns: values is not empty here, yet has_cells is false, so the one cannot
    // stand in for the other.
    const MapData empty("Vacío", 2, 0);
    EXPECT_FALSE(empty.has_cells());
    EXPECT_EQ(empty.values.size(), 2u);
    EXPECT_TRUE(empty.values[0].empty());
    EXPECT_FALSE(MapData("x", 0, 16).has_cells());
}

}  // namespace
}  // namespace qz

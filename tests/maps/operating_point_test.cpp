/*
 * Checks how an engine speed and load are placed on a table's axes. place_on_axis finds the two
 * bins around one value and the fraction between them; locate_operating_point does this for both
 * axes and adds the nearest cell and four blend weights. operating_point_for_sample first picks
 * the load reading, pressure or throttle, that suits the row axis. Readings beyond the bins clamp
 * to the edge, and unusable axes or readings give an empty result.
 */
#include "maps/operating_point.h"

#include <gtest/gtest.h>

#include <limits>

namespace qz {
namespace {

// Three row bins and four column bins match the 3 × 4 table. The tests below break one such
// condition at a time, so this base has to stay valid.
MapData table_with_axes() {
    MapData map("VE", 3, 4);
    map.row_axis = MapAxis{"MAP", "kPa", {30, 60, 100}};
    map.col_axis = MapAxis{"RPM", "rpm", {1000, 2000, 4000, 6000}};
    return map;
}

TEST(OperatingPoint, CellsAndWeightsAtBinsBetweenAndOutside) {
    const MapData map = table_with_axes();
    // For 3000 rpm and 90 kPa the column fraction is (3000 - 2000) / 2000 = 0.5 and the row
    // fraction (90 - 60) / 40 = 0.75. The nearest cell rounds a half upwards, giving row 2, column
    // 2, while 0.499 stays on the lower bin. At or past the last bin both indices are the same and
    // the fraction is 0.
    const struct {
        const char* label;
        double rpm, kpa;
        int row0, row1, col0, col1;
        double row_fraction, col_fraction;
        int row, col;
    } cases[] = {
        {"on a bin", 2000, 60, 1, 2, 1, 2, 0.0, 0.0, 1, 1},
        {"between", 3000, 90, 1, 2, 1, 2, 0.75, 0.5, 2, 2},
        {"just below halfway", 1499, 44, 0, 1, 0, 1, 14.0 / 30.0, 0.499, 0, 0},
        {"last bins", 6000, 100, 2, 2, 3, 3, 0.0, 0.0, 2, 3},
        {"below both axes", 500, 10, 0, 0, 0, 0, 0.0, 0.0, 0, 0},
        {"above both axes", 9000, 250, 2, 2, 3, 3, 0.0, 0.0, 2, 3},
        {"above one, inside other", 9000, 45, 0, 1, 3, 3, 0.5, 0.0, 1, 3},
    };
    for (const auto& c : cases) {
        const auto point = locate_operating_point(map, c.rpm, c.kpa);
        ASSERT_TRUE(point) << c.label;
        EXPECT_EQ(point->row0, c.row0) << c.label;
        EXPECT_EQ(point->row1, c.row1) << c.label;
        EXPECT_EQ(point->col0, c.col0) << c.label;
        EXPECT_EQ(point->col1, c.col1) << c.label;
        EXPECT_NEAR(point->row_fraction, c.row_fraction, 1e-12) << c.label;
        EXPECT_NEAR(point->col_fraction, c.col_fraction, 1e-12) << c.label;
        EXPECT_EQ(point->row, c.row) << c.label;
        EXPECT_EQ(point->col, c.col) << c.label;
        const auto w = point->weights();
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-12) << c.label;
    }
    // The blend the ECU makes: 3000 rpm, 90 kPa.
    const auto w = locate_operating_point(map, 3000, 90)->weights();
    EXPECT_NEAR(w[0], 0.25 * 0.5, 1e-12);  // (60 kPa, 2000)
    EXPECT_NEAR(w[1], 0.25 * 0.5, 1e-12);  // (60 kPa, 4000)
    EXPECT_NEAR(w[2], 0.75 * 0.5, 1e-12);  // (100 kPa, 2000)
    EXPECT_NEAR(w[3], 0.75 * 0.5, 1e-12);
    // Clamped at an edge, all the weight is on the edge cells.
    const auto edge = locate_operating_point(map, 9000, 45)->weights();
    EXPECT_NEAR(edge[0], 0.5, 1e-12);
    EXPECT_EQ(edge[1], 0.0);
    EXPECT_NEAR(edge[2], 0.5, 1e-12);
    EXPECT_EQ(edge[3], 0.0);
}

TEST(OperatingPoint, NothingWithoutUsableAxesOrValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MapData map = table_with_axes();
    EXPECT_FALSE(locate_operating_point(map, nan, 50));
    EXPECT_FALSE(locate_operating_point(map, 2000, std::numeric_limits<double>::infinity()));
    MapData no_rows = map;
    no_rows.row_axis.reset();
    EXPECT_FALSE(locate_operating_point(no_rows, 2000, 50));
    MapData wrong_length = map;
    // Leaves three bins for four columns; the lengths must agree for a position to mean a cell.
    wrong_length.col_axis->values.pop_back();
    EXPECT_FALSE(locate_operating_point(wrong_length, 2000, 50));
    MapData zigzag = map;
    zigzag.col_axis->values = {1000, 3000, 2000, 6000};
    EXPECT_FALSE(locate_operating_point(zigzag, 2000, 50));
}

TEST(OperatingPoint, FallingAndRepeatedBins) {
    // On falling bins the fraction still runs from lower to upper index: (60 - 45) / (60 - 30) =
    // 0.5.
    const auto falling = place_on_axis({100, 60, 30}, 45);
    ASSERT_TRUE(falling);
    EXPECT_EQ(falling->lower, 1);
    EXPECT_EQ(falling->upper, 2);
    EXPECT_NEAR(falling->fraction, 0.5, 1e-12);
    // A repeated bin is passed over, never divided by.
    const auto repeated = place_on_axis({10, 20, 20, 40}, 30);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->lower, 2);
    EXPECT_EQ(repeated->upper, 3);
    EXPECT_NEAR(repeated->fraction, 0.5, 1e-12);
    const auto single = place_on_axis({5}, 99);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->upper, 0);
}

TEST(OperatingPoint, AxisQuantityFromNameAndUnits) {
    EXPECT_EQ(axis_quantity(MapAxis{"RPM", "", {}}), AxisQuantity::rpm);
    EXPECT_EQ(axis_quantity(MapAxis{"", "rpm", {}}), AxisQuantity::rpm);
    EXPECT_EQ(axis_quantity(MapAxis{"MAP", "kPa", {}}), AxisQuantity::map_kpa);
    EXPECT_EQ(axis_quantity(MapAxis{"TPS", "%", {}}), AxisQuantity::tps_percent);
    // The percent sign alone does not make an axis a throttle axis.
    EXPECT_EQ(axis_quantity(MapAxis{"Fuel Load", "%", {}}), AxisQuantity::unknown);
}

TEST(OperatingPoint, TheSampleChannelFollowsTheRowAxis) {
    MapData map = table_with_axes();
    // The arguments after the map are engine speed, pressure and throttle. Pressure 90 gives (90 -
    // 60) / 40 = 0.75; with the throttle axis below, 25 of 50 gives 0.5 and the pressure is
    // ignored.
    EXPECT_EQ(operating_point_for_sample(map, 3000, 90, 10)->row_fraction, 0.75);  // kPa
    map.row_axis = MapAxis{"TPS", "%", {0, 50, 100}};
    EXPECT_EQ(operating_point_for_sample(map, 3000, 90, 25)->row_fraction, 0.5);  // throttle
    map.row_axis = MapAxis{"Fuel Load", "%", {0, 50, 100}};
    EXPECT_FALSE(operating_point_for_sample(map, 3000, 90, 25));
    map.row_axis = MapAxis{"MAP", "kPa", {30, 60, 100}};
    // Four bins keep the length valid, so the refusal can only come from what the axis measures.
    map.col_axis = MapAxis{"MAP", "kPa", {1, 2, 3, 4}};  // no engine speed across
    EXPECT_FALSE(operating_point_for_sample(map, 3000, 90, 25));
}

}  // namespace
}  // namespace qz

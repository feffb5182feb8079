#include "widgets/difference_heat_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

// Red where the second tune is higher, blue where lower, stronger with the size of the
// difference against the table's largest; unchanged cells stay the panel's color.
TEST(DifferenceHeatMap, CellColorsFollowTheSignAndSizeOfTheDifference) {
    const Color half_red = difference_color(2, 4);
    const struct {
        double difference;
        double largest;
        Color expected;
    } cases[] = {
        {0, 4, COLORS.panel}, {std::nan(""), 4, COLORS.panel},
        {4, 4, COLORS.red},   {-4, 4, COLORS.blue},
        {-9, 4, COLORS.blue},  // beyond the largest: as strong as it gets
        {3, 0, COLORS.red},    // no largest known: full strength
    };
    for (const auto& c : cases)
        EXPECT_EQ(difference_color(c.difference, c.largest), c.expected)
            << c.difference << " of " << c.largest;
    // In between: nearer red than the unchanged panel, and weaker than the largest.
    EXPECT_NE(half_red, COLORS.red);
    EXPECT_GT(half_red.r, COLORS.panel2.r);
    EXPECT_LT(half_red.r, difference_color(3, 4).r);
    EXPECT_GT(difference_color(0.01, 4).r, COLORS.panel2.r);  // a small change still shows
}

TEST(DifferenceHeatMap, CellsHoldTheSignedDifferenceAtTheTablesDigits) {
    DifferenceHeatMap map;
    map.set_differences(2, 2, {0, 3, -1.5, 0.25}, 1);
    ASSERT_EQ(map.rowCount(), 2);
    ASSERT_EQ(map.columnCount(), 2);
    EXPECT_EQ(map.item(0, 0)->text(), "");
    EXPECT_EQ(map.item(0, 1)->text(), "+3.0");
    EXPECT_EQ(map.item(1, 0)->text(), "-1.5");
    EXPECT_EQ(map.item(1, 1)->text(), "+0.2");  // ties to even on the exact value
    EXPECT_EQ(map.item(0, 1)->background().color(), COLORS.red.qcolor());
    EXPECT_EQ(map.item(0, 0)->background().color(), COLORS.panel.qcolor());
    map.set_differences(2, 2, {1}, 1);  // not rows × cols: nothing shown
    EXPECT_EQ(map.rowCount(), 0);
}

}  // namespace
}  // namespace qz

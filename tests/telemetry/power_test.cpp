/*
 * Checks the horsepower estimate against worked figures, its limits on pressure and mixture, its
 * default engine values and its result of zero for unusable input.
 */
#include "telemetry/power.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz {
namespace {

Sample reading(double rpm, double map, double afr) {
    Sample s;
    s.rpm = rpm;
    s.map = map;
    s.afr = afr;
    s.valid = true;
    return s;
}

// The estimate grows with rpm and map and falls with afr. The second row follows from the first:
// twice the rpm, 1.5 times the map and 14.7 / 12 make 55.48 into 203.90. In the last rows one
// factor at a time is zero or negative, and the result is exactly 0.
TEST(Power, WorkedFigures) {
    struct Case {
        double rpm, map, afr, displacement, ve, expected;
    } const cases[] = {
        {3000, 100, 14.7, 2.0, 0.85, 55.48266469282014},
        {6000, 200, 12.0, 2.0, 0.85, 203.89879274611397},  // map counts as 150
        {3000, 100, 5, 2.0, 0.85, 101.949396373057},       // ratio counts as 8
        {0, 100, 14.7, 2.0, 0.85, 0.0},
        {3000, 0, 14.7, 2.0, 0.85, 0.0},
        {-3000, 100, 14.7, 2.0, 0.85, 0.0},
        {3000, 100, 14.7, 2.0, -0.85, 0.0},
        {3000, 100, 14.7, -2.0, 0.85, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(estimate_horsepower(reading(c.rpm, c.map, c.afr), c.displacement, c.ve),
                         c.expected)
            << c.rpm << " " << c.map << " " << c.afr;
    EXPECT_NEAR(estimate_horsepower(reading(3000, 101.325, 14.7)), 56.21781, 1e-5);
}

TEST(Power, DefaultsAndNeverNegative) {
    EXPECT_EQ(estimate_horsepower(reading(3000, 100, 14.7)),
              estimate_horsepower(reading(3000, 100, 14.7), 2.0, 0.85));
    // About 5.502, just enough to round up to 6.
    EXPECT_EQ(std::lround(estimate_horsepower(reading(850, 35, 14.7))), 6);
    // NaN is not equal to itself, so this passes only if the function really returns zero.
    EXPECT_EQ(estimate_horsepower(reading(3000, 100, 14.7), std::nan(""), 0.85), 0.0);
}

}  // namespace
}  // namespace qz

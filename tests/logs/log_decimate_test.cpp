/*
 * Checks the reduction of a time series to a low and a high per column, first against a plain
 * row-by-row scan of random data, then on small cases worked out by hand. Columns split the span
 * from t0 to t1 evenly, and one without values has NaN as its low.
 */
#include "logs/log_decimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qz {
namespace {

// Every row in the span lands in exactly one column, the one its time falls in; a column's range
// is its rows' range, ignoring cells without a value.
TEST(LogDecimate, MatchesAPlainScanOfEachColumn) {
    std::mt19937 random(7);
    std::vector<double> time;
    std::vector<float> values;
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        t += std::uniform_real_distribution<double>(0.0, 0.02)(random);
        time.push_back(t);
        values.push_back(i % 97 == 0 ? NAN : std::uniform_real_distribution<float>(-5, 5)(random));
    }
    const double t0 = 10.0, t1 = 150.0;
    const std::size_t columns = 333;
    const auto got = min_max_columns(time, values, t0, t1, columns);
    ASSERT_EQ(got.size(), columns);
    // The reversed infinities leave low above high in a column that gets no value, which is how
    // the loop below recognises it.
    std::vector<float> low(columns, INFINITY), high(columns, -INFINITY);
    for (std::size_t i = 0; i < time.size(); ++i) {
        if (time[i] < t0 || time[i] > t1 || std::isnan(values[i])) continue;
        // Time 80 gives 70 / 140 × 333 = 166.5, so column 166. Time t1 gives 333, one past the
        // end, hence the clamp.
        auto c = static_cast<std::size_t>((time[i] - t0) / (t1 - t0) * columns);
        c = std::min(c, columns - 1);
        low[c] = std::min(low[c], values[i]);
        high[c] = std::max(high[c], values[i]);
    }
    for (std::size_t c = 0; c < columns; ++c) {
        if (low[c] > high[c]) {
            EXPECT_TRUE(std::isnan(got[c].low)) << c;
            continue;
        }
        EXPECT_EQ(got[c].low, low[c]) << c;
        EXPECT_EQ(got[c].high, high[c]) << c;
    }
}

TEST(LogDecimate, EdgesAndEmptyColumns) {
    const std::vector<double> time = {0, 1, 2, 3, 4};
    const std::vector<float> values = {5, 1, NAN, 7, 9};
    const auto got = min_max_columns(time, values, 0, 4, 4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].low, 5);
    EXPECT_EQ(got[1].low, 1);
    EXPECT_TRUE(std::isnan(got[2].low)) << "only a cell without a value";
    EXPECT_EQ(got[3].low, 7) << "the row on the span's end belongs to the last column";
    EXPECT_EQ(got[3].high, 9);
    // In turn: a span of no width, no rows at all, and a span after the last row.
    for (const auto& empty :
         {min_max_columns(time, values, 4, 4, 3), min_max_columns({}, {}, 0, 1, 3),
          min_max_columns(time, values, 10, 20, 3)})
        for (const MinMax& m : empty) EXPECT_TRUE(std::isnan(m.low));
    EXPECT_TRUE(min_max_columns(time, values, 0, 4, 0).empty());

    // The end time is included but last is one past the final row, so rows 1 to 3 give 1 and 4.
    const RowRange range = rows_between(time, 0.5, 3.0);
    EXPECT_EQ(range.first, 1u);
    EXPECT_EQ(range.last, 4u);
}

}  // namespace
}  // namespace qz

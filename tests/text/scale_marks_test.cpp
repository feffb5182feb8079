/*
 * Checks how a value range becomes the marks of a scale: round_scale_step picks a round step, and
 * scale_marks returns that step with the labelled multiples of it that lie inside the range. Both
 * must agree on the step, and a label must parse back to exactly its mark's value. Ranges that
 * cannot be divided give a step of 0 and no marks.
 */
#include "text/scale_marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "text/number_format.h"

namespace qz::text {
namespace {

std::vector<std::string> labels_of(const ScaleMarks& scale) {
    std::vector<std::string> labels;
    for (const ScaleMark& mark : scale.marks) labels.push_back(mark.label);
    return labels;
}

// The step is round and the labels are the multiples of it inside the range, at the decimals
// the step needs; never more than MOST_SCALE_MARKS of them, never fewer than two.
TEST(ScaleMarks, RoundStepsFromTheRange) {
    // Marks sit on multiples of the step, not on the range's ends: for -40..130 the step is 25, so
    // the first mark is -25 (-50 lies outside) and the last 125. The labels of one scale share
    // their decimals: a step of 2.5 makes 0 read "0.0".
    const struct {
        double minimum, maximum, step;
        std::vector<std::string> labels;
    } cases[] = {
        {0, 250, 50, {"0", "50", "100", "150", "200", "250"}},
        {-2, 110, 20, {"0", "20", "40", "60", "80", "100"}},
        {0, 8000, 2000, {"0", "2000", "4000", "6000", "8000"}},
        {0, 1, 0.2, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {10, 20, 2, {"10", "12", "14", "16", "18", "20"}},
        {0, 0.5, 0.1, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
        {-40, 130, 25, {"-25", "0", "25", "50", "75", "100", "125"}},
        {0, 15, 2.5, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5", "15.0"}},
        {0.5, 2, 0.25, {"0.50", "0.75", "1.00", "1.25", "1.50", "1.75", "2.00"}},
        {-1, 1, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
        {8, 16, 2, {"8", "10", "12", "14", "16"}},
        {0, 240, 50, {"0", "50", "100", "150", "200"}},
        {-0.3, -0.1, 0.05, {"-0.30", "-0.25", "-0.20", "-0.15", "-0.10"}},
        {0, 1e6, 200000, {"0", "200000", "400000", "600000", "800000", "1000000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum);
        const ScaleMarks scale = scale_marks(c.minimum, c.maximum);
        EXPECT_DOUBLE_EQ(scale.step, c.step);
        EXPECT_DOUBLE_EQ(round_scale_step(c.minimum, c.maximum), c.step);
        EXPECT_EQ(labels_of(scale), c.labels);
        // front() and back() on an empty vector are undefined, so the test has to stop here if
        // there are no marks.
        ASSERT_FALSE(scale.marks.empty());
        EXPECT_GE(scale.marks.front().value, c.minimum);
        EXPECT_LE(scale.marks.back().value, c.maximum);
        // The values are the shown numbers exactly (0.1 × 3 reads 0.3, not 0.30000000000000004).
        for (const ScaleMark& mark : scale.marks)
            EXPECT_EQ(mark.value, parse_decimal(mark.label)) << mark.label;
    }
}

TEST(ScaleMarks, NoMarksForARangeThatIsNoRange) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    // Equal ends, reversed ends, infinities and NaN on either side. NaN needs its own rows because
    // every ordering comparison with it is false, so a plain maximum <= minimum test would let it
    // through.
    const double ranges[][2] = {{5, 5}, {10, 0}, {0, inf}, {-inf, 0}, {nan, 1}, {0, nan}};
    for (const auto& r : ranges) {
        const ScaleMarks scale = scale_marks(r[0], r[1]);
        EXPECT_EQ(scale.step, 0.0) << r[0] << ".." << r[1];
        EXPECT_TRUE(scale.marks.empty()) << r[0] << ".." << r[1];
    }
}

// Fewer marks asked for: a coarser step, still round.
TEST(ScaleMarks, FewerMarksTakeTheNextRoundStep) {
    EXPECT_DOUBLE_EQ(round_scale_step(0, 8000, 3), 5000);
    // The third argument limits marks, not intervals: a step of 25 would put five marks on 0..100
    // (0, 25, 50, 75, 100), one too many for 4, so the step becomes 50. With 11 allowed, a step of
    // 10 fits exactly.
    EXPECT_DOUBLE_EQ(round_scale_step(0, 100, 4), 50);
    EXPECT_DOUBLE_EQ(round_scale_step(0, 100, 11), 10);
}

}  // namespace
}  // namespace qz::text

#pragma once
// The numbered marks of a drawn scale (a dial, a bar): round steps of 1, 2, 2.5 or 5 times a
// power of ten chosen from the range, so a scale reads "0 50 100 150" rather than
// "0 83.33 166.67".

#include <string>
#include <vector>

namespace qz::text {

// The most numbered marks a scale is given.
inline constexpr int MOST_SCALE_MARKS = 7;

struct ScaleMark {
    double value = 0.0;
    std::string label;  // at the step's decimals
};

struct ScaleMarks {
    double step = 0.0;  // 0 for a range that is no range (not finite, or maximum not above minimum)
    int decimals = 0;   // what the step needs: 2.5 → 1, 0.25 → 2
    std::vector<ScaleMark> marks;  // every multiple of the step within minimum..maximum, rising
};

// The smallest round step (1, 2, 2.5 or 5 × 10ⁿ) that puts at most `most` multiples within
// minimum..maximum; 0 when the range is no range.
double round_scale_step(double minimum, double maximum, int most = MOST_SCALE_MARKS);

// The marks of the scale minimum..maximum at its round step.
ScaleMarks scale_marks(double minimum, double maximum, int most = MOST_SCALE_MARKS);

}  // namespace qz::text

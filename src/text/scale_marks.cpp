#include "text/scale_marks.h"

#include <cmath>
#include <cstdlib>

#include "text/number_format.h"

namespace qz::text {

namespace {

// A multiple that lands a rounding error outside the range still counts.
constexpr double SLACK = 1e-9;

bool is_range(double minimum, double maximum) {
    return std::isfinite(minimum) && std::isfinite(maximum) && maximum > minimum &&
           std::isfinite(maximum - minimum);
}

// The multiples of `step` within minimum..maximum: the first index and how many.
std::pair<double, double> multiples(double minimum, double maximum, double step) {
    const double first = std::ceil(minimum / step - SLACK);
    const double last = std::floor(maximum / step + SLACK);
    return {first, last - first + 1.0};
}

// 10^exponent as the nearest double, whatever the C library: the step's decimals are read from
// its value, and the Windows runtime's pow can miss a negative power of ten by its last digit.
double power_of_ten(int exponent) {
    double whole = 1.0;
    for (int i = 0; i < std::abs(exponent) && std::isfinite(whole); ++i) whole *= 10.0;
    return exponent < 0 ? 1.0 / whole : whole;
}

}  // namespace

double round_scale_step(double minimum, double maximum, int most) {
    if (!is_range(minimum, maximum)) return 0.0;
    most = std::max(most, 2);
    // Start a decade below the even split, so the smallest step that fits is found going up.
    const int first_exponent =
        static_cast<int>(std::floor(std::log10((maximum - minimum) / most))) - 1;
    for (int exponent = first_exponent; exponent < first_exponent + 8; ++exponent)
        for (double factor : {1.0, 2.0, 2.5, 5.0}) {
            const double step = factor * power_of_ten(exponent);
            if (multiples(minimum, maximum, step).second <= most) return step;
        }
    return maximum - minimum;  // not reached for a finite range
}

ScaleMarks scale_marks(double minimum, double maximum, int most) {
    ScaleMarks out;
    out.step = round_scale_step(minimum, maximum, most);
    if (out.step <= 0.0) return out;
    out.decimals = std::max(0, decimals_used(out.step, 6));
    const auto [first, count] = multiples(minimum, maximum, out.step);
    for (double k = 0; k < count; ++k) {
        // k × step, not a running sum, and read back at the step's decimals: 0.1 × 3 is 0.3.
        const double value = round_decimal((first + k) * out.step, out.decimals);
        std::string label = fixed(value, out.decimals);
        if (value == 0.0) label = fixed(0.0, out.decimals);  // never "-0"
        out.marks.push_back({value, std::move(label)});
    }
    return out;
}

}  // namespace qz::text

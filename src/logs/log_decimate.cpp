/*
 * Finds rows by binary search in a time column that never decreases, either for a whole span or
 * for each of its pixel columns. min_max_columns moves from left to right and starts each column
 * where the last one ended, so no row is counted twice.
 */
#include "logs/log_decimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

RowRange rows_between(std::span<const double> time, double t0, double t1) {
    const auto first = std::lower_bound(time.begin(), time.end(), t0);
    // Searching from `first` keeps the range from turning negative: with t1 before t0 it is empty.
    const auto last = std::upper_bound(first, time.end(), t1);
    return {static_cast<std::size_t>(first - time.begin()),
            static_cast<std::size_t>(last - time.begin())};
}

std::vector<MinMax> min_max_columns(std::span<const double> time, std::span<const float> values,
                                    double t0, double t1, std::size_t columns) {
    constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();
    std::vector<MinMax> out(columns, MinMax{NAN_F, NAN_F});
    const std::size_t n = std::min(time.size(), values.size());
    // Written as a negation so that a NaN bound also ends here, with all columns NaN.
    if (columns == 0 || n == 0 || !(t1 > t0)) return out;
    time = time.first(n);
    // A span from 0 to 10 in 5 columns gives a step of 2, so column 1 takes times from 2 up to but
    // not including 4.
    const double step = (t1 - t0) / static_cast<double>(columns);
    std::size_t row =
        static_cast<std::size_t>(std::lower_bound(time.begin(), time.end(), t0) - time.begin());
    for (std::size_t c = 0; c < columns && row < n; ++c) {
        const auto from = time.begin() + static_cast<std::ptrdiff_t>(row);
        // The last column keeps the row that lies exactly on the span's end.
        const auto to = c + 1 == columns
                            ? std::upper_bound(from, time.end(), t1)
                            : std::lower_bound(from, time.end(), t0 + step * double(c + 1));
        const std::size_t end = static_cast<std::size_t>(to - time.begin());
        // NaN never wins a comparison, so cells without a value drop out on their own.
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        for (std::size_t i = row; i < end; ++i) {
            const float v = values[i];
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
        // Without a value the infinities remain, the test fails and the column keeps its NaN pair.
        if (low <= high) out[c] = {low, high};
        row = end;
    }
    return out;
}

}  // namespace qz

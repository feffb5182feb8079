#pragma once
// Drawing a long log fast: the rows that fall in each pixel column are reduced to their lowest
// and highest value, so a million rows become two points per column and every peak still shows.

#include <cstddef>
#include <span>
#include <vector>

namespace qz {

// The range of one pixel column; both NaN when no row in it holds a value.
struct MinMax {
    float low;
    float high;
};

// `time` is never decreasing and as long as `values`; the visible span [t0, t1) is split into
// `columns` equal columns. Rows outside the span are not looked at.
std::vector<MinMax> min_max_columns(std::span<const double> time, std::span<const float> values,
                                    double t0, double t1, std::size_t columns);

// The rows [first, last) whose time lies in [t0, t1].
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first; }
};
RowRange rows_between(std::span<const double> time, double t0, double t1);

}  // namespace qz

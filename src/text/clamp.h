#pragma once

#include <algorithm>

namespace qz {

// `low` below it, `high` above it, else `value`: the larger of `low` and the smaller of `high`
// and `value`.
inline double clamp(double value, double low, double high) {
    return std::max(low, std::min(high, value));
}

}  // namespace qz

#pragma once
// The color a reading is drawn in while it stands in no warning or danger band.

#include "widgets/palette.h"

namespace qz {

// A channel's own color, unless it is one of the two kept for warning and danger: a coolant
// drawn in red at any temperature reads as overheating.
constexpr Color normal_value_color(Color own) {
    return own == COLORS.red || own == COLORS.amber ? COLORS.white : own;
}

}  // namespace qz

#pragma once
// Where the engine runs on a table: the four cells around (engine speed, load) and the weights
// with which an ECU blends them, the way fuel and ignition tables are read by bilinear
// interpolation between the bins.
//
// Along each axis the value is placed between the two bins around it; below the first bin or
// above the last it is held at that bin (the ECU clamps, it does not extrapolate).

#include <array>
#include <optional>

#include "maps/map_data.h"

namespace qz {

struct OperatingPoint {
    // The bins below and above the value along each side; equal at an edge or for one bin.
    int row0 = 0;
    int row1 = 0;
    int col0 = 0;
    int col1 = 0;
    // How far the value lies from the lower bin towards the upper one, 0 to 1.
    double row_fraction = 0.0;
    double col_fraction = 0.0;
    // The cell of largest weight: the one the engine is in.
    int row = 0;
    int col = 0;

    // Weights of (row0, col0), (row0, col1), (row1, col0), (row1, col1); they sum to 1. When two
    // of the four cells are the same cell, the weight of the second copy is 0.
    std::array<double, 4> weights() const;

    // The point in fractional cell indices (row0 + row_fraction, col0 + col_fraction), for
    // drawing.
    double row_position() const { return row0 + row_fraction; }
    double col_position() const { return col0 + col_fraction; }

    bool operator==(const OperatingPoint&) const = default;
};

// Placement of `value` along `bins`: the lower bin's index, the upper's, and the fraction. Bins
// may run upwards or downwards; nothing when they are empty, not finite, not running one way, or
// the value is not finite.
struct AxisPlacement {
    int lower = 0;
    int upper = 0;
    double fraction = 0.0;
};
std::optional<AxisPlacement> place_on_axis(const std::vector<double>& bins, double value);

// The point for a column value (engine speed) and a row value (load) on a map with both axes;
// nothing when the map lacks an axis or a value cannot be placed.
std::optional<OperatingPoint> locate_operating_point(const MapData& map, double col_value,
                                                     double row_value);

// What an axis measures, from its name and units, so that the window knows which channel of a
// sample to feed it: engine speed, manifold pressure (kPa) or throttle position (%).
enum class AxisQuantity { unknown, rpm, map_kpa, tps_percent };
AxisQuantity axis_quantity(const MapAxis& axis);

// The point for one sample's engine speed, manifold pressure and throttle position, on a map
// whose columns are in rpm and whose rows are in kPa (fed by the pressure) or are the throttle
// (fed by its %); nothing for a map with other axes or none.
std::optional<OperatingPoint> operating_point_for_sample(const MapData& map, double rpm,
                                                         double map_kpa, double tps_percent);

}  // namespace qz

#pragma once
// A rough engine power figure from the air the engine breathes and the fuel that air burns.

#include "telemetry/sample.h"

namespace qz {

// Horsepower from rpm, manifold pressure (kPa, clamped 0..150) and air-fuel ratio (clamped 8..25),
// for a four-stroke engine of `displacement_l` litres at volumetric efficiency `ve` (a fraction).
// Never negative; a not-a-number result is 0.
double estimate_horsepower(const Sample& sample, double displacement_l = 2.0, double ve = 0.85);

}  // namespace qz

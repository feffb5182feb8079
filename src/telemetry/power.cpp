#include "telemetry/power.h"

#include <algorithm>
#include <cmath>

#include "text/clamp.h"

namespace qz {

double estimate_horsepower(const Sample& sample, double displacement_l, double ve) {
    const double rpm = std::max(0.0, sample.rpm);
    const double map = clamp(sample.map, 0.0, 150.0);
    const double afr = clamp(sample.afr, 8.0, 25.0);
    // Left to right: litres per minute over a four-stroke cycle, to m^3, times air density scaled
    // by manifold pressure, times volumetric efficiency.
    const double air_kg_min = displacement_l * rpm / 2 / 1000 * 1.225 * (map / 101.325) * ve;
    const double air_lb_min = air_kg_min * 2.20462;
    const double estimate = (air_lb_min * 60) / (afr * 0.5);
    if (std::isnan(estimate)) return 0.0;
    return std::max(0.0, estimate);
}

}  // namespace qz

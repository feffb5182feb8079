#pragma once
// What the refresh tick writes on the live tab, as plain functions of the newest sample.

#include <QString>
#include <optional>
#include <string>

#include "telemetry/sample.h"

namespace qz {

// The power estimate for the two entry texts (litres; percent), or nothing when the sample lacks
// rpm, MAP or AFR, either text does not read as a number (blanks around it allowed, a point as the
// decimal separator), the displacement is not above 0, or VE / 100 is not above 0 and at most 2.
std::optional<double> power_estimate_for(const Sample& s, const QString& displacement_text,
                                         const QString& ve_text);

// "{estimate:.0f} CV", or "— CV" without an estimate.
QString power_text(const std::optional<double>& estimate);

}  // namespace qz

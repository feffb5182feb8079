#pragma once
// The standard dialogs a definition names without describing them ("std_injection",
// "std_constants", "std_warmup" …): the program reading the definition supplies them. Ours are
// built from the constants they edit, as far as the definition has them: each field names a
// constant the tune may hold, each panel a curve of the definition whose bins are among them. A
// standard name we do not build is told apart, so the menu can show it greyed with its name.

#include <optional>
#include <string>
#include <string_view>

#include "definitions/tune_definition.h"

namespace qz {

// "std_…": a name the definition leaves to the program.
bool is_standard_name(std::string_view name);

// The live panel stands for "std_realtime".
bool is_standard_realtime(std::string_view name);

// The dialog we build for a standard name, its fields and panels those of `definition` (fields
// name constants; the caller shows those the tune holds). Nothing for a name we do not build.
std::optional<DialogDefinition> standard_dialog(std::string_view name,
                                                const TuneDefinition& definition);

// Required fuel in milliseconds: the injector opening that delivers, at 100 % VE and 100 kPa,
// one cylinder's fuel for one cycle. Displacement in cm³ (the whole engine), injector flow in
// cm³/min of petrol, `afr` the target air-fuel ratio. Nothing when an input is not positive.
std::optional<double> required_fuel_ms(double displacement_cc, int cylinders,
                                       double injector_cc_per_min, double afr);

}  // namespace qz

#pragma once
// The one place where numbers become text and text becomes numbers. Everything here is built on
// std::to_chars / std::from_chars, so the process locale (which QApplication takes from the
// environment) never turns "14.7" into "14,7".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qz::text {

// Shortest text that reads back to the same double. A whole number keeps ".0"; magnitudes below
// 1e-4 or from 1e16 up use the exponent form with at least two exponent digits ("1e-05",
// "1.5e+16"). Not-a-number and the infinities are written "nan", "inf", "-inf".
std::string shortest(double value);

// Fixed point with `decimals` digits after the point, rounding the exact binary value to the
// nearest with ties to even (2.5 -> "2", 0.125 -> "0.12"). "nan", "inf", "-inf" for the rest.
std::string fixed(double value, int decimals);

// As fixed(), with the sign always shown: "+0.00", "-2.50", "+inf"; not-a-number is "nan".
std::string signed_fixed(double value, int decimals);

// `value` at a resolution of `decimals` places: the double that fixed(value, decimals) reads back
// as, so a value rounded here and later written with that many decimals keeps exactly what was
// shown. Values that are not finite come back unchanged; `decimals` is taken between 0 and 17.
double round_decimal(double value, int decimals);

// The decimals a value's shortest form uses after its point ("62.5" -> 1, "35.0" -> 0, "1e-05"
// -> 5), at most `most`; 0 for values that are not finite.
int decimals_used(double value, int most);

// A measured value as the window, the logs and the reports show it: with `decimals` places when
// its source states a resolution (a definition channel's digits, an OBD formula's), else in its
// shortest form (a telemetry line's numbers, as the line gave them). A value that rounds to zero
// shows no sign ("0", never "-0"); not-a-number and the infinities, which no source delivers as a
// reading, show "—". `decimals` is taken between 0 and 17.
std::string at_resolution(double value, std::optional<int> decimals);

// Whole numbers in plain decimal.
std::string integer(std::int64_t value);

// "True" / "False".
std::string boolean(bool value);

// Reads a plain decimal number: optional sign, digits with at most one point (at least one digit),
// optional exponent ("e"/"E", optional sign, digits). Nothing else is accepted: no blanks, no
// "inf"/"nan", no hex, no underscores. Too large gives an infinity, too small gives zero.
std::optional<double> parse_decimal(std::string_view text);

// Converts a text already known to be a well-formed decimal (as above, or JSON's stricter form)
// into the correctly rounded double; overflow gives an infinity of the right sign, underflow a
// zero.
double decimal_to_double(std::string_view well_formed);

}  // namespace qz::text

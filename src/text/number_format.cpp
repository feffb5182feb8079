/*
 * Converts numbers to text and back through std::to_chars and std::from_chars, which ignore the
 * locale. One path writes the fewest digits that read back to the same double; the other rounds to
 * a given number of decimals, and the signed, display and rounding helpers build on it. Reading
 * ends in decimal_to_double, which expects text whose syntax has already been checked and settles
 * out-of-range values itself.
 */
#include "text/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qz::text {

namespace {

std::string non_finite(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string shortest(double value) {
    if (!std::isfinite(value)) return non_finite(value);
    // Zero is settled here so that its sign survives and the layout below always has a non-zero
    // first digit.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";

    // The scientific form gives the shortest round-trip digits and the decimal exponent.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    const bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    const auto e_pos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e_pos))
        if (ch != '.') digits += ch;
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars does not accept a plus sign, which to_chars writes for exponents from zero up.
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    std::string out = negative ? "-" : "";
    // Plain notation covers exponents from -4 to 15: 0.0001 stays "0.0001" and 0.00001 becomes
    // "1e-05"; 1e15 is written out in full and 1e16 becomes "1e+16".
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
        return out;
    }
    // Three layouts follow. 0.05 has the digit 5 and point -1, giving "0." + "0" + "5"; 1500 has
    // the digits 15 and point 4, giving "1500.0"; 12.5 has the digits 125 and point 2, so the
    // point falls inside them.
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) return non_finite(value);
    // to_chars with a precision rounds the exact binary value, ties to even, like printf in "C".
    char buf[512];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return non_finite(value);
    return std::string(buf, end);
}

std::string signed_fixed(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    std::string out = fixed(value, decimals);
    // Zero and positive infinity get a plus too. A small negative value keeps its minus even when
    // it rounds to zero: -0.04 at one decimal is "-0.0".
    if (out.front() != '-') out.insert(out.begin(), '+');
    return out;
}

std::string at_resolution(double value, std::optional<int> decimals) {
    if (!std::isfinite(value)) return "—";
    // Without a resolution the shortest form is returned as it is, so a negative zero keeps its
    // sign on this path.
    if (!decimals) return shortest(value);
    std::string out = fixed(value, std::clamp(*decimals, 0, 17));
    // -0.04 at one decimal is no reading below zero.
    if (out.front() == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
    return out;
}

std::string integer(std::int64_t value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

std::string boolean(bool value) {
    return value ? "True" : "False";
}

std::optional<double> parse_decimal(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto is_digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" are accepted while "."
    // and an empty text are not.
    std::size_t digits = 0;
    while (is_digit(i)) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (is_digit(i)) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (!is_digit(i)) return std::nullopt;
        while (is_digit(i)) ++i;
    }
    // The whole text must be used up; a blank before or after the number makes it invalid.
    if (i != n) return std::nullopt;
    return decimal_to_double(text);
}

double round_decimal(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Rounding goes through text so that the result is the double nearest to the decimal shown.
    // 2.675 is held slightly below that value and so gives 2.67 at two decimals.
    const std::string text = fixed(value, std::clamp(decimals, 0, 17));
    return decimal_to_double(text);
}

int decimals_used(double value, int most) {
    if (!std::isfinite(value) || value == std::trunc(value)) return 0;
    const std::string text = shortest(value);
    const std::size_t e = text.find('e');
    const std::size_t point = text.find('.');
    const std::size_t end = e == std::string::npos ? text.size() : e;
    int decimals = point == std::string::npos ? 0 : static_cast<int>(end - point - 1);
    // With an exponent, the decimals of the mantissa are shifted by it: "1.5e-05" has one, minus
    // -5 makes 6, as in 0.000015. `most` must not be negative, or the clamp has no valid range.
    if (e != std::string::npos) {
        int exponent = 0;
        const char* from = text.data() + e + 1;
        if (*from == '+') ++from;
        std::from_chars(from, text.data() + text.size(), exponent);
        decimals -= exponent;
    }
    return std::clamp(decimals, 0, most);
}

double decimal_to_double(std::string_view text) {
    // from_chars does not take a leading "+".
    bool negative = false;
    // The sign is put back at the end, so "-0" gives a negative zero.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0.0;
    auto [ptr, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // libstdc++ leaves the value untouched here: decide between overflow and underflow from
        // the decimal exponent of the first significant digit.
        long long exponent = 0;
        std::size_t i = 0;
        // Only digits from the first non-zero one count. "123e400" has three, so the magnitude is
        // 400 + 3 - 1 = 402 and the result is an infinity; "0.001e-400" has two leading zeros,
        // giving -400 - 2 - 1 = -403 and zero.
        long long int_digits = 0;
        long long leading_frac_zeros = 0;
        bool seen_nonzero = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (text[i] != '0') seen_nonzero = true;
            if (seen_nonzero) ++int_digits;
        }
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                if (seen_nonzero) continue;
                if (text[i] == '0')
                    ++leading_frac_zeros;
                else
                    seen_nonzero = true;
            }
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            bool exp_negative = false;
            if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
                exp_negative = text[i] == '-';
                ++i;
            }
            for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                // Further digits are ignored once the exponent reaches a thousand million, which
                // keeps a very long exponent from overflowing.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
            }
            if (exp_negative) exponent = -exponent;
        }
        const long long magnitude =
            int_digits > 0 ? exponent + int_digits - 1 : exponent - leading_frac_zeros - 1;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}

}  // namespace qz::text

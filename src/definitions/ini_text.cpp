#include "definitions/ini_text.h"

#include <cmath>

#include "text/number_format.h"

namespace qz {

std::string_view trim_blanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int> small_integer(std::string_view text) {
    const std::optional<double> value = text::parse_decimal(trim_blanks(text));
    if (!value || *value != std::trunc(*value) || *value < 0 || *value > 1e8) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace qz

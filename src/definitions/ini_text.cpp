/*
 * Cuts definition text into smaller pieces; the views returned point into the caller's buffer, so
 * they stay valid only as long as it does.
 */
#include "definitions/ini_text.h"

#include <cmath>

#include "text/number_format.h"

namespace qz {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

}  // namespace

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view without_comment(std::string_view text) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A quote left open hides every later ";", so the rest of the text then stays in.
        if (text[i] == '"') quoted = !quoted;
        if (text[i] == ';' && !quoted) return text.substr(0, i);
    }
    return text;
}

bool split_key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    const std::string_view before = trim_blanks(line.substr(0, equals));
    if (before.empty()) return false;
    key = before;
    value = trim_blanks(line.substr(equals + 1));
    return true;
}

std::optional<int> small_integer(std::string_view text) {
    const std::optional<double> value = text::parse_decimal(trim_blanks(text));
    // The range is tested before the cast, since 1e8 still fits an int: "2.0" gives 2, "2.5" fails
    // the trunc comparison and "-1" the sign test.
    if (!value || *value != std::trunc(*value) || *value < 0 || *value > 1e8) return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace qz

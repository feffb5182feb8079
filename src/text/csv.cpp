/*
 * Writes text as CSV fields, quoting only those with a comma, quote or line break.
 */
#include "text/csv.h"

namespace qz::text {

void append_csv_field(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out.reserve(out.size() + field.size() + 2);
    out += '"';
    for (const char c : field) {
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string csv_field(std::string_view field) {
    std::string out;
    append_csv_field(out, field);
    return out;
}

}  // namespace qz::text

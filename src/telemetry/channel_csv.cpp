#include "telemetry/channel_csv.h"

#include <cmath>

#include "text/number_format.h"

namespace qz {

namespace {

void append_cell(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string channel_csv_header(std::span<const std::string> names) {
    std::string out = "Time";
    for (const std::string& name : names) {
        out += ',';
        append_cell(out, name);
    }
    out += CHANNEL_CSV_LINE_END;
    return out;
}

void append_channel_csv_row(std::string& out, double seconds, std::span<const double> values) {
    // Milliseconds: as fine as any link delivers, and never a double's widening.
    out += text::fixed(seconds, 3);
    for (const double value : values) {
        out += ',';
        if (std::isfinite(value)) out += text::shortest(value);
    }
    out += CHANNEL_CSV_LINE_END;
}

}  // namespace qz

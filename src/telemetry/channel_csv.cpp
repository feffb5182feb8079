#include "telemetry/channel_csv.h"

#include <cmath>

#include "text/csv.h"
#include "text/number_format.h"

namespace qz {

std::string channel_csv_header(std::span<const std::string> names) {
    std::string out = "Time";
    for (const std::string& name : names) {
        out += ',';
        text::append_csv_field(out, name);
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

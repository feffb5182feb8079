#include "reports/pdf_summary.h"

#include "text/number_format.h"

namespace qz {

namespace {

constexpr std::string_view PRODUCT_NAME = "QZ MOTOR GARAGE";

void append_padded(std::string& out, long value, std::size_t width) {
    const std::string digits = text::integer(value);
    if (digits.size() < width && value >= 0) out.append(width - digits.size(), '0');
    out += digits;
}

std::tm local_time(std::time_t when) {
    std::tm parts{};
#ifdef _WIN32
    if (localtime_s(&parts, &when) != 0) gmtime_s(&parts, &when);
#else
    // Only a time far outside any clock's range fails; the UTC reading is the best left then.
    if (::localtime_r(&when, &parts) == nullptr) ::gmtime_r(&when, &parts);
#endif
    return parts;
}

std::string field_line(std::string_view key, const std::string& value) {
    std::string line = "  ";
    line += key;
    line += ": ";
    line += value;
    return line;
}

}  // namespace

std::string local_minute_text(std::time_t when) {
    const std::tm parts = local_time(when);
    std::string out;
    out.reserve(16);
    append_padded(out, 1900L + parts.tm_year, 4);
    out += '-';
    append_padded(out, parts.tm_mon + 1L, 2);
    out += '-';
    append_padded(out, parts.tm_mday, 2);
    out += ' ';
    append_padded(out, parts.tm_hour, 2);
    out += ':';
    append_padded(out, parts.tm_min, 2);
    return out;
}

std::vector<std::string> summary_lines(const Sample& newest, std::size_t count, std::time_t now) {
    using text::integer;
    using text::shortest;
    return {
        std::string(PRODUCT_NAME),
        "Informe de telemetría · " + local_minute_text(now),
        "",
        "Muestras: " + integer(static_cast<std::int64_t>(count)),
        "",
        "Última lectura:",
        field_line("RPM", shortest(newest.rpm)),
        field_line("MAP", shortest(newest.map)),
        field_line("TPS", shortest(newest.tps)),
        field_line("SPEED", integer(newest.speed)),
        field_line("CLT", shortest(newest.clt)),
        field_line("IAT", integer(newest.iat)),
        field_line("AFR", shortest(newest.afr)),
        field_line("ADVANCE", integer(newest.advance)),
        field_line("PULSE", integer(newest.pulse)),
        field_line("BATTERY", shortest(newest.battery)),
        field_line("VALID", text::boolean(newest.valid)),
        "",
        "Exportación generada offline por QZ Motor Garage.",
    };
}

}  // namespace qz

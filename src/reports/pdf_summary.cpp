/*
 * Turns the newest sample, a sample count and a time into ready-made text lines, with no drawing
 * and no file access. The date is built from padded numbers, and the channel lines follow the
 * order of channel_table(), so a channel added there also gets its line here.
 */
#include "reports/pdf_summary.h"

#include "telemetry/channels.h"
#include "text/local_time.h"
#include "text/number_format.h"

namespace qz {

namespace {

constexpr std::string_view PRODUCT_NAME = "QZ MOTOR GARAGE";

std::string field_line(std::string_view key, const std::string& value) {
    std::string line = "  ";
    line += key;
    line += ": ";
    line += value;
    return line;
}

}  // namespace

std::string local_minute_text(std::time_t when) {
    const std::tm parts = text::local_time_parts(when);
    std::string out;
    // Sixteen characters is the exact length of "2026-12-18 14:05".
    out.reserve(16);
    // std::tm counts years from 1900 and months from 0, so December 2026 arrives as 126 and 11 and
    // leaves as "2026-12".
    text::append_padded(out, 1900L + parts.tm_year, 4);
    out += '-';
    text::append_padded(out, parts.tm_mon + 1L, 2);
    out += '-';
    text::append_padded(out, parts.tm_mday, 2);
    out += ' ';
    text::append_padded(out, parts.tm_hour, 2);
    out += ':';
    text::append_padded(out, parts.tm_min, 2);
    return out;
}

std::vector<std::string> summary_lines(const Sample& newest, std::size_t count, std::time_t now) {
    using text::integer;
    std::vector<std::string> lines = {
        std::string(PRODUCT_NAME),
        "Informe de telemetría · " + local_minute_text(now),
        "",
        "Muestras: " + integer(static_cast<std::int64_t>(count)),
        "",
        "Última lectura:",
    };
    // A channel the source did not deliver keeps its line with an empty value.
    for (const ChannelInfo& channel : channel_table()) {
        // This value only decides whether there is a reading to show; the text itself comes from
        // channel_text().
        const auto value = channel_value(newest, channel.id);
        std::string line = field_line(channel.report_name,
                                      value ? channel_text(newest, channel.id) : std::string());
        if (!value) line.pop_back();  // "  SPEED:", no trailing blank
        lines.push_back(std::move(line));
    }
    lines.push_back(field_line("VALID", text::boolean(newest.valid)));
    lines.push_back("");
    lines.push_back("Exportación generada offline por QZ Motor Garage.");
    return lines;
}

}  // namespace qz

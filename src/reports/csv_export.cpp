/*
 * Turns samples into CSV text and writes it to disk. log_csv_text puts a replay's notes first,
 * then the header, then a row per sample whose cells follow the channel table; write_log_csv
 * passes the finished text to the atomic writer.
 */
#include "reports/csv_export.h"

#include <cmath>

#include "platform/atomic_file.h"
#include "reports/session_stats.h"
#include "telemetry/channels.h"
#include "telemetry/sample_channels.h"
#include "text/csv.h"
#include "text/number_format.h"

namespace qz {

std::vector<std::string> replay_source_notes(const SampleSource& source) {
    if (source.kind != SampleSource::Kind::replay) return {};
    std::vector<std::string> notes{"Reproducción de " + source.file};
    // Without a start time there is nothing to format, so this case comes before those that
    // dereference it.
    if (!source.recorded_start)
        notes.push_back("Hora de grabación desconocida");
    else if (source.start_from_file_date)
        notes.push_back("Grabado hacia el " + local_date_time_text(*source.recorded_start) +
                        " (según la fecha del archivo)");
    else
        notes.push_back("Grabado el " + local_date_time_text(*source.recorded_start));
    return notes;
}

std::string log_csv_text(std::span<const Sample> samples, const SampleSource& source) {
    std::string out;
    // 80 bytes a row is only an estimate that saves regrowth; longer rows still fit.
    out.reserve(CSV_HEADER.size() + 2 + samples.size() * 80);
    for (const std::string& note : replay_source_notes(source)) {
        out += "# ";
        // A line break in a file name would end the note early and start a row.
        for (char c : note) out += c == '\r' || c == '\n' ? ' ' : c;
        out += "\r\n";
    }
    out += CSV_HEADER;
    out += "\r\n";
    for (const Sample& s : samples) {
        out += text::csv_field(text::shortest(s.timestamp));
        // The table's order of in_csv channels must match the column names in CSV_HEADER, since
        // nothing here checks one against the other.
        for (const ChannelInfo& channel : channel_table()) {
            if (!channel.in_csv) continue;
            // Written before the value is looked up, so a missing one still holds its column and
            // later cells do not shift left.
            out += ',';
            // A channel the source did not deliver stays an empty cell, never a made-up zero.
            if (const auto value = channel_value(s, channel.id))
                out += text::csv_field(
                    std::isfinite(*value)
                        ? text::at_resolution(*value, standard_decimals(s, channel.id))
                        : text::shortest(*value));
        }
        out += "\r\n";
    }
    return out;
}

void write_log_csv(const std::filesystem::path& path, std::span<const Sample> samples,
                   const SampleSource& source) {
    // The text is complete before the target is touched.
    write_file_atomically(path, log_csv_text(samples, source));
}

}  // namespace qz

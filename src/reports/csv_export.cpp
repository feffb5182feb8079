#include "reports/csv_export.h"

#include "platform/atomic_file.h"
#include "telemetry/channels.h"
#include "text/csv.h"
#include "text/number_format.h"

namespace qz {

std::string log_csv_text(std::span<const Sample> samples) {
    std::string out;
    out.reserve(CSV_HEADER.size() + 2 + samples.size() * 80);
    out += CSV_HEADER;
    out += "\r\n";
    for (const Sample& s : samples) {
        out += text::csv_field(text::shortest(s.timestamp));
        for (const ChannelInfo& channel : channel_table()) {
            if (!channel.in_csv) continue;
            out += ',';
            // A channel the source did not deliver stays an empty cell, never a made-up zero.
            if (const auto value = channel_value(s, channel.id))
                out += text::csv_field(text::shortest(*value));
        }
        out += "\r\n";
    }
    return out;
}

void write_log_csv(const std::filesystem::path& path, std::span<const Sample> samples) {
    write_file_atomically(path, log_csv_text(samples));
}

}  // namespace qz

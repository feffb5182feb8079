/*
 * Parses comma-separated telemetry lines into frames of six numbers and keeps the table from which
 * a profile's adapter is made. find_protocol gives a table entry, and the entry's make function
 * gives a new adapter that the caller owns. Parsing keeps no state, so each line stands alone.
 */
#include "telemetry/protocols.h"

#include <cmath>
#include <string>

#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

std::optional<TelemetryFrame> ProtocolAdapter::parse_line(std::string_view line) const {
    constexpr std::size_t FIELDS = 6;
    std::array<double, FIELDS> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    // Only the first six fields are converted; what follows the sixth comma is never looked at.
    while (count < FIELDS) {
        const std::size_t comma = line.find(',', start);
        const std::string_view field = text::trim_unicode_space(line.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        const auto value = text::parse_decimal(field);
        // One bad field rejects the whole line, so a frame is never partly filled.
        if (!value || !std::isfinite(*value)) return std::nullopt;
        numbers[count++] = *value;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // A line that ends early, such as "850,98,12", stops with a count of 3 and gives nothing.
    if (count < FIELDS) return std::nullopt;
    return TelemetryFrame{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
}

std::vector<std::uint8_t> SpeeduinoAdapter::identify_command() const {
    const std::string_view text = "SPEEDUINO?\r\n";
    return {text.begin(), text.end()};
}

std::optional<TelemetryFrame> MegaSquirtAdapter::parse_line(std::string_view line) const {
    return ProtocolAdapter::parse_line(line);
}

std::optional<TelemetryFrame> Elm327Adapter::parse_line(std::string_view line) const {
    return ProtocolAdapter::parse_line(line);
}

namespace {
template <class Adapter>
std::unique_ptr<ProtocolAdapter> make_adapter() {
    return std::make_unique<Adapter>();
}
}  // namespace

// find_protocol compares these keys exactly. They are not the adapters' name() texts, and
// DEFAULT_PROTOCOL must stay equal to one of them.
const std::array<ProtocolEntry, 3> PROTOCOLS{{
    {"Speeduino", &make_adapter<SpeeduinoAdapter>},
    {"MegaSquirt / Microsquirt", &make_adapter<MegaSquirtAdapter>},
    {"ELM327", &make_adapter<Elm327Adapter>},
}};

const ProtocolEntry* find_protocol(std::string_view key) {
    for (const auto& entry : PROTOCOLS)
        if (entry.key == key) return &entry;
    return nullptr;
}

std::string decode_telemetry_bytes(std::string_view bytes) {
    // Invalid bytes go first, as one at an end would shield the white space behind it from the
    // trim.
    const std::string text = text::utf8_drop_invalid(bytes);
    return std::string(text::trim_unicode_space(text));
}

}  // namespace qz

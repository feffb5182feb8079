/*
 * Turns ELM327 answers into readiness monitors, vehicle texts and per-ECU message lists.
 * answering_ecus gives the names by which messages_of splits an answer, and decode_vehicle_text
 * wants one such group at a time, since it orders and joins pieces without looking at their ECU.
 * decode_monitor_status stands apart and reads bare data bytes, with the mode and parameter bytes
 * already taken off. Nothing is kept between calls.
 */
#include "telemetry/obd/vehicle_status.h"

#include <algorithm>
#include <map>

namespace qz::obd {

std::string_view monitor_text(MonitorState state) {
    switch (state) {
        case MonitorState::Complete:
            return "completo";
        case MonitorState::Incomplete:
            return "incompleto";
        case MonitorState::NotSupported:
            return "no disponible";
    }
    return "no disponible";
}

std::optional<MonitorStatus> decode_monitor_status(std::span<const std::uint8_t> d) {
    if (d.size() < 4) return std::nullopt;
    MonitorStatus s;
    // The first byte holds two things: bit 7 is the lamp and the low seven bits are the count, so
    // 0x83 means lamp on with 3 codes.
    s.mil = (d[0] & 0x80) != 0;
    s.code_count = d[0] & 0x7F;
    s.diesel = (d[1] & 0x08) != 0;
    const auto state = [](bool supported, bool incomplete) {
        if (!supported) return MonitorState::NotSupported;
        return incomplete ? MonitorState::Incomplete : MonitorState::Complete;
    };
    // Continuous monitors: supported in bits 0–2 of B, incomplete in bits 4–6.
    static constexpr std::string_view CONTINUOUS[] = {"Fallos de encendido",
                                                      "Sistema de combustible", "Componentes"};
    for (int bit = 0; bit < 3; ++bit) {
        // With B = 0x17, bits 0 to 2 mark all three as supported, and bit 4 makes the first
        // incomplete while the other two are complete.
        s.monitors.push_back({CONTINUOUS[bit], state(d[1] & (1 << bit), d[1] & (1 << (bit + 4)))});
    }
    // The rest: supported in C, incomplete in D, one bit each.
    static constexpr std::string_view SPARK[] = {"Catalizador",
                                                 "Catalizador calefactado",
                                                 "Sistema EVAP",
                                                 "Aire secundario",
                                                 "Refrigerante del aire acondicionado",
                                                 "Sondas de oxígeno",
                                                 "Calefactor de las sondas de oxígeno",
                                                 "Sistema EGR"};
    // A name's position is its bit number in C and D. The empty names hold the places of bits 2
    // and 4, which the loop skips; taking them out would shift every later name to the wrong bit.
    static constexpr std::string_view DIESEL[] = {"Catalizador de NMHC",
                                                  "Reducción de NOx (SCR)",
                                                  "",
                                                  "Presión de sobrealimentación",
                                                  "",
                                                  "Sensor de gases de escape",
                                                  "Filtro de partículas",
                                                  "EGR / distribución variable"};
    // Both tables need the same length, eight, for one reference to bind to either.
    const auto& names = s.diesel ? DIESEL : SPARK;
    for (int bit = 0; bit < 8; ++bit) {
        if (names[bit].empty()) continue;
        // Unsupported monitors are listed too, so a spark engine always gives 11 entries and a
        // diesel 9.
        s.monitors.push_back({names[bit], state(d[2] & (1 << bit), d[3] & (1 << bit))});
    }
    return s;
}

namespace {

// Padding turns into blanks first, so a single trim removes both from the ends; a NUL between
// characters stays as a space. Text of nothing but padding gives an empty string, which the caller
// drops.
std::string printable(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    for (std::uint8_t b : bytes)
        s.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b)
                    : b == 0 || b == 0xFF  ? ' '
                                           : '?');
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> decode_vehicle_text(std::span<const EcuMessage> messages, std::uint8_t pid,
                                             bool can) {
    std::vector<std::string> out;
    // The length of one text for each parameter. Any other parameter must leave before the slicing
    // loop below, whose step of 0 would never advance.
    const std::size_t item = pid == 0x02 ? 17 : pid == 0x04 ? 16 : pid == 0x0A ? 20 : 0;
    if (item == 0) return out;
    std::vector<std::uint8_t> data;
    if (can) {
        for (const EcuMessage& m : messages) {
            if (m.data.size() < 3 || m.data[0] != 0x49 || m.data[1] != pid) continue;
            // The third byte, the count, is skipped and not compared with the data. Only the first
            // matching message is used.
            data.assign(m.data.begin() + 3, m.data.end());
            break;
        }
    } else {
        // The map sorts the pieces by their index byte, so arrival order does not matter, and a
        // repeated index replaces the earlier piece instead of adding its bytes twice.
        std::map<int, std::vector<std::uint8_t>> pieces;
        for (const EcuMessage& m : messages) {
            if (m.data.size() < 4 || m.data[0] != 0x49 || m.data[1] != pid) continue;
            pieces[m.data[2]].assign(m.data.begin() + 3, m.data.end());
        }
        // Five VIN messages of 4 bytes make 20; the step after this loop then drops the first 3
        // and keeps the last 17.
        for (const auto& [index, piece] : pieces)
            data.insert(data.end(), piece.begin(), piece.end());
        // The older protocols pad the VIN's first message with three NULs.
        if (pid == 0x02 && data.size() > item)
            data.erase(data.begin(), data.end() - static_cast<long>(item));
    }
    for (std::size_t at = 0; at < data.size(); at += item) {
        // The last slice may be short: 40 bytes of calibration IDs give slices of 16, 16 and 8.
        const std::size_t n = std::min(item, data.size() - at);
        std::string text = printable(
            {data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n)});
        if (!text.empty()) out.push_back(std::move(text));
    }
    return out;
}

std::vector<EcuMessage> messages_of(const AdapterAnswer& answer, std::string_view ecu) {
    std::vector<EcuMessage> out;
    for (const EcuMessage& m : answer.messages)
        if (m.ecu == ecu) out.push_back(m);
    return out;
}

std::vector<std::string> answering_ecus(const AdapterAnswer& answer) {
    std::vector<std::string> out;
    for (const EcuMessage& m : answer.messages)
        if (std::find(out.begin(), out.end(), m.ecu) == out.end()) out.push_back(m.ecu);
    return out;
}

}  // namespace qz::obd

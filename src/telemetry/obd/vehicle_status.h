#pragma once
// What the diagnosis reads besides live values: the warning lamp and readiness monitors
// (parameter 01), the freeze frame (mode 02) and the vehicle's identity (mode 09).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/obd/elm327_answer.h"

namespace qz::obd {

enum class MonitorState : std::uint8_t { Complete, Incomplete, NotSupported };
std::string_view monitor_text(MonitorState state);  // "completo", "incompleto", "no disponible"

struct Monitor {
    std::string_view name;  // Spanish: "Fallos de encendido", "Catalizador"
    MonitorState state;
};

struct MonitorStatus {
    bool mil = false;     // the warning lamp is on
    int code_count = 0;   // stored codes the ECU counts
    bool diesel = false;  // compression ignition: the second group of monitors differs
    std::vector<Monitor> monitors;
};

// Parameter 01's four bytes; nothing when fewer came.
std::optional<MonitorStatus> decode_monitor_status(std::span<const std::uint8_t> four_bytes);

// The text of a mode 09 answer of one ECU: VIN (09 02, 17 characters), calibration IDs (09 04,
// 16 characters each) or ECU name (09 0A). Accepts the CAN form (one message: 49 PID count data)
// and the older protocols' form (one message per 4 data bytes: 49 PID index data), in any order.
// Padding (NUL, 0xFF) and blanks at the ends are removed; other unprintable bytes become "?".
std::vector<std::string> decode_vehicle_text(std::span<const EcuMessage> messages_of_one_ecu,
                                             std::uint8_t pid, bool can);

// Messages of one ECU, in arrival order.
std::vector<EcuMessage> messages_of(const AdapterAnswer& answer, std::string_view ecu);
// The ECUs that answered, in order of first answer.
std::vector<std::string> answering_ecus(const AdapterAnswer& answer);

}  // namespace qz::obd

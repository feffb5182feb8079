// Trouble-code, readiness and identity answers of an ECU: each message decoded as every kind on
// both bus families, and every code described.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "telemetry/obd/elm327_answer.h"
#include "telemetry/obd/trouble_codes.h"
#include "telemetry/obd/vehicle_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the answer's mode byte; the rest is the ECU's data.
    qz::obd::EcuMessage m{"7E8", std::vector<std::uint8_t>(data, data + size)};
    using qz::obd::CodeKind;
    for (CodeKind kind : {CodeKind::Stored, CodeKind::Pending, CodeKind::Permanent}) {
        for (bool can : {true, false}) {
            for (const auto& code : qz::obd::decode_codes(m, kind, can)) {
                if (code.code.size() != 5) std::abort();
                if (qz::obd::describe_code(code.code).empty()) std::abort();
            }
        }
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    (void)qz::obd::decode_monitor_status(rest);
    const std::vector<qz::obd::EcuMessage> one{m};
    for (std::uint8_t pid : {0x02, 0x04, 0x0A}) {
        for (bool can : {true, false}) {
            for (const auto& text : qz::obd::decode_vehicle_text(one, pid, can)) {
                for (char c : text)
                    if (c < 0x20 || c > 0x7E) std::abort();
            }
        }
    }
    return 0;
}

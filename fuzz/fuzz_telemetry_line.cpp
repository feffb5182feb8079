// Received bytes, as the reader thread hands them on: decoding, trimming and the line rule.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/protocols.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string line = qz::decode_telemetry_bytes(bytes);
    for (const auto& entry : qz::PROTOCOLS) {
        const auto frame = entry.make()->parse_line(line);
        if (frame) {
            for (double v :
                 {frame->rpm, frame->map_kpa, frame->tps, frame->clt, frame->afr, frame->battery})
                if (!std::isfinite(v)) std::abort();
        }
    }
    return 0;
}

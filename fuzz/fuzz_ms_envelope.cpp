// An ECU's framed answers arrive as any bytes a serial link can deliver: reading one must say
// incomplete, damaged, refused or whole, never read outside the bytes, and a whole frame must be
// exactly what framing its payload gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/ms_envelope.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Several frames back to back, as a stream of answers gives them.
    for (int frames = 0; frames < 64 && !bytes.empty(); ++frames) {
        const qz::FrameReading reading = qz::read_frame(bytes, 4096);
        if (reading.state == qz::FrameState::Incomplete ||
            reading.state == qz::FrameState::BadLength) {
            break;
        }
        check(reading.consumed >= 7 && reading.consumed <= bytes.size());
        check(reading.payload.size() + 6 == reading.consumed);
        if (reading.state == qz::FrameState::Complete) {
            check(qz::frame_payload(reading.payload) == bytes.substr(0, reading.consumed));
            // Every status byte has one meaning: data, an error, or neither.
            const qz::FrameStatus status =
                qz::frame_status(static_cast<std::uint8_t>(reading.payload[0]));
            check(!(qz::carries_realtime_data(status) && qz::is_error(status)));
        }
        bytes.remove_prefix(reading.consumed);
    }
    return 0;
}

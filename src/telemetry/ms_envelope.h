#pragma once
// The framed form of the MegaSquirt-style serial protocol ("msEnvelope_1.0"): a two-byte
// big-endian payload length, the payload, then the CRC32 of the payload, big-endian, whatever the
// ECU's own byte order. An answer's payload starts with a status byte, 0 for success.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The common CRC-32 (reflected polynomial 0xEDB88320, initial and final value all ones).
std::uint32_t crc32(std::string_view bytes);

// `payload` wrapped in its length and CRC. `payload` must be at most 65535 bytes.
std::string frame_payload(std::string_view payload);

enum class FrameState : std::uint8_t {
    Incomplete,  // more bytes are needed
    Complete,    // `payload` is the whole, checked payload
    BadCrc,      // the CRC does not match: the frame is damaged
    BadLength,   // a length of 0 or beyond the allowed maximum: not a frame this link asked for
};

struct FrameReading {
    FrameState state = FrameState::Incomplete;
    std::string_view payload;  // points into the bytes given
    std::size_t consumed = 0;  // bytes the frame took (Complete and BadCrc)
};

// Reads one frame from the start of `bytes`; a length beyond `max_payload` is BadLength.
FrameReading read_frame(std::string_view bytes, std::size_t max_payload);

// The status byte an ECU puts first in a successful answer.
inline constexpr std::uint8_t STATUS_OK = 0x00;

}  // namespace qz

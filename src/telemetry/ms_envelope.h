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
// The status byte of an answer that carries realtime data (MegaSquirt 3 sends it; others send 0).
inline constexpr std::uint8_t STATUS_REALTIME_DATA = 0x01;
inline constexpr std::uint8_t STATUS_PAGE_DATA = 0x02;
// From here up the status byte reports an error and the answer carries no data.
inline constexpr std::uint8_t STATUS_FIRST_ERROR = 0x80;

// What an answer's status byte means.
enum class FrameStatus : std::uint8_t {
    Ok,                   // 0x00
    RealtimeData,         // 0x01
    PageData,             // 0x02
    OtherSuccess,         // 0x03 to 0x7F: a success this link never asks for
    Underrun,             // 0x80: the ECU got less than the request's length
    Overrun,              // 0x81: the ECU got more than the request's length
    CrcFailure,           // 0x82: the ECU found the request's CRC wrong
    UnrecognisedCommand,  // 0x83
    OutOfRange,           // 0x84: offset or length beyond the ECU's page
    Busy,                 // 0x85
    FlashLocked,          // 0x86
    SequenceFailure,      // 0x87, 0x88
    CanFailure,           // 0x89 to 0x8B: queue full, timeout, failure on the CAN bus
    LineFault,            // 0x8C to 0x8E: parity, framing, noise on the serial line
    OtherError,           // 0x8F and above
};

FrameStatus frame_status(std::uint8_t status_byte);
inline bool is_error(FrameStatus status) {
    return status >= FrameStatus::Underrun;
}
// Whether an answer to a realtime request with this status carries the block.
inline bool carries_realtime_data(FrameStatus status) {
    return status == FrameStatus::Ok || status == FrameStatus::RealtimeData;
}

}  // namespace qz

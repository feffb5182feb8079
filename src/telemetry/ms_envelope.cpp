/*
 * Builds and reads length-prefixed, CRC-checked frames and sorts the status byte of an answer into
 * categories. frame_payload and read_frame mirror each other and share crc32, which covers the
 * payload but not the length bytes. read_frame keeps no state between calls, so a caller gathers
 * bytes and calls again from the start of the frame while it reports Incomplete.
 */
#include "telemetry/ms_envelope.h"

#include <array>

namespace qz {

namespace {

// Computed at compile time. Each entry is the result of eight single-bit steps on one byte value,
// which lets crc32 take a whole byte per lookup.
constexpr std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

}  // namespace

// Empty input gives 0, since the initial and final all-ones values cancel out.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes)
        c = CRC_TABLE[(c ^ static_cast<std::uint8_t>(byte)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The six extra bytes are two of length and four of CRC: the payload "A" becomes 00 01 41 and its
// CRC, seven bytes in all.
std::string frame_payload(std::string_view payload) {
    std::string out;
    out.reserve(payload.size() + 6);
    out += static_cast<char>((payload.size() >> 8) & 0xFF);
    out += static_cast<char>(payload.size() & 0xFF);
    out += payload;
    const std::uint32_t crc = crc32(payload);
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((crc >> shift) & 0xFF);
    return out;
}

FrameStatus frame_status(std::uint8_t status_byte) {
    switch (status_byte) {
        case 0x00:
            return FrameStatus::Ok;
        case 0x01:
            return FrameStatus::RealtimeData;
        case 0x02:
            return FrameStatus::PageData;
        case 0x80:
            return FrameStatus::Underrun;
        case 0x81:
            return FrameStatus::Overrun;
        case 0x82:
            return FrameStatus::CrcFailure;
        case 0x83:
            return FrameStatus::UnrecognisedCommand;
        case 0x84:
            return FrameStatus::OutOfRange;
        case 0x85:
            return FrameStatus::Busy;
        case 0x86:
            return FrameStatus::FlashLocked;
        case 0x87:
        case 0x88:
            return FrameStatus::SequenceFailure;
        case 0x89:
        case 0x8A:
        case 0x8B:
            return FrameStatus::CanFailure;
        case 0x8C:
        case 0x8D:
        case 0x8E:
            return FrameStatus::LineFault;
        default:
            // Codes without a case of their own still split at 0x80, so an unknown error is never
            // taken for a success.
            return status_byte < STATUS_FIRST_ERROR ? FrameStatus::OtherSuccess
                                                    : FrameStatus::OtherError;
    }
}

FrameReading read_frame(std::string_view bytes, std::size_t max_payload) {
    FrameReading reading;
    if (bytes.size() < 2) return reading;
    const std::size_t length =
        (static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[0])) << 8) |
        static_cast<std::uint8_t>(bytes[1]);
    // Checked before waiting for the rest; otherwise a damaged length such as 0xFFFF would leave
    // the caller waiting for 65541 bytes. Nothing is counted as consumed here, because the frame's
    // end is unknown.
    if (length == 0 || length > max_payload) {
        reading.state = FrameState::BadLength;
        return reading;
    }
    if (bytes.size() < length + 6) return reading;
    std::uint32_t sent = 0;
    for (std::size_t i = 0; i < 4; ++i)
        sent = (sent << 8) | static_cast<std::uint8_t>(bytes[2 + length + i]);
    // Payload and consumed are filled in before the CRC verdict, so a caller can skip a damaged
    // frame, but must check the state before using the payload.
    reading.payload = bytes.substr(2, length);
    reading.consumed = length + 6;
    reading.state = sent == crc32(reading.payload) ? FrameState::Complete : FrameState::BadCrc;
    return reading;
}

}  // namespace qz

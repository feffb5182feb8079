/*
 * Checks the framing around ECU messages: a two-byte length, the payload and a four-byte CRC.
 * frame_payload builds the frames that read_frame then takes apart, whole, cut, altered or with a
 * refused length. A last table fixes how the status byte is classed, which tells a caller whether
 * realtime data follows or an error came back.
 */
#include "telemetry/ms_envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

TEST(MsEnvelope, UsesTheCommonCrc32) {
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
}

TEST(MsEnvelope, FramesAPayloadWithBigEndianLengthAndCrc) {
    const std::string framed = frame_payload("Q");
    // 0x0001, 'Q', then CRC32("Q") = 0xCE6E8EEF big-endian.
    EXPECT_EQ(framed, std::string("\x00\x01Q\xCE\x6E\x8E\xEF", 7));
}

TEST(MsEnvelope, ReadsAnswersWholeDamagedOrIncomplete) {
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once. The answer is 1 + 14 = 15 bytes, so its frame is 2 + 15 + 4 = 21.
    const std::string answer = std::string("\x00", 1) + "speedy 2026.04";
    const std::string framed = frame_payload(answer);

    const std::string stream = framed + "trailing";
    FrameReading whole = read_frame(stream, 100);
    EXPECT_EQ(whole.state, FrameState::Complete);
    EXPECT_EQ(whole.payload, answer);
    // Consumed stops at 21, leaving \"trailing\" for the next read.
    EXPECT_EQ(whole.consumed, framed.size());

    for (std::size_t cut = 0; cut < framed.size(); ++cut) {
        EXPECT_EQ(read_frame(framed.substr(0, cut), 100).state, FrameState::Incomplete) << cut;
    }

    std::string damaged = framed;
    // Index 5 lies in the payload, past the length bytes, so the frame's end is still known and
    // the whole frame is consumed despite the bad CRC.
    damaged[5] ^= 0x01;
    const FrameReading bad = read_frame(damaged, 100);
    EXPECT_EQ(bad.state, FrameState::BadCrc);
    EXPECT_EQ(bad.consumed, framed.size());

    // The length 15 exceeds the limit of 10; below, a length of zero is refused from its two bytes
    // alone.
    EXPECT_EQ(read_frame(framed, 10).state, FrameState::BadLength);
    EXPECT_EQ(read_frame(std::string("\x00\x00", 2), 10).state, FrameState::BadLength);
}

TEST(MsEnvelope, StatusBytesReadByTheirMeaning) {
    struct Case {
        std::uint8_t byte;
        FrameStatus status;
        bool data;
        bool error;
    };
    // The rows sit on both sides of the border: 0x7F is still a success, 0x80 the first error.
    // PageData is a success too, yet carries no realtime data.
    const Case cases[] = {
        {0x00, FrameStatus::Ok, true, false},
        {0x01, FrameStatus::RealtimeData, true, false},
        {0x02, FrameStatus::PageData, false, false},
        {0x03, FrameStatus::OtherSuccess, false, false},
        {0x7F, FrameStatus::OtherSuccess, false, false},
        {0x80, FrameStatus::Underrun, false, true},
        {0x81, FrameStatus::Overrun, false, true},
        {0x82, FrameStatus::CrcFailure, false, true},
        {0x83, FrameStatus::UnrecognisedCommand, false, true},
        {0x84, FrameStatus::OutOfRange, false, true},
        {0x85, FrameStatus::Busy, false, true},
        {0x86, FrameStatus::FlashLocked, false, true},
        {0x88, FrameStatus::SequenceFailure, false, true},
        {0x8A, FrameStatus::CanFailure, false, true},
        {0x8D, FrameStatus::LineFault, false, true},
        {0x8F, FrameStatus::OtherError, false, true},
        {0xFF, FrameStatus::OtherError, false, true},
    };
    for (const Case& c : cases) {
        const FrameStatus status = frame_status(c.byte);
        EXPECT_EQ(status, c.status) << int(c.byte);
        EXPECT_EQ(carries_realtime_data(status), c.data) << int(c.byte);
        EXPECT_EQ(is_error(status), c.error) << int(c.byte);
    }
}

}  // namespace
}  // namespace qz

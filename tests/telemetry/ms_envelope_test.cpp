#include "telemetry/ms_envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

TEST(MsEnvelope, UsesTheCommonCrc32) {
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32(""), 0u);
}

TEST(MsEnvelope, FramesAPayloadWithBigEndianLengthAndCrc) {
    const std::string framed = frame_payload("Q");
    // 0x0001, 'Q', then CRC32("Q") = 0xCE6E8EEF big-endian.
    EXPECT_EQ(framed, std::string("\x00\x01Q\xCE\x6E\x8E\xEF", 7));
}

TEST(MsEnvelope, ReadsAnswersWholeDamagedOrIncomplete) {
    const std::string answer = std::string("\x00", 1) + "speedy 2026.04";
    const std::string framed = frame_payload(answer);

    const std::string stream = framed + "trailing";
    FrameReading whole = read_frame(stream, 100);
    EXPECT_EQ(whole.state, FrameState::Complete);
    EXPECT_EQ(whole.payload, answer);
    EXPECT_EQ(whole.consumed, framed.size());

    for (std::size_t cut = 0; cut < framed.size(); ++cut) {
        EXPECT_EQ(read_frame(framed.substr(0, cut), 100).state, FrameState::Incomplete) << cut;
    }

    std::string damaged = framed;
    damaged[5] ^= 0x01;
    const FrameReading bad = read_frame(damaged, 100);
    EXPECT_EQ(bad.state, FrameState::BadCrc);
    EXPECT_EQ(bad.consumed, framed.size());

    EXPECT_EQ(read_frame(framed, 10).state, FrameState::BadLength);
    EXPECT_EQ(read_frame(std::string("\x00\x00", 2), 10).state, FrameState::BadLength);
}

}  // namespace
}  // namespace qz

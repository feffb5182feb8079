/*
 * Checks how raw parameter bytes become numbers, shown text and Sample fields. The table-driven
 * suite sends each case through decode_pid and then formats value[i] with the i-th entry of
 * quantities_of, so the decoder and the quantity table must keep the same order. Plain tests below
 * cover rejected input and the agreement between the list of decoded parameters, their lengths and
 * their names. The last ones walk a whole answer with decode_answer, gather the results in one
 * Sample through fill_standard, and expand a support bitmap.
 */
#include "telemetry/obd/obd_pids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace qz::obd {
namespace {

// data holds the parameter's own bytes only, without the service or parameter byte that
// decode_answer has to step over.
struct FormulaCase {
    std::uint8_t pid;
    std::vector<std::uint8_t> data;
    std::string main;    // the main quantity at its shown resolution
    std::string second;  // the second one, "" when the parameter has one, "—" when unused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormulaCase. The cast makes the stream print a number, as a uint8_t would come out as a
// character.
void PrintTo(const FormulaCase& c, std::ostream* os) {
    *os << "PID " << int(c.pid) << " " << c.main;
}

// The instantiation puts its prefix before this name, giving Edges/Formulas, so the plain
// TEST(Formulas, ...) cases below form a separate suite.
class Formulas : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(Formulas, GiveTheValueAtTheParametersResolution) {
    const FormulaCase& c = GetParam();
    const auto v = decode_pid(c.pid, c.data);
    ASSERT_TRUE(v);
    const auto q = quantities_of(c.pid);
    ASSERT_FALSE(q.empty());
    // Comparing text rather than doubles also pins the rounding: 0x1A 0xF9 is 6905, a quarter of
    // that is 1726.25, and the shown text is 1726.
    EXPECT_EQ(value_text(q[0], v->value[0]), c.main);
    // An unused second quantity still counts as a part. Sensor byte 0xFF in the 0x15 case expects
    // parts 2 and a dash as text, not parts 1.
    if (c.second.empty()) {
        EXPECT_EQ(v->parts, 1);
    } else {
        ASSERT_EQ(v->parts, 2);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(value_text(q[1], v->value[1]), c.second);
    }
}

// The rows sit mostly at the ends of each range, where a wrong scale, offset or sign shows. For
// 0x32 and 0x54 the two bytes are a signed number: 0x8000 is -32768, and a quarter of it is
// -8192.00. For 0x24 the first pair is scaled by 2/65536 and the second by 8/65536, so 0x8000
// gives 1.000 and 4.000. For 0x34 the second pair is divided by 256 and lowered by 128, so 0xFFFF
// gives 127.996. For 0x42, 0xFFFF is 65.535 and must show as 65.53.
INSTANTIATE_TEST_SUITE_P(
    Edges, Formulas,
    ::testing::Values(
        FormulaCase{0x04, {0x00}, "0.0", ""}, FormulaCase{0x04, {0xFF}, "100.0", ""},
        FormulaCase{0x05, {0x00}, "-40", ""}, FormulaCase{0x05, {0xFF}, "215", ""},
        FormulaCase{0x06, {0x00}, "-100.0", ""}, FormulaCase{0x07, {0x80}, "0.0", ""},
        FormulaCase{0x09, {0xFF}, "99.2", ""}, FormulaCase{0x0A, {0xFF}, "765", ""},
        FormulaCase{0x0B, {0xFF}, "255", ""}, FormulaCase{0x0C, {0x00, 0x00}, "0", ""},
        FormulaCase{0x0C, {0x1A, 0xF9}, "1726", ""}, FormulaCase{0x0C, {0xFF, 0xFF}, "16384", ""},
        FormulaCase{0x0D, {0xFF}, "255", ""}, FormulaCase{0x0E, {0x00}, "-64.0", ""},
        FormulaCase{0x0E, {0xFF}, "63.5", ""}, FormulaCase{0x0F, {0x00}, "-40", ""},
        FormulaCase{0x10, {0xFF, 0xFF}, "655.35", ""}, FormulaCase{0x11, {0xFF}, "100.0", ""},
        FormulaCase{0x03, {0x02, 0x00}, "2", ""},
        FormulaCase{0x14, {0x00, 0x00}, "0.000", "-100.0"},
        FormulaCase{0x1B, {0xFF, 0xFE}, "1.275", "98.4"},
        FormulaCase{0x15, {0x5A, 0xFF}, "0.450", "—"}, FormulaCase{0x1F, {0xFF, 0xFF}, "65535", ""},
        FormulaCase{0x21, {0x01, 0x00}, "256", ""},
        FormulaCase{0x24, {0x80, 0x00, 0x80, 0x00}, "1.000", "4.000"},
        FormulaCase{0x2B, {0xFF, 0xFF, 0xFF, 0xFF}, "2.000", "8.000"},
        FormulaCase{0x2C, {0xFF}, "100.0", ""}, FormulaCase{0x2D, {0x00}, "-100.0", ""},
        FormulaCase{0x2E, {0x00}, "0.0", ""}, FormulaCase{0x2F, {0x80}, "50.2", ""},
        FormulaCase{0x31, {0xFF, 0xFF}, "65535", ""},
        FormulaCase{0x32, {0x80, 0x00}, "-8192.00", ""},
        FormulaCase{0x32, {0x7F, 0xFF}, "8191.75", ""}, FormulaCase{0x33, {0x65}, "101", ""},
        FormulaCase{0x34, {0x00, 0x00, 0x00, 0x00}, "0.000", "-128.000"},
        FormulaCase{0x3B, {0xFF, 0xFF, 0xFF, 0xFF}, "2.000", "127.996"},
        FormulaCase{0x3C, {0x00, 0x00}, "-40.0", ""}, FormulaCase{0x3F, {0xFF, 0xFF}, "6513.5", ""},
        FormulaCase{0x42, {0x31, 0x9C}, "12.70", ""}, FormulaCase{0x42, {0xFF, 0xFF}, "65.53", ""},
        FormulaCase{0x43, {0xFF, 0xFF}, "25700.0", ""},
        FormulaCase{0x44, {0x80, 0x00}, "1.000", ""}, FormulaCase{0x45, {0xFF}, "100.0", ""},
        FormulaCase{0x46, {0x00}, "-40", ""}, FormulaCase{0x47, {0x33}, "20.0", ""},
        FormulaCase{0x4B, {0xFF}, "100.0", ""}, FormulaCase{0x4C, {0x00}, "0.0", ""},
        FormulaCase{0x51, {0x01}, "1", ""}, FormulaCase{0x54, {0x80, 0x00}, "-32768", ""},
        FormulaCase{0x54, {0x7F, 0xFF}, "32767", ""}, FormulaCase{0x5A, {0xFF}, "100.0", ""},
        FormulaCase{0x5C, {0xFF}, "215", ""}, FormulaCase{0x5E, {0xFF, 0xFF}, "3276.75", ""}));

TEST(Formulas, ShortDataAndUnknownParametersGiveNothing) {
    const std::vector<std::uint8_t> one{0x10};
    EXPECT_FALSE(decode_pid(0x0C, one));
    // Three of the four bytes would be enough for the first quantity, yet the result is empty: a
    // parameter decodes whole or not at all.
    EXPECT_FALSE(decode_pid(0x24, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(decode_pid(0x12, one));  // known length, not decoded
    EXPECT_FALSE(decode_pid(0x9F, one));
}

TEST(Formulas, EveryDecodedParameterHasNamedQuantitiesAndALength) {
    // Declared outside the loop so that a key shared by two parameters fails too, not just a
    // repeat within one. The set holds views, so the key text must outlive q.
    std::set<std::string_view> keys;
    for (std::uint8_t pid : decoded_pids()) {
        EXPECT_GT(pid_data_length(pid), 0) << int(pid);
        const auto q = quantities_of(pid);
        ASSERT_FALSE(q.empty()) << int(pid);
        for (const PidQuantity& x : q) {
            EXPECT_TRUE(keys.insert(x.key).second) << x.key;
            EXPECT_FALSE(x.name.empty());
        }
        // Exactly the stated length must be enough. A decoder that wanted more bytes than
        // pid_data_length gives would fail here.
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(pid_data_length(pid)), 0);
        EXPECT_TRUE(decode_pid(pid, zeros)) << int(pid);
    }
    // The loop above sees just what decoded_pids() returns. These fixed numbers must keep a length
    // even if they drop out of that list, because decode_answer cannot step over a parameter of
    // unknown length.
    for (int pid : {0x01, 0x03, 0x04, 0x11, 0x14, 0x1B, 0x1F, 0x21, 0x24, 0x2B, 0x2C, 0x2F,
                    0x31, 0x33, 0x34, 0x3B, 0x3C, 0x3F, 0x42, 0x4C, 0x51, 0x5A, 0x5C, 0x5E}) {
        EXPECT_GT(pid_data_length(static_cast<std::uint8_t>(pid)), 0) << pid;
    }
}

TEST(Answers, SeveralParametersInOneAnswerAndAFreezeFrame) {
    // One service byte, then parameter and data back to back with no separators, so each length
    // decides where the next parameter starts. 0x0C takes 1A F8, 6904 / 4 = 1726; 0x05 takes 7B,
    // 123 - 40 = 83; 0x11 takes 33, 51 * 100 / 255 = 20.
    const std::vector<std::uint8_t> six{0x41, 0x0C, 0x1A, 0xF8, 0x0D, 0x32, 0x05, 0x7B,
                                        0x0B, 0x23, 0x11, 0x33, 0x42, 0x31, 0x9C};
    const auto v = decode_answer(six);
    ASSERT_EQ(v.size(), 6u);
    Sample s;
    // The calls add to the same Sample, and a channel that no value filled must still report has()
    // as false.
    for (const auto& x : v) fill_standard(s, x);
    EXPECT_EQ(s.rpm, 1726.0);
    EXPECT_EQ(s.speed, 50.0);
    EXPECT_EQ(s.clt, 83.0);
    EXPECT_EQ(s.map, 35.0);
    EXPECT_EQ(s.tps, 20.0);
    EXPECT_EQ(s.battery, 12.7);
    EXPECT_TRUE(s.has(Channel::rpm));
    EXPECT_FALSE(s.has(Channel::afr));
    EXPECT_FALSE(s.has(Channel::pulse));

    // Unknown length stops the walk; what came before stays.
    const auto cut = decode_answer(std::vector<std::uint8_t>{0x41, 0x0D, 0x10, 0x9F, 0x00, 0x0C});
    // 0x9F has no length, so the 0x0C at the end cannot be recognised as a parameter. Only the
    // speed of 0x10, 16, is left.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].value[0], 16.0);

    // The leading 0x42 is the service byte here, not the parameter of that number. The flag makes
    // the walk skip the frame number 0x00 after the parameter, so 0x7B is the data and gives 83.
    const auto frozen = decode_answer(std::vector<std::uint8_t>{0x42, 0x05, 0x00, 0x7B}, true);
    ASSERT_EQ(frozen.size(), 1u);
    EXPECT_EQ(frozen[0].value[0], 83.0);

    Sample w;
    // The sensor reports a ratio of 1.000, which fill_standard stores as an air-fuel ratio of
    // 14.7.
    fill_standard(w, *decode_pid(0x34, std::vector<std::uint8_t>{0x80, 0x00, 0x80, 0x00}));
    EXPECT_TRUE(w.has(Channel::afr));
    EXPECT_DOUBLE_EQ(w.afr, 14.7);
}

TEST(Answers, BitmapsMarkTheSupportedParameters) {
    // The top bit of the first byte stands for base + 1. 0xBE is 1011 1110, giving 0x01 and 0x03
    // to 0x07; the lowest bit of the last byte, set in 0x13, gives 0x20.
    const std::vector<std::uint8_t> bits{0xBE, 0x3E, 0xA8, 0x13};
    const std::vector<std::uint8_t> expected{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D,
                                             0x0E, 0x0F, 0x11, 0x13, 0x15, 0x1C, 0x1F, 0x20};
    EXPECT_EQ(supported_from_bitmap(0x00, bits), expected);
    // The last bit above base 0xE0 would be parameter 0x100, which does not fit in a byte. It must
    // be dropped, not wrapped to 0x00.
    EXPECT_EQ(supported_from_bitmap(0xE0, std::vector<std::uint8_t>{0, 0, 0, 1}),
              std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace qz::obd

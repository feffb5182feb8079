/*
 * Feeds parse_answer the text an ELM327-style adapter prints and checks what comes back: vehicle
 * messages per ECU, a status, plain text for AT commands, and a count of damaged lines. A
 * parameterised table covers OBD requests over CAN and older buses, with and without headers. A
 * second table covers AT commands, whose answers must not be decoded as hex. The last test maps
 * the adapter's protocol number to the bus, the kind of value that parse_answer takes as an
 * argument.
 */
#include "telemetry/obd/elm327_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::obd {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct AnswerCase {
    const char* name;
    // Raw adapter output, with its carriage returns, blank lines and \">\" prompt. The prompt may
    // be absent, as in cr_only_no_prompt, where the unterminated last line still counts.
    std::string printed;
    // Needed to recognise an echo: \"0100\" printed back is itself valid hex and would otherwise
    // look like data.
    std::string request;
    // With Unknown, the header width has to come from the line itself: the cases expect three
    // digits for 7E8 and eight for 18DAF110. Legacy lines have three header bytes and a checksum
    // at the end.
    Bus bus;
    bool headers;
    AdapterStatus status;
    // The sender is the whole header on CAN, such as \"7E8\", the third header byte on older buses
    // (48 6B 10 gives \"10\"), and empty when headers are off. Data excludes length bytes, padding
    // and checksum.
    std::vector<EcuMessage> messages;
    // A multi-frame message that fails counts once, however many of its lines arrived: the
    // out-of-order case prints two lines and expects 1. Cases that leave this out expect none.
    int damaged = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AnswerCase; a failing case is then shown by name, not as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AdapterAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AdapterAnswers, GiveTheVehicleMessagesAndTheAdapterVerdict) {
    const AnswerCase& c = GetParam();
    const AdapterAnswer a = parse_answer(c.printed, c.request, c.bus, c.headers);
    EXPECT_EQ(a.status, c.status);
    // Must be an ASSERT: the loop below indexes both lists, and a longer result would read past
    // the end of the expected one.
    ASSERT_EQ(a.messages.size(), c.messages.size());
    for (std::size_t i = 0; i < a.messages.size(); ++i) {
        EXPECT_EQ(a.messages[i].ecu, c.messages[i].ecu) << i;
        EXPECT_EQ(a.messages[i].data, c.messages[i].data) << i;
    }
    EXPECT_EQ(a.damaged_lines, c.damaged);
}

// Six bytes, the answer to 0100. In 7E8064100BE3EA813, 7E8 is the header, 06 the length and the
// rest these bytes; a padding 00 after them falls outside the length.
const Bytes BITMAP{0x41, 0x00, 0xBE, 0x3E, 0xA8, 0x13};
// Twenty bytes: 49 02 01 and 17 characters. The first CAN frame announces 0x014 = 20 and brings 6,
// then frames 21 and 22 bring 7 each. Without headers the same total stands alone as \"014\",
// followed by lines numbered 0:, 1: and 2:.
const Bytes VIN_CAN{0x49, 0x02, 0x01, '1', 'G', '1', 'J', 'C', '5', '4',
                    '4',  '4',  'R',  '7', '2', '5', '2', '3', '6', '7'};

// Damage and status are separate results. A line marked <DATA ERROR is dropped and counted, yet
// the status stays Ok because the other ECU's message survives; with <RX ERROR nothing survives,
// so it is Empty. Single frame 7E8074100BE announces 7 bytes but holds 3, so it is dropped and
// counted. Blank output is Empty with no damage, unlike NO DATA, which has its own status. In the
// KWP cases, 86 carries the length 6 in its low bits, while 80 leaves it to a fourth header byte.
// Noise bytes do not count as damage.
INSTANTIATE_TEST_SUITE_P(
    Printed, AdapterAnswers,
    ::testing::Values(
        AnswerCase{"can11_headers_two_ecus",
                   "7E8064100BE3EA813\r7E9064100BE3EA813\r\r>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::Ok,
                   {{"7E8", BITMAP}, {"7E9", BITMAP}}},
        AnswerCase{"can11_with_spaces_and_padding",
                   "7E8 06 41 00 BE 3E A8 13 00\r\n\r\n>",
                   "0100",
                   Bus::Unknown,
                   true,
                   AdapterStatus::Ok,
                   {{"7E8", BITMAP}}},
        AnswerCase{"echo_searching_and_lf_lines",
                   "0100\r\nSEARCHING...\r\n7E8064100BE3EA813\r\n\r\n>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::Ok,
                   {{"7E8", BITMAP}}},
        AnswerCase{"no_headers_spaces",
                   "41 00 BE 3E A8 13 \r\r>",
                   "0100",
                   Bus::Can11,
                   false,
                   AdapterStatus::Ok,
                   {{"", BITMAP}}},
        AnswerCase{"can29_headers",
                   "18DAF110064100BE3EA813\r>",
                   "0100",
                   Bus::Unknown,
                   true,
                   AdapterStatus::Ok,
                   {{"18DAF110", BITMAP}}},
        AnswerCase{"iso9141_headers_checksum_dropped",
                   "486B104100BE3EA813C9\r>",
                   "0100",
                   Bus::Legacy,
                   true,
                   AdapterStatus::Ok,
                   {{"10", BITMAP}}},
        AnswerCase{"kwp_headers_bus_init",
                   "BUS INIT: ...OK\r86F1104100BE3EA81300\r>",
                   "0100",
                   Bus::Legacy,
                   true,
                   AdapterStatus::Ok,
                   {{"10", BITMAP}}},
        AnswerCase{"kwp_length_byte_header",
                   "80F110064100BE3EA81300\r>",
                   "0100",
                   Bus::Legacy,
                   true,
                   AdapterStatus::Ok,
                   {{"10", BITMAP}}},
        AnswerCase{"j1850_pwm_headers",
                   "41 6B 10 41 00 BE 3E A8 13 7A\r>",
                   "0100",
                   Bus::Legacy,
                   true,
                   AdapterStatus::Ok,
                   {{"10", BITMAP}}},
        AnswerCase{"bus_init_error",
                   "BUS INIT: ...ERROR\r\r>",
                   "0100",
                   Bus::Legacy,
                   true,
                   AdapterStatus::UnableToConnect,
                   {}},
        AnswerCase{"can11_multi_frame_vin",
                   "7E81014490201314731\r7E8214A433534343452\r7E8223732353233363700\r>",
                   "0902",
                   Bus::Can11,
                   true,
                   AdapterStatus::Ok,
                   {{"7E8", VIN_CAN}}},
        AnswerCase{"no_headers_multi_frame_vin",
                   "014\r0: 49 02 01 31 47 31\r1: 4A 43 35 34 34 34 52\r2: 37 32 35 32 33 36 37\r>",
                   "0902",
                   Bus::Can11,
                   false,
                   AdapterStatus::Ok,
                   {{"", VIN_CAN}}},
        AnswerCase{"multi_frame_out_of_order_dropped",
                   "7E81014490201314731\r7E8224A433534343452\r>",
                   "0902",
                   Bus::Can11,
                   true,
                   AdapterStatus::Empty,
                   {},
                   1},
        AnswerCase{"multi_frame_cut_short",
                   "7E81014490201314731\r>",
                   "0902",
                   Bus::Can11,
                   true,
                   AdapterStatus::Empty,
                   {},
                   1},
        AnswerCase{"cr_only_no_prompt",
                   "7E803410C1A\r7E903410C1A",
                   "010C",
                   Bus::Can11,
                   true,
                   AdapterStatus::Ok,
                   {{"7E8", {0x41, 0x0C, 0x1A}}, {"7E9", {0x41, 0x0C, 0x1A}}},
                   0},
        AnswerCase{"no_data", "NO DATA\r\r>", "0121", Bus::Can11, true, AdapterStatus::NoData, {}},
        AnswerCase{"question_mark", "?\r\r>", "0121", Bus::Can11, true, AdapterStatus::Unknown, {}},
        AnswerCase{
            "can_error", "CAN ERROR\r>", "0100", Bus::Can11, true, AdapterStatus::CanError, {}},
        AnswerCase{"unable_to_connect",
                   "SEARCHING...\rUNABLE TO CONNECT\r>",
                   "0100",
                   Bus::Unknown,
                   true,
                   AdapterStatus::UnableToConnect,
                   {}},
        AnswerCase{"stopped", "STOPPED\r>", "0100", Bus::Unknown, true, AdapterStatus::Stopped, {}},
        AnswerCase{"buffer_full",
                   "BUFFER FULL\r>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::BufferFull,
                   {}},
        AnswerCase{"data_error_line_dropped_rest_kept",
                   "7E803410C1A<DATA ERROR\r7E9064100BE3EA813\r>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::Ok,
                   {{"7E9", BITMAP}},
                   1},
        AnswerCase{"rx_error",
                   "7E803410C<RX ERROR\r>",
                   "010C",
                   Bus::Can11,
                   true,
                   AdapterStatus::Empty,
                   {},
                   1},
        AnswerCase{
            "bus_busy", "BUS BUSY\r>", "0100", Bus::Can11, true, AdapterStatus::BusError, {}},
        AnswerCase{"err_number", "ERR94\r>", "0100", Bus::Can11, true, AdapterStatus::BusError, {}},
        AnswerCase{"blank_and_prompt_only",
                   "\r\n\r\n>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::Empty,
                   {}},
        AnswerCase{"noise_bytes_and_nul",
                   std::string("\0\x80\xff\r41 0D 32\r>", 13),
                   "010D",
                   Bus::Can11,
                   false,
                   AdapterStatus::Ok,
                   {{"", {0x41, 0x0D, 0x32}}}},
        AnswerCase{"single_frame_longer_than_line",
                   "7E8074100BE\r>",
                   "0100",
                   Bus::Can11,
                   true,
                   AdapterStatus::Empty,
                   {},
                   1}));

struct AtCase {
    const char* name;
    std::string printed;
    std::string request;
    AdapterStatus status;
    std::vector<std::string> text;
};

// The request decides the reading: \"A6\" is a valid hex byte, but after ATDPN it must come back
// as text. The echo \"ATZ\" and blank lines are left out of that text, and \"?\" gives the status
// Unknown with no text. Headers are passed as on, to show that this does not turn an answer into a
// message.
TEST(AdapterAnswers, AtCommandsGiveTheirTextEvenWhenItLooksLikeHex) {
    const AtCase cases[] = {
        {"reset_with_echo", "ATZ\r\r\rELM327 v1.5\r\r>", "ATZ", AdapterStatus::Ok, {"ELM327 v1.5"}},
        {"echo_off", "ATE0\rOK\r\r>", "ATE0", AdapterStatus::Ok, {"OK"}},
        {"protocol_number", "A6\r\r>", "ATDPN", AdapterStatus::Ok, {"A6"}},
        {"voltage", "12.4V\r>", "ATRV", AdapterStatus::Ok, {"12.4V"}},
        {"clone_lacks_command", "?\r\r>", "ATAT2", AdapterStatus::Unknown, {}},
    };
    // All rows run in one test, so each check prints the row's name to tell which one failed.
    for (const AtCase& c : cases) {
        const AdapterAnswer a = parse_answer(c.printed, c.request, Bus::Unknown, true);
        EXPECT_EQ(a.status, c.status) << c.name;
        EXPECT_EQ(a.text, c.text) << c.name;
        EXPECT_TRUE(a.messages.empty()) << c.name;
    }
}

TEST(AdapterProtocols, NumbersGiveTheBusAndASpanishName) {
    // The \"A\" marks a protocol found automatically and does not change the result: \"A6\" is
    // read as 6. Both forms must work, as \"A3\" and \"1\" show for the older buses.
    EXPECT_EQ(bus_of_protocol_number("A6"), Bus::Can11);
    EXPECT_EQ(bus_of_protocol_number("7"), Bus::Can29);
    EXPECT_EQ(bus_of_protocol_number("A3"), Bus::Legacy);
    EXPECT_EQ(bus_of_protocol_number("1"), Bus::Legacy);
    // Text without a protocol number gives Unknown instead of throwing.
    EXPECT_EQ(bus_of_protocol_number("?"), Bus::Unknown);
    EXPECT_EQ(protocol_name("A6"), "ISO 15765-4 CAN (11 bits, 500 kbaud)");
    EXPECT_EQ(protocol_name("3"), "ISO 9141-2 (inicio a 5 baudios)");
}

}  // namespace
}  // namespace qz::obd

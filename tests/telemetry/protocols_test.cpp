/*
 * Checks the telemetry line rule, the protocol registry and the clean-up of received bytes. Each
 * sample line goes through a fresh profile of every registry entry, so all of them must accept,
 * reject and read it alike. The registry test fixes order, names and identify commands, and the
 * last test covers decode_telemetry_bytes, whose output has the form that parse_line reads.
 */
#include "telemetry/protocols.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

// name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. An empty frame means the line must be rejected.
struct LineCase {
    const char* name;
    std::string line;
    std::optional<TelemetryFrame> frame;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The values are in the order of the fields on the line.
const TelemetryFrame STANDARD{1000, 50, 10, 80, 14.7, 12.6};

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, GivesTheExpectedFrame) {
    const LineCase& c = GetParam();
    for (const auto& entry : PROTOCOLS) {
        const auto got = entry.make()->parse_line(c.line);
        // ASSERT leaves the test on a mismatch, so below this point got and c.frame are either
        // both set or both empty and neither is dereferenced when empty.
        ASSERT_EQ(got.has_value(), c.frame.has_value()) << entry.key;
        if (!got) continue;
        // Exact comparison works because the parsed text and the literal round to the same double.
        EXPECT_EQ(got->rpm, c.frame->rpm);
        EXPECT_EQ(got->map_kpa, c.frame->map_kpa);
        EXPECT_EQ(got->tps, c.frame->tps);
        EXPECT_EQ(got->clt, c.frame->clt);
        EXPECT_EQ(got->afr, c.frame->afr);
        EXPECT_EQ(got->battery, c.frame->battery);
    }
}

// The first six fields decide; later ones are not even checked, so 1e999 passes as the seventh but
// is rejected as the first. A number too small for a double, 1e-400, counts as 0. Decimal commas
// cannot be told from separators: 14,7,12,6 makes eight fields, and the frame takes 14 and 7 as
// its last two values. The last case has a UTF-8 no-break space, and its literal is split because
// the hex escape would otherwise swallow the digits of 50.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineRule,
    ::testing::Values(LineCase{"plain", "1000,50,10,80,14.7,12.6", STANDARD},
                      LineCase{"blanks_around_fields", "1000 , 50,10 ,80, 14.7 ,12.6", STANDARD},
                      LineCase{"extra_fields_ignored", "1000,50,10,80,14.7,12.6,7,abc", STANDARD},
                      LineCase{"extra_infinite_field_ignored", "1000,50,10,80,14.7,12.6,1e999",
                               STANDARD},
                      LineCase{"five_fields", "1000,50,10,80,14.7", std::nullopt},
                      LineCase{"empty_sixth_field", "1000,50,10,80,14.7,", std::nullopt},
                      LineCase{"semicolons", "1000;50;10;80;14.7;12.6", std::nullopt},
                      LineCase{"nan_word", "nan,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"inf_word", "inf,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"overflow", "1e999,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"underflow_is_zero", "1e-400,50,10,80,14.7,12.6",
                               TelemetryFrame{0, 50, 10, 80, 14.7, 12.6}},
                      LineCase{"exponents", "1e3,5e1,10,80,14.7,12.6", STANDARD},
                      LineCase{"decimal_commas_by_position", "1000,50,10,80,14,7,12,6",
                               TelemetryFrame{1000, 50, 10, 80, 14, 7}},
                      LineCase{"empty", "", std::nullopt},
                      LineCase{"hex", "0x3E8,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"underscores", "1_000,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"two_commas", "1000,,50,10,80,14.7,12.6", std::nullopt},
                      LineCase{"signs", "+1000,-50,.5,80.,14.7,12.6",
                               TelemetryFrame{1000, -50, 0.5, 80, 14.7, 12.6}},
                      LineCase{"text_field", "connected", std::nullopt},
                      LineCase{"unicode_blank_around_field",
                               "1000,\xC2\xA0"
                               "50,10,80,14.7,12.6",
                               STANDARD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Protocols, RegistryOrderNamesAndNoWriting) {
    // Must be an ASSERT, as the lines below index the registry.
    ASSERT_EQ(PROTOCOLS.size(), 3u);
    EXPECT_EQ(PROTOCOLS[0].key, "Speeduino");
    EXPECT_EQ(PROTOCOLS[1].key, "MegaSquirt / Microsquirt");
    EXPECT_EQ(PROTOCOLS[2].key, "ELM327");
    EXPECT_EQ(find_protocol("Generic serial"), nullptr);
    // Compares addresses: the lookup returns a pointer into the registry itself, not to a copy.
    EXPECT_EQ(find_protocol(DEFAULT_PROTOCOL), &PROTOCOLS[1]);

    struct Expected {
        std::string_view name;
        std::vector<std::uint8_t> identify;
    } const expected[] = {
        {"Speeduino (serial read-only)",
         {'S', 'P', 'E', 'E', 'D', 'U', 'I', 'N', 'O', '?', 0x0D, 0x0A}},
        {"MegaSquirt / Microsquirt (serial read-only)", {0x00, 0x00}},
        {"ELM327 USB/Bluetooth (AT read-only)", {'A', 'T', 'I', 0x0D}},
    };
    // expected is matched by position, so a new or moved registry entry needs its row in the same
    // place.
    for (std::size_t i = 0; i < PROTOCOLS.size(); ++i) {
        const auto profile = PROTOCOLS[i].make();
        EXPECT_EQ(profile->name(), expected[i].name);
        EXPECT_EQ(profile->identify_command(), expected[i].identify);
        EXPECT_EQ(profile->baudrate(), 115200);
        EXPECT_FALSE(profile->write_capability());
    }
    // The base class can be used on its own, but it is not in the registry, which is why
    // find_protocol gave null for its name above.
    const ProtocolAdapter generic;
    EXPECT_EQ(generic.name(), "Generic serial");
    EXPECT_EQ(generic.identify_command(), std::vector<std::uint8_t>{0x00});
}

TEST(Protocols, ReceivedBytesAreDecodedAndTrimmed) {
    EXPECT_EQ(decode_telemetry_bytes("1000,50,10,80,14.7,12.6\r\n"), "1000,50,10,80,14.7,12.6");
    // 0xFF cannot occur in UTF-8 and is removed, not replaced, so the digits on both sides join
    // into 1000. The literal is split so that the escape does not take in the zeros.
    EXPECT_EQ(decode_telemetry_bytes("10\xFF"
                                     "00,50"),
              "1000,50");
    // Nothing is left after dropping the bad byte and trimming, and parse_line rejects an empty
    // line.
    EXPECT_EQ(decode_telemetry_bytes("\xFE \t\n"), "");
}

}  // namespace
}  // namespace qz

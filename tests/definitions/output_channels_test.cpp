/*
 * Checks the path from definition text to live values: a definition is loaded from a file or
 * parsed from a string, optionally with settings and tune constants, and its decode then turns a
 * block of raw bytes into one double per channel. The values vector runs parallel to channels(),
 * so index_of links a name to its value, and NaN marks a channel that has no value. The tests also
 * cover the reverse step of encoding a raw value, the building of command bytes, and the line
 * between definitions that are refused with a DataError and those accepted with warnings.
 */
#include "definitions/output_channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/errors.h"

namespace qz {
namespace {

// The folder is joined to QZ_TEST_DATA_DIR by literal concatenation, so that macro has to expand
// to a string literal.
const std::string DATA = QZ_TEST_DATA_DIR "/definitions/";

std::vector<std::string> names_of(const OutputChannelDefinition& d) {
    std::vector<std::string> names;
    for (const OutputChannel& c : d.channels()) names.push_back(c.name);
    return names;
}

struct Expected {
    const char* name;
    double value;  // NaN: unavailable
};

// Checks just the channels listed in expected, so a test may name a few of many. NaN compares
// unequal even to itself, hence the separate isnan branch; other values may differ by 1e-9. A
// failed ASSERT leaves this helper only, and the calling test carries on.
void expect_values(const OutputChannelDefinition& d, const std::vector<double>& values,
                   const std::vector<Expected>& expected) {
    // Guards the indexing below, where a channel's index is used as its position in values.
    ASSERT_EQ(values.size(), d.channels().size());
    for (const Expected& e : expected) {
        const auto i = d.index_of(e.name);
        ASSERT_TRUE(i) << e.name;
        if (std::isnan(e.value)) {
            EXPECT_TRUE(std::isnan(values[*i])) << e.name << " = " << values[*i];
        } else {
            EXPECT_NEAR(values[*i], e.value, 1e-9) << e.name;
        }
    }
}

const double NA = std::nan("");

TEST(OutputChannels, ReadsALittleEndianFramedDefinition) {
    const OutputChannelDefinition d = load_output_channels(DATA + "speedy_little.ini");
    EXPECT_EQ(d.signature(), "speedy 2026.04");
    EXPECT_EQ(d.query_command(), "Q");
    // The length is given because the command contains zero bytes, at which a plain literal would
    // end. Its last two bytes, 18 00, are the block size of 24 with the low byte first.
    EXPECT_EQ(d.realtime_command(), std::string("r\x00\x30\x00\x00\x18\x00", 7));
    EXPECT_EQ(d.block_size(), 24u);
    EXPECT_EQ(d.endianness(), Endianness::Little);
    EXPECT_EQ(d.framing(), Framing::Envelope);  // comms_fast is its group's first option
    EXPECT_EQ(d.block_read_timeout(), std::chrono::milliseconds(500));
    // Comparing the whole list fixes the order of the channels as well as their names, and it
    // includes the ones that cannot be read.
    EXPECT_EQ(names_of(d), (std::vector<std::string>{
                               "secl",           "status1",    "running",    "mode",    "map",
                               "coolantRaw",     "iatRaw",     "rpm",        "advance", "tps",
                               "batteryVoltage", "afr",        "pulseWidth", "rpmDOT",  "vss",
                               "load",           "offsetTemp", "beyond",     "coolant", "iat",
                               "revolutionTime", "cycleTime",  "strokes",    "lambda",  "loadRes",
                               "syncStatus",     "loopA",      "loopB",      "time",    "twice"}));
    EXPECT_EQ(d.channels()[*d.index_of("coolant")].units, "°C");
    EXPECT_EQ(d.channels()[*d.index_of("load")].units, "");
    EXPECT_FALSE(d.channels()[*d.index_of("lambda")].readable);  // needs the tune's stoich
    EXPECT_FALSE(d.channels()[*d.index_of("loopA")].readable);
    EXPECT_TRUE(d.channels()[*d.index_of("cycleTime")].readable);

    // Multi-byte values have their low byte first: B8 0B is 0x0BB8 = 3000 for rpm, and D4 FE is
    // 0xFED4, which as a signed 16-bit number is -300 for rpmDOT. The single byte FB is -5 for
    // advance, and 138 becomes 13.8 V.
    const std::vector<std::uint8_t> block = {7,    0x05, 0x5F, 0x00, 130,  65,   0xB8, 0x0B,
                                             0xFB, 51,   138,  147,  0xC4, 0x09, 0xD4, 0xFE,
                                             0x58, 0x00, 0xC8, 0x00, 100,  0,    0,    0};
    std::vector<double> values;
    // The second argument is the time in this call, which the time channel hands back as 12.5.
    d.decode(block, 12.5, values);
    expect_values(d, values,
                  {{"secl", 7},
                   {"status1", 5},
                   {"running", 1},
                   {"mode", 2},
                   {"map", 95},
                   {"rpm", 3000},
                   {"advance", -5},
                   {"tps", 25.5},
                   {"batteryVoltage", 13.8},
                   {"afr", 14.7},
                   {"pulseWidth", 2.5},
                   {"rpmDOT", -300},
                   {"vss", 88},
                   {"load", 200},
                   {"offsetTemp", 60},
                   {"beyond", NA},
                   {"coolant", 90},
                   {"iat", 25},
                   {"revolutionTime", 20},
                   {"cycleTime", 40},
                   {"strokes", 2},
                   {"lambda", NA},
                   {"loadRes", 1},
                   {"syncStatus", 5},
                   {"loopA", NA},
                   {"loopB", NA},
                   {"time", 12.5},
                   {"twice", 14}});

    // A short block leaves what lies beyond it unavailable; nothing is read past its end.
    d.decode(std::span(block).first(8), 0.0, values);
    // Eight bytes end just after rpm, so advance, the next byte, has no value, while
    // revolutionTime still follows from rpm as 60000 / 3000 = 20. The vector is reused from the
    // full decode, so the old -5 of advance must be overwritten with NaN.
    expect_values(d, values, {{"rpm", 3000}, {"advance", NA}, {"revolutionTime", 20}});
}

TEST(OutputChannels, ExpressionChannelsFollowTheTemperatureSetting) {
    DefinitionSettings fahrenheit;
    // The default set contains CELSIUS, so emptying it is enough to reach the Fahrenheit branch.
    fahrenheit.set.clear();
    const OutputChannelDefinition d = load_output_channels(DATA + "speedy_little.ini", fahrenheit);
    EXPECT_EQ(d.channels()[*d.index_of("coolant")].units, "°F");
    std::vector<std::uint8_t> block(24, 0);
    block[4] = 140;  // 100 °C
    std::vector<double> values;
    d.decode(block, 0.0, values);
    // 100 °C × 1.8 + 32 = 212, so the setting changes the computed value and not just the units
    // text.
    expect_values(d, values, {{"coolant", 212}});
}

TEST(OutputChannels, ReadsABigEndianLegacyLatin1Definition) {
    const OutputChannelDefinition d = load_output_channels(DATA + "squirt_big.ini");
    EXPECT_EQ(d.signature(), "MSQ2 comms 3.4.2");
    EXPECT_EQ(d.realtime_command(), "A");  // CAN commands off
    EXPECT_EQ(d.framing(), Framing::Legacy);
    EXPECT_EQ(d.endianness(), Endianness::Big);
    EXPECT_EQ(d.block_read_timeout(), DEFAULT_BLOCK_READ_TIMEOUT);
    EXPECT_EQ(d.channels()[*d.index_of("mat")].units, "°C");
    ASSERT_TRUE(d.index_of("afr1"));
    // The LAMBDA condition picks one of the two channels, so with the default settings lambda1
    // does not exist at all, which differs from being unavailable.
    EXPECT_FALSE(d.index_of("lambda1"));

    // The high byte comes first: 01 2C is 300 seconds, 09 C4 is 2500 rpm, 00 9B is 155 and gives
    // an advance of 15.5. The four bytes 3F C0 00 00 are the single-precision float 1.5.
    const std::vector<std::uint8_t> block = {0x01, 0x2C, 0x0B, 0xB8, 0x09, 0xC4, 0x00,
                                             0x9B, 0x03, 0xF5, 0x03, 0x02, 0x00, 0x93,
                                             0x3F, 0xC0, 0x00, 0x00, 0,    0};
    std::vector<double> values;
    d.decode(block, 0.0, values);
    expect_values(d, values,
                  {{"seconds", 300},
                   {"pulseWidth1", 3000 * 0.000666},
                   {"rpm", 2500},
                   {"advance", 15.5},
                   {"map", 101.3},
                   {"mat", (770 - 320) * 0.05555},
                   {"afr1", 14.7},
                   {"ratio", 1.5}});

    DefinitionSettings lambda;
    // Inserting keeps the defaults, CELSIUS among them, where an assignment would drop them.
    lambda.set.insert("LAMBDA");
    const OutputChannelDefinition l = load_output_channels(DATA + "squirt_big.ini", lambda);
    ASSERT_TRUE(l.index_of("lambda1"));
    EXPECT_EQ(l.channels()[*l.index_of("lambda1")].units, "Lambda");
}

TEST(OutputChannels, RefusesDefinitionsItCannotUse) {
    // Supplies a valid signature so that each case that starts with it fails for its own reason;
    // the one case about the signature leaves it out.
    const std::string head = "[MegaTune]\nsignature = \"x\"\n";
    // The two command cases declare no channels either, yet the command is what must be reported,
    // so the order of the checks matters to the message. The size 4294967296 is 2^32, which would
    // wrap to 0 in a 32-bit integer; the message has to show it in full.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {head, "La definición no tiene sección [OutputChannels]: no describe datos en vivo"},
        {head + "[OutputChannels]\nrpm = scalar, U16, 0, \"rpm\", 1, 0\n",
         "La definición no declara ochBlockSize en [OutputChannels]"},
        {head + "[OutputChannels]\nochBlockSize = 4294967296\nrpm = scalar, U16, 0, \"\", 1, 0\n",
         "La definición pide un bloque de datos de 4294967296 bytes; el máximo es 65534"},
        {head + "[OutputChannels]\nochBlockSize = 12.5\n",
         "ochBlockSize no es un número de bytes válido: «12.5»"},
        {head + "[OutputChannels]\nochBlockSize = 4\n",
         "La sección [OutputChannels] no declara ningún canal"},
        {"[OutputChannels]\nochBlockSize = 4\nrpm = scalar, U16, 0, \"\", 1, 0\n",
         "La definición no declara la firma del firmware (signature en [MegaTune])"},
        {head + "[OutputChannels]\nochBlockSize = 4\nochGetCommand = \"p%2i%2o%2c\"\n",
         "El comando «p%2i%2o%2c» usa «%2i», que este programa no sabe llenar"},
        {head + "[OutputChannels]\nochBlockSize = 4\nochGetCommand = \"r\\$canBus\"\n",
         "El comando «r\\$canBus» usa la variable «canBus», que este programa no conoce"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parse_output_channels(text);
            // Reached only when parsing succeeds; without it a definition that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no error for: " << text;
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

TEST(OutputChannels, DecimalScalesGiveTheNumberTheFileMeans) {
    const auto d = parse_output_channels(
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 4\n"
        "afr = scalar, U08, 0, \"\", 0.1, 0\npw = scalar, U16, 1, \"\", 0.001, 0\n"
        "neg = scalar, S08, 3, \"\", -0.1, 0\n");
    std::vector<double> values;
    // The text names no byte order and is read low byte first: 83 0E is 0x0E83 = 3715, times 0.001
    // gives 3.715. The last byte, FF, is -1 as a signed byte, and -1 × -0.1 gives 0.1.
    d.decode(std::vector<std::uint8_t>{131, 0x83, 0x0E, 0xFF}, 0.0, values);
    // Compared exactly on purpose: a tolerance would hide the stray last digits that this test is
    // about.
    EXPECT_EQ(values[0], 13.1);  // not 13.100000000000001
    EXPECT_EQ(values[1], 3.715);
    EXPECT_EQ(values[2], 0.1);
}

// Every channel comes out at its resolution: its scale's decimals, none for bits, and for a
// computed channel two more than its finest input (at most four), never a double's widening.
TEST(OutputChannels, ValuesComeAtTheChannelsResolution) {
    // The channels reach each side of the rule. The scale of volts has eight decimals and is held
    // to four; lambda gets three, two more than afr; per has no input channel and gets four. For
    // clt, a translate and a scale of one decimal each can give a product with two.
    const auto d = parse_output_channels(
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 6\n"
        "clt = scalar, U08, 0, \"\", 1.8, 32.5\n"
        "volts = scalar, U16, 1, \"\", 0.00390625, 0\n"
        "flag = bits, U08, 3, [0:1]\n"
        "afr = scalar, U08, 4, \"\", 0.1, 0\n"
        "lambda = { afr / 14.7 }\n"
        "per = { 1 / 3 }\n"
        "hot = scalar, U08, 5, \"\", 0.3, 0\n");
    const struct {
        const char* name;
        int decimals;
        double value;
    } cases[] = {
        {"clt", 2, 89.1},      // (17 + 32.5) × 1.8 unrounded: 89.10000000000001
        {"volts", 4, 2.0273},  // 519 × 0.00390625 = 2.02734375
        {"flag", 0, 3},       {"afr", 1, 13.5},
        {"lambda", 3, 0.918},                   // 0.9183673469387754 unrounded
        {"per", 4, 0.3333},   {"hot", 1, 2.1},  // 7 × 0.3 = 2.1000000000000001
    };
    std::vector<double> values;
    // The bytes 07 02 form 0x0207 = 519 for volts, the two low bits of 03 give flag its 3, and 135
    // gives an afr of 13.5, from which lambda is computed.
    d.decode(std::vector<std::uint8_t>{17, 0x07, 0x02, 0x03, 135, 7}, 0.0, values);
    for (const auto& c : cases) {
        const std::size_t i = *d.index_of(c.name);
        EXPECT_EQ(d.decimals(i), c.decimals) << c.name;
        // An exact comparison, since the value must be the very double nearest to the rounded
        // decimal.
        EXPECT_EQ(values[i], c.value) << c.name;
    }
}

// Channels that read tune constants (the stoichiometric ratio, the number of cylinders, a scale
// from the required fuel) are unavailable without a tune and computed from its constants with
// one; a constant the tune lacks keeps its channel unavailable.
TEST(OutputChannels, ChannelsThatReadTuneConstantsTakeThemFromTheTune) {
    const std::string text =
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 4\n"
        "rpm = scalar, U16, 0, \"RPM\", 1, 0\n"
        "afr1 = scalar, U08, 2, \"AFR\", 0.1, 0\n"
        "pulse = scalar, U08, 3, \"ms\", { reqFuel / 100 }, 0\n"
        "lambda1 = { afr1 / stoich }\n"
        "cylinders = { nCylinders }\n"
        "cycleTime = { rpm ? (60000.0 / rpm * (2.0 - twoStroke)) : 0 }, \"ms\"\n"
        "boostTarget = { afr1 * boostGain }\n";
    const std::vector<std::uint8_t> block{0xB8, 0x0B, 135, 50};  // 3000 rpm, 13.5 AFR
    const double none = std::nan("");
    // Plays the part of the tune. It does not know boostGain, so boostTarget has to stay
    // unavailable in both cases. The 0 for twoStroke is a real answer and must not be taken for a
    // missing constant.
    const Expression::ConstantLookup tune = [](std::string_view name) -> std::optional<double> {
        if (name == "stoich") return 14.7;
        if (name == "nCylinders") return 6;
        if (name == "twoStroke") return 0;
        if (name == "reqFuel") return 10;
        return std::nullopt;
    };
    const struct {
        const char* what;
        // Left empty, this is the case without a tune.
        Expression::ConstantLookup constants;
        // With the tune, pulse has the scale 10 / 100 = 0.1 and its raw 50 gives 5; lambda1 is
        // 13.5 / 14.7, rounded to 0.918; cycleTime is 60000 / 3000 × (2 - 0) = 40.
        std::vector<Expected> expected;
    } cases[] = {
        {"no tune",
         {},
         {{"rpm", 3000},
          {"afr1", 13.5},
          {"pulse", none},
          {"lambda1", none},
          {"cylinders", none},
          {"cycleTime", none},
          {"boostTarget", none}}},
        {"with its constants",
         tune,
         {{"rpm", 3000},
          {"pulse", 5},
          {"lambda1", 0.918},
          {"cylinders", 6},
          {"cycleTime", 40},
          {"boostTarget", none}}},
    };
    for (const auto& c : cases) {
        // The failure messages of expect_values name only the channel, so the trace adds which
        // case was running.
        SCOPED_TRACE(c.what);
        // The constants are handed over at parsing and not at decoding, so each case needs a
        // definition of its own.
        const auto d = parse_output_channels(text, {}, c.constants);
        std::vector<double> values;
        d.decode(block, 0.0, values);
        expect_values(d, values, c.expected);
    }
}

TEST(OutputChannels, BadChannelLinesAreUnavailableNotFatal) {
    // The bad lines are an unknown type, a bit range past the eight bits of its type, a missing
    // bit range, a scale that is no number, and an expression that breaks off. The lines e and g
    // are valid and show that reading goes on after the bad ones.
    const auto d = parse_output_channels(
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 4\n"
        "a = scalar, U99, 0, \"\", 1, 0\nb = bits, U08, 0, [3:9]\nc = bits, U08, 0\n"
        "d = scalar, U08, 0, \"\", x, 0\ne = scalar, U08, 3\nf = { 1 + }\n"
        "g = bits, U16, 2, [15:15]\n");
    std::vector<double> values;
    d.decode(std::vector<std::uint8_t>{1, 2, 0x00, 0x80}, 0.0, values);
    // A bad line still takes its place in the list, so the positions used below match the order of
    // the text.
    ASSERT_EQ(values.size(), 7u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isnan(values[i])) << i;
    EXPECT_EQ(values[4], 128.0);  // scale and translate default to 1 and 0
    EXPECT_TRUE(std::isnan(values[5]));
    // The bytes 00 80 form 0x8000, in which bit 15 is set.
    EXPECT_EQ(values[6], 1.0);
}

TEST(OutputChannels, EncodesTheRawValueADecoderReadsBack) {
    const OutputChannelDefinition d = load_output_channels(DATA + "squirt_big.ini");
    std::vector<std::uint8_t> block(d.block_size(), 0);
    // Each value is one its channel can hold exactly in steps, such as -12.5 as -125 tenths, so it
    // can come back within 1e-9. A value between two steps would return rounded.
    const std::vector<std::pair<const char*, double>> wanted = {
        {"rpm", 4321}, {"advance", -12.5}, {"map", 87.6}, {"afr1", 13.2}, {"ratio", 0.25}};
    for (const auto& [name, value] : wanted) {
        OutputChannelDefinition::encode_raw(d.channels()[*d.index_of(name)], d.endianness(), value,
                                            block);
    }
    OutputChannelDefinition::encode_raw(d.channels()[*d.index_of("seconds")], d.endianness(), 1e9,
                                        block);  // clamped to the type
    // Decoding waits until all the channels are written, which also shows that encoding one leaves
    // the bytes of the others alone.
    std::vector<double> values;
    d.decode(block, 0.0, values);
    for (const auto& [name, value] : wanted) EXPECT_NEAR(values[*d.index_of(name)], value, 1e-9);
    // The 1e9 written above does not fit in two unsigned bytes and must stop at the largest value,
    // not wrap.
    EXPECT_EQ(values[*d.index_of("seconds")], 65535.0);
}

TEST(OutputChannels, BuildsCommandBytes) {
    // %2o and %2c take the offset and the count as two bytes each in the given byte order: 139
    // ends the command as 8B 00 in little endian, and 300 as 01 2C in big endian. The variable
    // tsCanId is filled with one zero byte.
    EXPECT_EQ(command_bytes("r\\$tsCanId\\x30%2o%2c", Endianness::Little, 0, 139),
              std::string("r\x00\x30\x00\x00\x8B\x00", 7));
    EXPECT_EQ(command_bytes("r\\$tsCanId\\x07%2o%2c", Endianness::Big, 2, 300),
              std::string("r\x00\x07\x00\x02\x01\x2C", 7));
    EXPECT_EQ(command_bytes("A", Endianness::Big, 0, 10), "A");
    // Covers the escapes: hex digits in either case, octal \101 for "A", a doubled backslash, %%
    // for one percent sign, and \n. The expected literal is split so that the A is not taken as a
    // further digit of \xFF.
    EXPECT_EQ(command_bytes("\\x00\\xFf\\101\\\\%%\\n", Endianness::Big, 0, 0),
              std::string("\x00\xFF"
                          "A\\%\n",
                          6));
}

TEST(OutputChannels, ACutOrInconsistentDefinitionIsUsedWithWarningsThatSayWhat) {
    struct Case {
        const char* file;
        std::vector<std::string> warnings;
    };
    // The first file is whole and must give no warning, which guards against false alarms. Each of
    // the others has one defect, and its warning names the line, the channels or the command
    // concerned.
    const Case cases[] = {
        {"ms3_shaped.ini", {}},
        {"cut/cut_mid_line.ini",
         {"La sección [OutputChannels] termina a mitad de la línea 26: la definición parece "
          "cortada."}},
        {"cut/if_never_closed.ini",
         {"El #if de la línea 27 no se cierra con #endif: la definición parece cortada."}},
        {"cut/channels_past_block.ini",
         {"3 canales quedan fuera del bloque de 16 bytes (ochBlockSize): batteryVoltage, afr1, "
          "vss1. Se muestran como no disponibles."}},
        {"cut/no_realtime_command.ini",
         {"La definición no declara el comando de datos en tiempo real (ochGetCommand en "
          "[OutputChannels]): se usa «A», el de las ECU más antiguas."}},
    };
    for (const Case& c : cases) {
        const OutputChannelDefinition d =
            load_output_channels(QZ_TEST_DATA_DIR "/definitions/" + std::string(c.file));
        // The full lists are compared, so an extra warning fails just as a missing one does.
        EXPECT_EQ(d.warnings(), c.warnings) << c.file;
        EXPECT_FALSE(d.channels().empty()) << c.file;
    }
}

}  // namespace
}  // namespace qz

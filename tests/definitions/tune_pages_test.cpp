/*
 * Checks how a preprocessed definition becomes page requests and how constants are read from and
 * written to page bytes. The layout tests compare whole requests byte by byte and then feed in
 * definitions that must be refused. The value tests take a constant table from a fixture and run
 * it against pages filled here. Decoding and encoding are told the byte order by the caller, so it
 * has to match the order in which the page's bytes were laid down.
 */
#include "definitions/tune_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "definitions/page_values.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

PreprocessedDefinition fixture(const std::string& name) {
    return preprocess_definition(
        test::read_file_bytes(std::string(QZ_TEST_DATA_DIR "/tune_pages/") + name));
}

// Appending one byte at a time keeps the zeros; a string made from a plain literal would end at
// the first 0x00.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// The three families spell their page commands differently; each request is built to the byte.
TEST(TunePageLayout, EachFamilysCommandsAreBuiltToTheByte) {
    struct Case {
        const char* file;
        std::size_t pages;
        std::size_t total;
        Framing framing;
        std::size_t blocking;
        std::string read_page2_at_300_count_16;  // page 2, offset 0x012C, count 16
        std::string crc_page2;
    };
    // Offset 300 is 0x012C and count 16 is 0x0010: the first fixture sends the low byte first, the
    // other two the high byte first. The page identifier in a request need not be the page's
    // number: the last two send 0x05 for page 2.
    const Case cases[] = {
        {"speeduino_pages.ini", 2, 352, Framing::Envelope, 121,
         bytes({'p', 0x00, 0x02, 0x2C, 0x01, 0x10, 0x00}), bytes({'d', 0x00, 0x02})},
        {"ms2_pages.ini", 2, 256, Framing::Legacy, 64,
         bytes({'r', 0x00, 0x05, 0x01, 0x2C, 0x00, 0x10}), ""},
        {"ms3_pages.ini", 3, 768, Framing::Envelope, 256,
         bytes({'r', 0x00, 0x05, 0x01, 0x2C, 0x00, 0x10}),
         bytes({'k', 0x00, 0x05, 0x00, 0x00, 0x00, 0x04})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const TunePageLayout layout = read_tune_page_layout(fixture(c.file));
        ASSERT_EQ(layout.pages.size(), c.pages);
        EXPECT_EQ(layout.total_bytes(), c.total);
        EXPECT_EQ(layout.framing, c.framing);
        EXPECT_EQ(layout.blocking_factor, c.blocking);
        const TunePage* page = layout.find(2);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(layout.read_request(*page, 300, 16), c.read_page2_at_300_count_16);
        EXPECT_EQ(layout.crc_request(*page), c.crc_page2);
        // A layout without a CRC command gives an empty request and at least one warning; the
        // others must give no warning.
        EXPECT_EQ(layout.warnings.empty(), !c.crc_page2.empty());
    }
}

TEST(TunePageLayout, DefinitionsThatCannotBeReadAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        const char* constants;
        const char* reason;
    };
    // The error must name the key, page or code at fault. A size of 70000 is above 65535, the most
    // that two bytes can hold.
    const Case cases[] = {
        {"no pages", "endianness = big\n", "pageSize"},
        {"no read command", "pageSize = 10\n", "pageReadCommand"},
        {"a size beyond any page", "pageSize = 70000\npageReadCommand = \"r%2o%2c\"\n",
         "pageSize de la página 1"},
        {"a code this program cannot fill", "pageSize = 10\npageReadCommand = \"r%2o%2c%v\"\n",
         "%v"},
        {"a page count that is no count",
         "nPages = 1.5\npageSize = 10\npageReadCommand = \"r%2o%2c\"\n", "nPages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto definition = preprocess_definition(std::string("[Constants]\n") + c.constants);
        try {
            read_tune_page_layout(definition);
            ADD_FAILURE() << "accepted";
        } catch (const DataError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

// Every constant read from a page and written back gives the page's own bytes again, in both byte
// orders, for every class and storage type the fixtures use.
TEST(PageValues, ReadAndWrittenBackGiveTheSameBytes) {
    for (const char* file : {"speeduino_pages.ini", "ms2_pages.ini", "ms3_pages.ini"}) {
        SCOPED_TRACE(file);
        const PreprocessedDefinition definition = fixture(file);
        const TunePageLayout layout = read_tune_page_layout(definition);
        const ConstantTable constants = read_constants(definition);
        int checked = 0;
        for (const TunePage& page : layout.pages) {
            std::string original(page.size, '\0');
            // The mask keeps each byte at 127 or less, so text stays ASCII and one-byte signed
            // values are not negative. Page 1 starts 11, 48, 85, 122, 31, the last being 159 &
            // 0x7F.
            for (std::size_t i = 0; i < original.size(); ++i)
                original[i] = static_cast<char>((i * 37 + page.number * 11) & 0x7F);
            std::string rebuilt(page.size, '\0');
            for (const ConstantDefinition& constant : constants.constants) {
                // PC variables are skipped because the offset is dereferenced below.
                if (constant.page != page.number || constant.pc_variable) continue;
                ASSERT_FALSE(page_value_problem(constant, page.size)) << constant.name;
                const PageValue value = decode_page_value(constant, original, layout.endianness);
                encode_page_value(constant, value, rebuilt, layout.endianness);
                const std::size_t at = std::size_t(*constant.offset);
                const std::size_t size = constant.size_in_bytes();
                if (constant.kind == ConstantClass::bits) {
                    // Bit fields can share a byte, and those not yet written are still zero in
                    // rebuilt, so only this field's own bits are compared. For bits 4 to 7 the
                    // mask is ((1 << 4) - 1) << 4 = 0xF0.
                    const unsigned mask = ((1u << (constant.bit_high - constant.bit_low + 1)) - 1u)
                                          << constant.bit_low;
                    EXPECT_EQ(std::uint8_t(rebuilt[at]) & mask, std::uint8_t(original[at]) & mask)
                        << constant.name;
                } else if (constant.kind == ConstantClass::string) {
                    EXPECT_EQ(rebuilt.substr(at, size), original.substr(at, size)) << constant.name;
                } else {
                    EXPECT_EQ(rebuilt.substr(at, size), original.substr(at, size)) << constant.name;
                }
                ++checked;
            }
        }
        // Keeps the test from passing when a fixture yields hardly any constants to compare.
        EXPECT_GT(checked, 5);
    }
}

TEST(PageValues, NumbersAreShownThroughScaleAndTranslateAtTheirResolution) {
    const PreprocessedDefinition definition = fixture("ms2_pages.ini");
    const ConstantTable constants = read_constants(definition);
    std::string page(96, '\0');
    // High byte first: 0x3C8C is 60 × 256 + 140 = 15500.
    page[2] = 0x3C;  // reqFuel 15 500 × 0.001
    page[3] = static_cast<char>(0x8C);
    page[10] = static_cast<char>(0xFF);  // fanTemp -1 × 0.1
    page[11] = static_cast<char>(0xFF);
    page[0] = 4;  // nCylinders "4"
    page[1] = 1;  // twoStroke
    const auto value = [&](const char* name) {
        return decode_page_value(*constants.find(name), page, Endianness::Big);
    };
    // The vectors are compared exactly, so a rounding error in the last digits would fail.
    EXPECT_EQ(value("reqFuel").numbers, std::vector<double>{15.5});
    EXPECT_EQ(value("reqFuel").decimals, 3);
    EXPECT_EQ(value("fanTemp").numbers, std::vector<double>{-0.1});
    EXPECT_EQ(value("nCylinders").text, "4");
    EXPECT_EQ(value("twoStroke").text, "Two-stroke");

    // An option is written by its label, so one that is not in the constant's list has no code to
    // store and must throw.
    PageValue unknown;
    unknown.shape = PageValueShape::option;
    unknown.text = "Seven-stroke";
    EXPECT_THROW(encode_page_value(*constants.find("twoStroke"), unknown, page, Endianness::Big),
                 DataError);
}

TEST(PageValues, AConstantOutsideItsPageIsNamedAProblem) {
    const PreprocessedDefinition definition = fixture("ms3_pages.ini");
    const ConstantTable constants = read_constants(definition);
    EXPECT_FALSE(page_value_problem(*constants.find("veTable1"), 576));
    // Only the size is passed in, so the page number in the message has to come from the constant.
    // An empty result means that the constant fits, as it does in 576 bytes.
    const auto problem = page_value_problem(*constants.find("veTable1"), 500);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("fuera de la página 2"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace qz

/*
 * Checks the conversion between an ECU's raw memory pages and a tune file in XML. A definition
 * file supplies the page layout and the constants; ecu_tune_xml uses them to turn bytes into named
 * values, and pages_from_tune turns a parsed tune back into bytes. One test takes the round trip
 * for three definitions, through a file on disk, and the other places known bytes and looks for
 * the XML they must produce.
 */
#include "maps/tune/ecu_tune.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definitions/tune_definition.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// Member order matters: members are initialised in the order declared, and definition is built
// from bytes, then layout and constants from definition. Moving one ahead of its source would read
// an object not yet constructed.
struct Family {
    std::string bytes;
    PreprocessedDefinition definition;
    TunePageLayout layout;
    ConstantTable constants;

    explicit Family(const std::string& file)
        : bytes(test::read_file_bytes(std::string(QZ_TEST_DATA_DIR "/tune_pages/") + file)),
          definition(preprocess_definition(bytes)),
          layout(read_tune_page_layout(definition)),
          constants(read_constants(definition)) {}

    std::vector<std::string> patterned_pages() const {
        std::vector<std::string> pages;
        for (const TunePage& page : layout.pages) {
            std::string data(page.size, '\0');
            // Gives repeatable, varied bytes that differ between pages: page 1 starts 5, 34, 63.
            // The mask keeps each byte at 127 or less, so bytes that land in a text constant are
            // plain ASCII.
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>((i * 29 + std::size_t(page.number) * 5) & 0x7F);
            pages.push_back(std::move(data));
        }
        return pages;
    }
};

const char* const FAMILIES[] = {"speeduino_pages.ini", "ms2_pages.ini", "ms3_pages.ini"};

// Pages → tune → file → tune → pages gives the same pages, and every value the same text.
TEST(EcuTune, PagesTuneFileTunePagesRoundTrip) {
    for (const char* file : FAMILIES) {
        SCOPED_TRACE(file);
        const Family family(file);
        const EcuTuneText first =
            ecu_tune_xml(family.constants, family.layout, family.patterned_pages(), "sig",
                         "2026-12-18T14:05:00");
        EXPECT_TRUE(first.warnings.empty());
        const TuneModel tune = TuneModel::parse(first.xml);
        EXPECT_TRUE(tune.warnings().empty());
        std::vector<std::string> warnings;
        // These pages are the reference for the later comparison, not the patterned ones that went
        // in. What is required is that another trip through XML and the file changes nothing
        // further.
        const std::vector<std::string> pages =
            pages_from_tune(tune, family.constants, family.layout, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();

        test::TempDir dir;
        const auto path = dir.file("ecu.msq");
        const EcuTuneText saved =
            ecu_tune_xml(family.constants, family.layout, pages, "sig", "2026-12-18T14:05:00");
        write_file_atomically(path, saved.xml);
        const TuneModel reread = TuneModel::read_file(path);
        EXPECT_EQ(pages_from_tune(reread, family.constants, family.layout), pages);
        // Values are paired by index below, so the counts must match first, and the order of
        // values must be the same after saving.
        ASSERT_EQ(reread.values().size(), tune.values().size());
        for (std::size_t i = 0; i < tune.values().size(); ++i)
            EXPECT_EQ(reread.values()[i].cells, tune.values()[i].cells) << tune.values()[i].name;

        // The definition recognises every value as its own.
        TuneModel joined = TuneModel::parse(saved.xml);
        joined.apply_definition(read_tune_definition(family.bytes));
        for (const TuneValue& value : joined.values())
            EXPECT_EQ(value.match, DefinitionMatch::matches) << value.name;
    }
}

TEST(EcuTune, TheFileHasTheUsualLayoutWithUnitsDigitsAndOptions) {
    const Family family("ms3_pages.ini");
    std::vector<std::string> pages(3);
    pages[0].assign(128, '\0');
    pages[1].assign(576, '\0');
    pages[2].assign(64, '\0');
    // Two-byte values are stored high byte first: 0x3C 0x8C is 15500, shown with three digits as
    // 15.500, and 0x02 0x2B is 555, shown as 55.5. The 0x80 sets only the top bit of its byte,
    // which is enough to read launchOn as "On".
    pages[0][0] = 6;     // nCylinders "6"
    pages[0][1] = 4;     // algorithm "ITB"
    pages[0][2] = 0x3C;  // reqFuel 15.5 ms
    pages[0][3] = static_cast<char>(0x8C);
    pages[0][42] = 'E';  // fuelName "E85"
    pages[0][43] = '8';
    pages[0][44] = '5';
    pages[1][0] = 0x02;  // veTable1[0] 55.5 %
    pages[1][1] = 0x2B;
    pages[2][2] = static_cast<char>(0x80);  // launchOn "On"
    const std::string xml = ecu_tune_xml(family.constants, family.layout, pages,
                                         "MS3 Format 0524.05 ", "2026-12-18T14:05:00")
                                .xml;
    // Pages are numbered from 1 in the XML although the vector starts at 0, and the trailing space
    // of the signature must survive. The pieces are matched as exact text, so attribute order and
    // indentation count.
    for (const char* part : {
             "<versionInfo fileFormat=\"5.0\" nPages=\"3\" signature=\"MS3 Format 0524.05 \"/>",
             "<page number=\"1\" size=\"128\">",
             "<constant name=\"nCylinders\">\"6\"</constant>",
             "<constant name=\"algorithm\">\"ITB\"</constant>",
             "<constant digits=\"3\" name=\"reqFuel\" units=\"ms\">15.500</constant>",
             "<constant name=\"fuelName\">\"E85\"</constant>",
             "<constant cols=\"16\" digits=\"1\" name=\"veTable1\" rows=\"16\" units=\"%\">\n"
             "     55.5 0.0",
             "<constant name=\"launchOn\">\"On\"</constant>",
         }) {
        EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml.substr(0, 600);
    }
}

}  // namespace
}  // namespace qz

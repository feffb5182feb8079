/*
 * Reads the front page of a definition, once from a sample file and then from short texts with odd
 * or missing lines. The short texts pass through preprocess_definition first, because
 * read_front_page takes its result and not raw text.
 */
#include "definitions/front_page.h"

#include <gtest/gtest.h>

#include "definitions/ini_loader.h"

namespace qz {
namespace {

TEST(FrontPage, ReadsGaugesBySlotAndIndicatorsWithTheirTextsAndColors) {
    const FrontPage page = load_front_page(QZ_TEST_DATA_DIR "/dashboards/front_page.ini");
    EXPECT_EQ(page.gauges, (std::vector<std::string>{"tachometer", "cltGauge", "afrGauge",
                                                     "loopsGauge", "oilGauge", "missingGauge"}));
    // An indicator needs a condition and both texts; colors may be left out.
    ASSERT_EQ(page.indicators.size(), 2u);
    EXPECT_EQ(page.indicators[0], (FrontPageIndicator{"running", "Parado", "En marcha", "white",
                                                      "black", "green", "black"}));
    EXPECT_EQ(page.indicators[1].expression, "(tps > 90) && (rpm < 400)");
    EXPECT_EQ(page.indicators[1].on_text, "AHOGADO");
    EXPECT_EQ(page.indicators[1].on_background, "red");
}

// In the second text only gauge2 is a usable slot, and the result is {"d"} with no blank held for
// the missing gauge1. In the third, the later gauge1 wins, and an indicator without colors still
// counts.
TEST(FrontPage, OddSlotsAndMissingSectionsGiveWhatCanBeRead) {
    const struct {
        const char* text;
        std::vector<std::string> gauges;
        std::size_t indicators;
    } cases[] = {
        {"[Other]\ngauge1 = tachometer\n", {}, 0},
        {"[FrontPage]\ngauge0 = a\ngaugeX = b\ngauge99999999999 = c\ngauge2 = d\n", {"d"}, 0},
        {"[FrontPage]\ngauge1 = a\ngauge1 = b\nindicator = running, \"a\", \"b\"\n", {"b"}, 1},
        {"[FrontPage]\ngauge1 =\nindicator\nindicator = { x }\n", {}, 0},
    };
    for (const auto& c : cases) {
        const FrontPage page = read_front_page(preprocess_definition(c.text));
        EXPECT_EQ(page.gauges, c.gauges) << c.text;
        EXPECT_EQ(page.indicators.size(), c.indicators) << c.text;
    }
    // A file that cannot be opened gives an empty page here, not an exception.
    EXPECT_TRUE(load_front_page("/no/such/definition.ini").empty());
}

}  // namespace
}  // namespace qz

/*
 * Parses a small fixture definition and compares the result, field by field, with values written
 * out here. Constants are looked up by name, but curves, menus and dialogs are checked by index,
 * so their order in the fixture matters. One test changes the settings to reach another branch of
 * the same text, and another feeds single lines straight to the constant line reader. Limits and
 * conditions that refer to other constants are expected as unevaluated text.
 */
#include "definitions/tune_definition.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace qz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path DEFINITIONS = std::filesystem::path(QZ_TEST_DATA_DIR) / "definitions";

// Parses the fixture anew on each call, so no test sees another's settings. Callers keep the
// result in a local while they use the pointers that find() returns.
TuneDefinition little(const DefinitionSettings& settings = {}) {
    return read_tune_definition(test::read_file_bytes(DEFINITIONS / "tune_little.ini"), settings);
}

// Every class and type of constant line, in the shape of the real files.
TEST(TuneDefinitionConstants, EveryClassReadsItsFields) {
    const TuneDefinition definition = little();
    // Page 0 marks a PC variable, which has no offset. The offsets follow from the sizes: wueRates
    // at 6 takes four one-byte cells, so wueBins starts at 10; injAng at 14 takes 2 × 4 two-byte
    // cells, so tuneName starts at 30. An upper limit given as a plain number leaves
    // high_expression empty, and that number is not compared here.
    const struct {
        std::string name;
        ConstantClass kind;
        StorageType type;
        int page;
        std::optional<int> offset;
        int rows;  // as the tune stores them
        int cols;
        std::string units;
        std::optional<double> scale;
        std::optional<double> low;
        std::string high_expression;
        std::optional<int> digits;
    } cases[] = {
        {"reqFuel", ConstantClass::scalar, StorageType::u08, 1, 0, 1, 1, "ms", 0.1, 0.0, "", 1},
        {"injOpen", ConstantClass::scalar, StorageType::u16, 1, 1, 1, 1, "ms", 0.001, 0.1, "", 3},
        {"fanOn", ConstantClass::scalar, StorageType::u08, 1, 3, 1, 1, "C", 1.0, -40.0, "", 0},
        {"hardRevLimit", ConstantClass::scalar, StorageType::u08, 1, 5, 1, 1, "rpm", 100.0, 100.0,
         "rpmhigh", 0},
        {"wueRates", ConstantClass::array, StorageType::u08, 1, 6, 4, 1, "%", 1.0, 0.0, "", 0},
        // lastOffset: just after the constant before it.
        {"wueBins", ConstantClass::array, StorageType::s08, 1, 10, 4, 1, "C", 1.0, -40.0, "", 0},
        // [4x2]: two rows of four.
        {"injAng", ConstantClass::array, StorageType::u16, 1, 14, 2, 4, "deg", 1.0, 0.0, "", 0},
        {"tuneName", ConstantClass::string, StorageType::ascii, 1, 30, 1, 1, "", 1.0, {}, "", {}},
        {"veTable", ConstantClass::array, StorageType::u08, 2, 0, 4, 4, "%", 1.0, 0.0, "", 0},
        {"rpmhigh", ConstantClass::scalar, StorageType::u16, 0, {}, 1, 1, "rpm", 1.0, 0.0, "", 0},
        {"aliasText", ConstantClass::string, StorageType::ascii, 0, {}, 1, 1, "", 1.0, {}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConstantDefinition* constant = definition.constants.find(c.name);
        // A missing name ends the test here, before the null pointer would be used.
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->kind, c.kind);
        EXPECT_EQ(constant->type, c.type);
        EXPECT_EQ(constant->page, c.page);
        EXPECT_EQ(constant->pc_variable, c.page == 0);
        EXPECT_EQ(constant->offset, c.offset);
        EXPECT_EQ(constant->tune_rows(), c.rows);
        EXPECT_EQ(constant->tune_cols(), c.cols);
        EXPECT_EQ(constant->units, c.units);
        EXPECT_EQ(constant->scale.value, c.scale);
        EXPECT_EQ(constant->low.value, c.low);
        EXPECT_EQ(constant->high.expression, c.high_expression);
        EXPECT_EQ(constant->digits, c.digits);
    }
    // A string counts as a single 1 by 1 cell in the table above, so its length needs a check of
    // its own.
    EXPECT_EQ(definition.constants.find("tuneName")->length, 16);
}

TEST(TuneDefinitionConstants, OptionListsAndSettingsBranches) {
    const TuneDefinition celsius = little();
    EXPECT_THAT(celsius.constants.find("algorithm")->options,
                ElementsAre("MAP", "TPS", "IMAP/EMAP", "INVALID"));  // a list defined elsewhere
    // Bits 4 to 7 can hold 16 codes, yet the list has only nine labels. Position 8 holds the label
    // "8", so no entry before it was dropped or added.
    const ConstantDefinition* cylinders = celsius.constants.find("nCylinders");
    EXPECT_EQ(cylinders->bit_low, 4);
    EXPECT_EQ(cylinders->bit_high, 7);
    EXPECT_EQ(cylinders->options.size(), 9u);
    EXPECT_EQ(cylinders->options[8], "8");
    EXPECT_EQ(celsius.constants.find("tsCanId")->options.size(), 4u);

    // One symbol is set and the other unset, so the result does not rest on which of them the
    // fixture would pick by itself. With default settings fanOn reads as C with scale 1.0; the
    // limit of 419 F is 215 °C, as 215 × 1.8 + 32 = 419.
    DefinitionSettings fahrenheit;
    fahrenheit.set = {"FAHRENHEIT"};
    fahrenheit.unset = {"CELSIUS"};
    const TuneDefinition in_fahrenheit = little(fahrenheit);
    const ConstantDefinition* fan = in_fahrenheit.constants.find("fanOn");
    EXPECT_EQ(fan->units, "F");
    EXPECT_EQ(fan->scale.value, 1.8);
    EXPECT_EQ(fan->high.value, 419.0);
}

// A repeated name keeps its first definition; an unreadable line is left out with a warning that
// names its line; settings lines are not constants.
TEST(TuneDefinitionConstants, RepeatsAndBadLinesBecomeWarnings) {
    const TuneDefinition definition = little();
    EXPECT_EQ(definition.constants.find("reqFuel")->page, 1);
    EXPECT_EQ(definition.constants.find("bogus"), nullptr);
    EXPECT_EQ(definition.constants.find("endianness"), nullptr);
    EXPECT_EQ(definition.constants.find("pageSize"), nullptr);
    // The exact count also shows that the endianness and pageSize lines are passed over without a
    // warning.
    ASSERT_EQ(definition.warnings.size(), 2u);
    EXPECT_THAT(definition.warnings[0], HasSubstr("bogus: tipo desconocido: X99"));
    EXPECT_THAT(definition.warnings[1], HasSubstr("reqFuel ya está definida"));

    // A PC variable's line has no offset field, so a scalar with its units right after the type is
    // read when pc is set and refused on a page. The other refusals are a zero or missing
    // dimension, a bit range that runs backwards or past the 8 bits of U08, a string that is not
    // ASCII or has no length, and a bare class name. A refusal is an empty optional, not an
    // exception.
    const struct {
        std::string value;
        bool pc;
        bool read;
    } lines[] = {
        {"scalar, U08, 1, \"ms\", 0.1, 0, 0, 25.5, 1", false, true},
        {"scalar, U08, \"ms\", 0.1, 0, 0, 25.5, 1", true, true},
        {"scalar, U08, \"ms\", 0.1", false, false},  // no offset on a page
        {"array, U08, 0, [0x4], \"%\", 1, 0, 0, 255, 0", false, false},
        {"array, U08, 0, [4x], \"%\", 1, 0, 0, 255, 0", false, false},
        {"bits, U08, 0, [3:1], \"a\", \"b\"", false, false},
        {"bits, U08, 0, [0:40], \"a\"", false, false},
        {"string, U08, 0, 8", false, false},
        {"string, ASCII, 0", false, false},
        {"scalar", false, false},
    };
    for (const auto& line : lines)
        EXPECT_EQ(read_constant_line("x", line.value, line.pc, 1, {}).has_value(), line.read)
            << line.value;
}

TEST(TuneDefinitionInterface, CurvesMenusAndDialogs) {
    const TuneDefinition definition = little();
    ASSERT_EQ(definition.curves.size(), 2u);
    const CurveDefinition& curve = definition.curves[0];
    EXPECT_EQ(curve.name, "warmup_curve");
    EXPECT_EQ(curve.title, "Warmup Enrichment");
    EXPECT_EQ(curve.x_label, "Coolant");
    EXPECT_EQ(curve.y_label, "WUE %");
    EXPECT_EQ(curve.x_axis.low.value, -40.0);
    EXPECT_EQ(curve.x_axis.divisions, 9);
    // This limit depends on another constant, so it is kept as text, while the x axis has a plain
    // number as its low limit.
    EXPECT_EQ(curve.y_axis.high.expression, "rpmhigh / 100");
    EXPECT_EQ(curve.x_bins, "wueBins");
    EXPECT_EQ(curve.x_channel, "coolant");
    EXPECT_THAT(curve.y_bins, ElementsAre("wueRates"));
    EXPECT_THAT(curve.line_labels, ElementsAre("Now"));
    // Several lines over the same bins, each with its label.
    EXPECT_THAT(definition.curves[1].y_bins, ElementsAre("wueRates", "crankRates"));
    // Labels pair with y_bins by position: "Warm-up" goes with wueRates and "Cranking" with
    // crankRates.
    EXPECT_THAT(definition.curves[1].line_labels, ElementsAre("Warm-up", "Cranking"));

    ASSERT_EQ(definition.tables.size(), 1u);
    EXPECT_EQ(definition.tables[0].z_bins, "veTable");

    ASSERT_EQ(definition.menus.size(), 2u);
    const Menu& settings = definition.menus[0];
    EXPECT_EQ(settings.title, "Settings");
    ASSERT_EQ(settings.items.size(), 4u);
    EXPECT_EQ(settings.items[0].label, "Engine Constants");
    // A separator takes a place in the list, so the next entry is at index 2.
    EXPECT_EQ(settings.items[1].kind, MenuItem::Kind::separator);
    EXPECT_EQ(settings.items[2].page, 0);
    EXPECT_EQ(settings.items[2].conditions.enable, "nCylinders > 1");
    // A group keeps its entries in children, so they do not add to the menu's own count of four.
    const MenuItem& group = settings.items[3];
    EXPECT_EQ(group.kind, MenuItem::Kind::group);
    ASSERT_EQ(group.children.size(), 1u);
    EXPECT_EQ(group.children[0].target, "revLimits");
    EXPECT_EQ(group.children[0].conditions.enable, "algorithm == 0");
    EXPECT_EQ(group.children[0].conditions.visible, "rpmhigh > 0");
    EXPECT_EQ(definition.menus[1].items[0].page, 2);

    ASSERT_EQ(definition.dialogs.size(), 3u);
    const DialogDefinition& engine = definition.dialogs[0];
    EXPECT_EQ(engine.title, "Engine Constants");
    EXPECT_EQ(engine.layout, "yAxis");
    ASSERT_EQ(engine.items.size(), 6u);
    // Rows follow the order of the dialog's items. A label with no text still counts as an item, a
    // leading # stays in the label, and an item of kind other keeps its label but has no target.
    const struct {
        DialogItem::Kind kind;
        std::string label;
        std::string target;
        std::string enable;
    } items[] = {
        {DialogItem::Kind::label, "#Fuel", "", ""},
        {DialogItem::Kind::field, "Required fuel", "reqFuel", ""},
        {DialogItem::Kind::field, "Load source", "algorithm", "nCylinders > 0"},
        {DialogItem::Kind::label, "", "", ""},
        {DialogItem::Kind::panel, "", "injChars", "reqFuel > 1"},
        {DialogItem::Kind::other, "Reset", "", ""},
    };
    for (std::size_t i = 0; i < std::size(items); ++i) {
        EXPECT_EQ(engine.items[i].kind, items[i].kind) << i;
        EXPECT_EQ(engine.items[i].label, items[i].label) << i;
        EXPECT_EQ(engine.items[i].target, items[i].target) << i;
        EXPECT_EQ(engine.items[i].conditions.enable, items[i].enable) << i;
    }
    EXPECT_EQ(engine.items[4].position, "North");
    // When only visibility is conditional, enable must stay empty and the expression must not
    // slide into its place.
    EXPECT_EQ(definition.dialogs[1].items[0].conditions.enable, "");
    EXPECT_EQ(definition.dialogs[1].items[0].conditions.visible, "algorithm == 1");
}

}  // namespace
}  // namespace qz

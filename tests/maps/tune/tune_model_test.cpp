#include "maps/tune/tune_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_store.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR);

std::string tune_bytes() {
    return test::read_file_bytes(DATA / "tunes" / "whole_tune.msq");
}

TuneModel with_definition(std::string_view bytes) {
    TuneModel model = TuneModel::parse(bytes);
    model.apply_definition(
        read_tune_definition(test::read_file_bytes(DATA / "definitions" / "tune_little.ini"),
                             model.definition_settings()));
    return model;
}

std::string error_of(const std::function<void()>& edit) {
    try {
        edit();
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

// Every value of the file, as the file writes it, with how it stands against the definition.
TEST(TuneModel, EveryValueAsTheFileHoldsIt) {
    const TuneModel model = with_definition(tune_bytes());
    EXPECT_EQ(model.signature(), "qz tune 1.0");
    const struct {
        std::string name;
        TuneValueKind kind;
        int rows;
        int cols;
        std::optional<std::string> units;
        std::vector<std::string> cells;  // the first ones
        DefinitionMatch match;
    } cases[] = {
        {"reqFuel", TuneValueKind::number, 1, 1, "ms", {"8.5"}, DefinitionMatch::matches},
        // The file's units win over the definition's "ms"; its decimals are kept.
        {"injOpen", TuneValueKind::number, 1, 1, "s", {"1.0000"}, DefinitionMatch::matches},
        {"fanOn", TuneValueKind::number, 1, 1, "\u00b0C", {"95.0"}, DefinitionMatch::matches},
        {"algorithm", TuneValueKind::option, 1, 1, {}, {"TPS"}, DefinitionMatch::matches},
        {"nCylinders", TuneValueKind::option, 1, 1, {}, {"7"}, DefinitionMatch::matches},
        {"wueRates", TuneValueKind::array, 4, 1, "%", {"180.0", "150.0"}, DefinitionMatch::matches},
        {"injAng", TuneValueKind::array, 2, 4, "deg", {"355.0"}, DefinitionMatch::matches},
        {"tuneName", TuneValueKind::string, 1, 1, {}, {"street"}, DefinitionMatch::matches},
        {"oldTrim", TuneValueKind::number, 1, 1, "%", {"1.25"}, DefinitionMatch::unknown},
        {"reqFuelWrong", TuneValueKind::array, 1, 3, {}, {"1", "2", "3"}, DefinitionMatch::unknown},
        {"veTable", TuneValueKind::array, 4, 4, "%", {"30.0", "35.0"}, DefinitionMatch::matches},
        {"tsCanId", TuneValueKind::option, 1, 1, {}, {"CAN ID 0"}, DefinitionMatch::matches},
        {"aliasText", TuneValueKind::number, 1, 1, {}, {"12"}, DefinitionMatch::mismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TuneValue* value = model.find(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->kind, c.kind);
        EXPECT_EQ(value->rows, c.rows);
        EXPECT_EQ(value->cols, c.cols);
        EXPECT_EQ(value->units, c.units);
        ASSERT_GE(value->cells.size(), c.cells.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i) EXPECT_EQ(value->cells[i], c.cells[i]);
        EXPECT_EQ(value->match, c.match);
    }
    EXPECT_EQ(model.find("veTable")->numbers.back(), 75.55);
    EXPECT_EQ(model.find("veTable")->page, 2);
    EXPECT_EQ(model.find("tsCanId")->element, TuneElement::pc_variable);
    EXPECT_TRUE(model.find("nCylinders")->option_outside_list);
    EXPECT_FALSE(model.find("algorithm")->option_outside_list);
    // First wins for a repeated name, with a warning.
    ASSERT_EQ(model.warnings().size(), 1u);
    EXPECT_THAT(model.warnings()[0], HasSubstr("tsCanId se repite"));

    // Without a definition: the plain view of the same values.
    const TuneModel plain = TuneModel::parse(tune_bytes());
    EXPECT_EQ(plain.values().size(), model.values().size());
    EXPECT_EQ(plain.find("algorithm")->kind, TuneValueKind::string);
    EXPECT_EQ(plain.find("veTable")->match, DefinitionMatch::no_definition);
}

// The definition is read with the tune's own settings.
TEST(TuneModel, TheDefinitionFollowsTheTunesSettings) {
    std::string bytes = tune_bytes();
    const std::string celsius = "name=\"CELSIUS\" value=\"CELSIUS\"";
    bytes.replace(bytes.find(celsius), celsius.size(), "name=\"FAHRENHEIT\" value=\"FAHRENHEIT\"");
    EXPECT_EQ(with_definition(bytes).find("fanOn")->definition->units, "F");
    EXPECT_EQ(with_definition(tune_bytes()).find("fanOn")->definition->units, "C");
}

// Edits are checked against the limits (expressions worked out over the tune) and the storage
// type after scale and translate, and rounded to the constant's resolution.
TEST(TuneModel, EditsAreCheckedAndRounded) {
    const struct {
        std::string name;
        std::size_t index;
        double value;
        std::string error;   // empty when accepted
        std::string stored;  // the cell's text afterwards
    } cases[] = {
        {"reqFuel", 0, 8.46, "", "8.5"},
        {"reqFuel", 0, 30, "está fuera de sus límites (0.0 … 25.5)", "8.5"},
        {"injOpen", 0, 1.23456, "", "1.235"},
        {"hardRevLimit", 0, 7500, "", "7500"},
        {"hardRevLimit", 0, 9000, "fuera de sus límites (100.0 … 8000.0)", "7000.0"},  // {rpmhigh}
        {"mapBins", 3, 511, "no cabe en su tipo U08 (0.0 … 510.0)", "100.0"},
        {"veTable", 15, 80.04, "", "80.0"},
        {"wueBins", 0, -41, "fuera de sus límites", "-40.0"},
        {"oldTrim", 0, 123.456, "", "123.46"},  // no definition: the file's digits only
        {"tuneName", 0, 1, "no es numérica", "street"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TuneModel model = with_definition(tune_bytes());
        const std::string error = error_of([&] { model.set_number(c.name, c.index, c.value); });
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_THAT(error, HasSubstr(c.error));
        EXPECT_EQ(model.find(c.name)->cells[c.index], c.stored);
    }

    TuneModel model = with_definition(tune_bytes());
    EXPECT_THAT(error_of([&] { model.set_option("algorithm", "Nope"); }),
                HasSubstr("La opción «Nope» no existe para algorithm"));
    EXPECT_THAT(error_of([&] { model.set_option("algorithm", "INVALID"); }),
                HasSubstr("no existe"));
    EXPECT_THAT(error_of([&] { model.set_string("tuneName", "much too long a name"); }),
                HasSubstr("pasa de 16 caracteres"));
    EXPECT_THAT(error_of([&] { model.set_number("nothing", 0, 1); }),
                HasSubstr("no tiene la constante nothing"));
    EXPECT_TRUE(model.changed().empty());
}

// One history for every edit of the tune.
TEST(TuneModel, OneHistoryForAllEdits) {
    TuneModel model = with_definition(tune_bytes());
    model.set_number("reqFuel", 0, 9.0);
    model.set_numbers("veTable", {{0, 31.0}, {5, 46.0}});
    model.set_option("algorithm", "MAP");
    EXPECT_THAT(model.changed(), ElementsAre("reqFuel", "algorithm", "veTable"));
    model.undo();
    model.undo();
    EXPECT_THAT(model.changed(), ElementsAre("reqFuel"));
    EXPECT_EQ(model.find("veTable")->numbers[5], 45.0);
    model.redo();
    EXPECT_EQ(model.find("veTable")->cells[5], "46.0");
    model.set_string("tuneName", "track");  // a new edit drops what could be redone
    EXPECT_FALSE(model.can_redo());
    EXPECT_THAT(model.changed(), ElementsAre("reqFuel", "tuneName", "veTable"));
    while (model.can_undo()) model.undo();
    EXPECT_TRUE(model.changed().empty());
    EXPECT_EQ(model.write(), tune_bytes());
}

// Two tables, a curve, a setting, an option and a string, saved as one copy: byte for byte the
// file outside the changed values' text, in the file's Latin-1; the copy reads back equal; the
// restore point keeps what was replaced and the comparison shows exactly those changes.
TEST(TuneModel, SaveRestorePointAndComparison) {
    const std::string original = tune_bytes();
    TuneModel model = with_definition(original);
    model.set_numbers("veTable", {{0, 32.0}, {15, 80.0}});
    model.set_number("injAng", 4, 10.0);
    model.set_number("wueRates", 1, 155.0);
    model.set_number("reqFuel", 0, 9.3);
    model.set_option("algorithm", "IMAP/EMAP");
    model.set_string("tuneName", "Caf\u00e9");

    std::string expected = original;
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("     30.0 35.0", "     32.0 35.0");
    replace("70.0 75.55", "70.0 80.0");
    replace("     0.0 0.0 0.0 0.0", "     10 0.0 0.0 0.0");
    replace("     150.0", "     155");
    replace(">8.5<", ">9.3<");
    replace("\"TPS\"", "\"IMAP/EMAP\"");
    replace("\"street\"", "\"Caf\xE9\"");  // Latin-1, as the file declares
    EXPECT_EQ(model.write(), expected);

    test::TempDir dir;
    const std::filesystem::path file = dir.file("mi tune.msq");
    test::write_file_bytes(file, original);
    EXPECT_EQ(save_tune(model, dir.file("copia.msq")), std::nullopt);  // nothing replaced
    const auto point = save_tune(model, file, "para la pista");
    ASSERT_TRUE(point);
    EXPECT_EQ(test::read_file_bytes(*point), original);
    EXPECT_EQ(test::read_file_bytes(file), expected);
    const TuneModel back = with_definition(test::read_file_bytes(file));
    for (std::size_t i = 0; i < back.values().size(); ++i)
        EXPECT_EQ(back.values()[i].cells, model.values()[i].cells) << back.values()[i].name;

    // A note describes the version it was typed with: the file as it was had none, the version
    // written has it until a later save makes it a restore point too.
    std::vector<RestorePoint> points = list_restore_points(file);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].note, "");
    EXPECT_EQ(points[0].date.size(), 19u);
    EXPECT_EQ(current_note(file), "para la pista");
    model.set_number("reqFuel", 0, 9.4);
    ASSERT_TRUE(save_tune(model, file));
    points = list_restore_points(file);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].note, "para la pista");
    EXPECT_THAT(test::read_file_bytes(points[1].file), HasSubstr(">9.3<"));
    EXPECT_EQ(current_note(file), "");
    model.set_number("reqFuel", 0, 9.3);
    EXPECT_THAT(restore_point_differences(points[0], back),
                ElementsAre("reqFuel", "algorithm", "wueRates", "injAng", "tuneName", "veTable"));

    const TuneComparison comparison = compare_tunes(TuneModel::parse(original), back);
    ASSERT_EQ(comparison.changed.size(), 6u);
    const ValueDifference& table = comparison.changed.back();
    EXPECT_EQ(table.name, "veTable");
    ASSERT_EQ(table.cells.size(), 2u);
    EXPECT_EQ(table.cells[1].row, 3);
    EXPECT_EQ(table.cells[1].col, 3);
    EXPECT_EQ(table.cells[1].before, "75.55");
    EXPECT_EQ(table.cells[1].after, "80.0");
    EXPECT_NEAR(table.largest, 4.45, 1e-9);
    EXPECT_EQ(comparison.changed[1].before, "TPS");
    EXPECT_EQ(comparison.changed[1].after, "IMAP/EMAP");
    EXPECT_TRUE(comparison.only_in_a.empty());
}

TEST(TuneModel, ShapeUnitsAndOnlyInOne) {
    const std::string a =
        "<msq><constant name=\"t\" rows=\"1\" cols=\"2\" units=\"s\">1 2</constant>"
        "<constant name=\"u\" units=\"s\" digits=\"1\">1.0</constant>"
        "<constant name=\"gone\">1</constant></msq>";
    const std::string b =
        "<msq><constant name=\"t\" rows=\"2\" cols=\"1\" units=\"s\">1 2</constant>"
        "<constant name=\"u\" units=\"sec\" digits=\"2\">1.00</constant>"
        "<pcVariable name=\"new\">\"x\"</pcVariable></msq>";
    const TuneComparison comparison = compare_tunes(TuneModel::parse(a), TuneModel::parse(b));
    ASSERT_EQ(comparison.changed.size(), 3u);
    EXPECT_EQ(comparison.changed[0].what, DifferenceKind::shape);
    EXPECT_EQ(comparison.changed[0].before, "1x2");
    EXPECT_EQ(comparison.changed[0].after, "2x1");
    EXPECT_EQ(comparison.changed[1].what, DifferenceKind::units);
    EXPECT_EQ(comparison.changed[2].what, DifferenceKind::digits);
    EXPECT_THAT(comparison.only_in_a, ElementsAre("gone"));
    EXPECT_THAT(comparison.only_in_b, ElementsAre("new"));
    EXPECT_TRUE(compare_tunes(TuneModel::parse(a), TuneModel::parse(a)).equal());
}

// Where each value's text lies is counted in bytes past a byte-order mark and blanks before the
// declaration, in either order: the file comes back byte for byte, and an edit lands on its cell.
TEST(TuneModel, ALeadBeforeTheDeclarationKeepsEveryByte) {
    for (const std::string lead :
         {"", "\xEF\xBB\xBF", "\r\n \t", "\xEF\xBB\xBF\n\n", "\n\n\xEF\xBB\xBF"}) {
        SCOPED_TRACE(::testing::PrintToString(lead));
        const std::string head = lead +
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<msq><!-- ñ \xF0\x9F\x98\x80 -->\r\n"
                                 "<constant name=\"t\" rows=\"2\" cols=\"2\">\r\n 1 2\r\n 3 ";
        const std::string tail = "\r\n</constant></msq>\r\n";
        TuneModel model = TuneModel::parse(head + "4" + tail);
        EXPECT_EQ(model.write(), head + "4" + tail);
        model.set_number("t", 3, 5);
        EXPECT_EQ(model.write(), head + "5.0" + tail);
    }
}

// Under a definition of another firmware version, what it does not know or describes otherwise
// is read-only; everything else edits as usual.
TEST(TuneModel, UnmatchedValuesAreReadOnlyUnderAnotherVersion) {
    TuneModel model = with_definition(tune_bytes());
    const std::vector<std::string> locked = model.lock_unmatched();
    EXPECT_NE(std::find(locked.begin(), locked.end(), "oldTrim"), locked.end());    // unknown
    EXPECT_NE(std::find(locked.begin(), locked.end(), "aliasText"), locked.end());  // mismatch
    EXPECT_EQ(std::find(locked.begin(), locked.end(), "veTable"), locked.end());
    EXPECT_FALSE(model.find("oldTrim")->can_edit());
    EXPECT_THAT(error_of([&] { model.set_number("oldTrim", 0, 2); }), HasSubstr("solo lectura"));
    EXPECT_THAT(error_of([&] { model.set_string("aliasText", "x"); }), HasSubstr("solo lectura"));
    EXPECT_EQ(model.set_number("veTable", 0, 31), 31);
    EXPECT_EQ(model.changed(), std::vector<std::string>{"veTable"});
}

TEST(TuneModel, Refusals) {
    const struct {
        std::string bytes;
        std::string error;
    } cases[] = {
        {"<msq><constant name=\"a\">1</msq>", "no es un XML válido"},
        {"<tune/>", "su raíz no es msq"},
        {"", "no es un XML válido"},
    };
    for (const auto& c : cases)
        EXPECT_THAT(error_of([&] { TuneModel::parse(c.bytes); }), HasSubstr(c.error)) << c.bytes;
    // A value among markup is shown but never rewritten.
    TuneModel model = TuneModel::parse("<msq><constant name=\"a\">1<!-- x --></constant></msq>");
    EXPECT_FALSE(model.find("a")->editable);
    EXPECT_THAT(error_of([&] { model.set_number("a", 0, 2); }), HasSubstr("marcas o entidades"));
}

}  // namespace
}  // namespace qz

/*
 * Drives a TuneTab through its widgets and checks both what they show and what the tune behind
 * them holds. The fixture parses a tune, reads a definition with that tune's settings, applies it
 * and hands both to the tab. Tests find widgets by object name, change them, and emit by hand the
 * signals that Qt sends only for user actions. Steps within a test build on each other, because
 * edits, undo history and the open page stay in the one tab.
 */
#include "workspace/tune_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <filesystem>

#include "support/temp_dir.h"

namespace qz {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR);

class TuneTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto tune = std::make_unique<TuneModel>(
            TuneModel::parse(test::read_file_bytes(DATA / "tunes" / "whole_tune.msq")));
        // Reading the definition takes settings from the tune, so the tune is parsed first. The
        // definition is applied before both are moved into the tab, since neither local may be
        // used after that.
        TuneDefinition definition =
            read_tune_definition(test::read_file_bytes(DATA / "definitions" / "tune_little.ini"),
                                 tune->definition_settings());
        tune->apply_definition(definition);
        tab.set_tune(std::move(tune), std::move(definition));
        tab.resize(1200, 700);
    }

    template <typename T>
    T* child(const QString& name) {
        T* found = tab.findChild<T*>(name);
        // A fatal ASSERT needs a function returning void, so a missing widget is recorded by name
        // here and null goes back to the caller.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QStringList change_texts() {
        QStringList texts;
        auto* list = child<QListWidget>("tune_changes");
        for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
        return texts;
    }

    void type(const QString& name, const QString& text) {
        auto* line = child<QLineEdit>(name);
        // setText does not emit editingFinished, so the signal that commits the edit is sent by
        // hand.
        line->setText(text);
        emit line->editingFinished();
    }

    TuneTab tab;
};

TEST_F(TuneTabTest, TheMenusAndEveryValueInTheTreeWithSearch) {
    auto* tree = child<QTreeWidget>("tune_tree");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* settings = tree->topLevelItem(0);
    EXPECT_EQ(settings->text(0), "Settings");
    ASSERT_EQ(settings->childCount(), 3);  // the separator is no entry
    EXPECT_EQ(settings->child(0)->text(0), "Engine Constants");
    EXPECT_EQ(settings->child(2)->text(0), "Protection");
    EXPECT_EQ(settings->child(2)->child(0)->data(0, Qt::UserRole).toString(), "revLimits");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "Todas las constantes");
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), static_cast<int>(tab.tune()->values().size()));

    tab.search("warm");
    // The item pointers taken before the search are used after it, so filtering has to hide items
    // and not rebuild the tree. A group stays visible while one of its children matches.
    EXPECT_TRUE(settings->isHidden());
    QTreeWidgetItem* tuning = tree->topLevelItem(1);
    EXPECT_FALSE(tuning->isHidden());
    EXPECT_TRUE(tuning->child(0)->isHidden());   // VE Table
    EXPECT_FALSE(tuning->child(1)->isHidden());  // Warmup
    tab.search("");
    EXPECT_FALSE(settings->isHidden());
}

// A dialog as a form: edits go through the tune's checks, conditions grey out or hide fields,
// panels open inside, the "Cambios" list follows, undo and redo cover everything.
TEST_F(TuneTabTest, DialogFormsConditionsAndChanges) {
    ASSERT_TRUE(tab.open_item("engine_constants"));
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "8.5");
    // This pointer is kept across the algorithm change and its undo, so the same widget must be
    // hidden and shown again. isHidden is asked because isVisible would also depend on the tab
    // itself being shown.
    auto* dead_time = child<QWidget>("tune_field_injOpen");  // inside the injChars panel
    EXPECT_FALSE(dead_time->isHidden());                     // shown while algorithm == 1 ("TPS")

    // The comma is taken as a decimal separator and the value is kept to one decimal: "9,04"
    // becomes "9.0".
    type("tune_value_reqFuel", "9,04");
    EXPECT_EQ(tab.tune()->find("reqFuel")->cells[0], "9.0");
    EXPECT_EQ(change_texts(), QStringList{"reqFuel: 8.5 → 9.0"});

    // A refused value puts the field back to the last accepted one, 9.0, not to the 8.5 that was
    // loaded.
    type("tune_value_reqFuel", "30");
    EXPECT_THAT(child<QLabel>("tune_error")->text().toStdString(),
                HasSubstr("fuera de sus límites"));
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "9.0");

    auto* algorithm = child<QComboBox>("tune_option_algorithm");
    EXPECT_EQ(algorithm->count(), 3);  // "INVALID" is not offered
    algorithm->setCurrentText("MAP");
    // Changing the selection from code does not emit activated.
    emit algorithm->activated(algorithm->currentIndex());
    EXPECT_EQ(tab.tune()->find("algorithm")->cells[0], "MAP");
    EXPECT_TRUE(dead_time->isHidden());

    tab.undo();
    EXPECT_FALSE(dead_time->isHidden());
    EXPECT_EQ(change_texts(), QStringList{"reqFuel: 8.5 → 9.0"});
    // Two undos empty the list, one for the algorithm and one for reqFuel, so the refused 30 left
    // no undo step.
    tab.undo();
    EXPECT_TRUE(change_texts().isEmpty());
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "8.5");
    tab.redo();
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "9.0");
}

TEST_F(TuneTabTest, CurvesAndTablesEditTheirCells) {
    ASSERT_TRUE(tab.open_item("warmup_curve"));
    auto* curve = child<QTableWidget>("tune_curve_table");
    ASSERT_EQ(curve->rowCount(), 4);
    EXPECT_EQ(curve->item(1, 0)->text(), "0.0");
    EXPECT_EQ(curve->item(1, 1)->text(), "150.0");
    // Changing an item's text makes the table signal it by itself, so nothing is emitted here.
    curve->item(1, 1)->setText("160");
    EXPECT_EQ(tab.tune()->find("wueRates")->cells[1], "160");
    EXPECT_NE(tab.findChild<QWidget*>("tune_curve_graph"), nullptr);

    ASSERT_TRUE(tab.open_item("veTable1Tbl"));
    auto* grid = child<QTableWidget>("tune_grid_veTable");
    ASSERT_EQ(grid->rowCount(), 4);
    ASSERT_EQ(grid->columnCount(), 4);
    grid->item(3, 3)->setText("80");
    // Cells are stored row by row: row 3, column 3 of a grid 4 wide is 3 * 4 + 3 = 15.
    EXPECT_EQ(tab.tune()->find("veTable")->cells[15], "80.0");
    // Array values are listed by their number of changed cells, and the curve's edit stays listed
    // after another page is opened.
    EXPECT_EQ(change_texts(), (QStringList{"wueRates: 1 celda", "veTable: 1 celda"}));

    // A click on a change opens that value.
    auto* list = child<QListWidget>("tune_changes");
    // The table's page is open at this point, so finding the wueRates page shows that the click
    // switched pages.
    emit list->itemClicked(list->item(0));
    EXPECT_NE(tab.findChild<QWidget*>("tune_page_wueRates"), nullptr);
    EXPECT_FALSE(tab.open_item("noSuchThing"));
}

}  // namespace
}  // namespace qz

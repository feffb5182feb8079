#include "workspace/tune/tune_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUndoStack>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

#include "definitions/standard_dialogs.h"
#include "support/temp_dir.h"
#include "telemetry/sample_channels.h"
#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"
#include "widgets/table_surface_view.h"

namespace qz {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR);

class TuneTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto tune = std::make_unique<TuneModel>(
            TuneModel::parse(test::read_file_bytes(DATA / "tunes" / "whole_tune.msq")));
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
    auto* dead_time = child<QWidget>("tune_field_injOpen");  // inside the injChars panel
    EXPECT_FALSE(dead_time->isHidden());                     // shown while algorithm == 1 ("TPS")

    type("tune_value_reqFuel", "9,04");
    EXPECT_EQ(tab.tune()->find("reqFuel")->cells[0], "9.0");
    EXPECT_EQ(change_texts(), QStringList{"reqFuel: 8.5 → 9.0"});

    type("tune_value_reqFuel", "30");
    EXPECT_THAT(child<QLabel>("tune_error")->text().toStdString(),
                HasSubstr("fuera de sus límites"));
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "9.0");

    auto* algorithm = child<QComboBox>("tune_option_algorithm");
    EXPECT_EQ(algorithm->count(), 3);  // "INVALID" is not offered
    algorithm->setCurrentText("MAP");
    emit algorithm->activated(algorithm->currentIndex());
    EXPECT_EQ(tab.tune()->find("algorithm")->cells[0], "MAP");
    EXPECT_TRUE(dead_time->isHidden());

    tab.undo();
    EXPECT_FALSE(dead_time->isHidden());
    EXPECT_EQ(change_texts(), QStringList{"reqFuel: 8.5 → 9.0"});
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
    EXPECT_EQ(curve->item(1, 0)->text(), "0");  // at the file's digits
    EXPECT_EQ(curve->item(1, 1)->text(), "150");
    curve->item(1, 1)->setText("160");
    EXPECT_EQ(tab.tune()->find("wueRates")->cells[1], "160");
    EXPECT_NE(tab.findChild<QWidget*>("tune_curve_graph"), nullptr);

    ASSERT_TRUE(tab.open_item("veTable1Tbl"));
    MapTableView* view = tab.table_view();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* cells = view->grid()->model();
    ASSERT_EQ(cells->rowCount(), 4);
    ASSERT_EQ(cells->columnCount(), 4);
    ASSERT_TRUE(cells->setData(cells->index(3, 3), "80", Qt::EditRole));
    EXPECT_EQ(tab.tune()->find("veTable")->cells[15], "80.0");
    EXPECT_EQ(change_texts(), (QStringList{"wueRates: 1 celda", "veTable: 1 celda"}));
    // A click on a change opens that value.
    auto* list = child<QListWidget>("tune_changes");
    emit list->itemClicked(list->item(0));
    EXPECT_NE(tab.findChild<QWidget*>("tune_page_wueRates"), nullptr);
    EXPECT_FALSE(tab.open_item("noSuchThing"));
}

// A table opens in the Tabla view on its bins: cells typed or changed by its operations, and its
// bins, are checked against the constant's limits, rounded to its resolution and become one step
// each of the tune's history; what the view shows is what the tune holds.
TEST_F(TuneTabTest, TablesOpenInTheTablaViewWithEditableBins) {
    ASSERT_TRUE(tab.open_item("veTable1Tbl"));
    MapTableView* view = tab.table_view();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* cells = view->grid()->model();
    const auto header = [&](Qt::Orientation axis, int section) {
        return cells->headerData(section, axis, Qt::DisplayRole).toString();
    };
    EXPECT_EQ(header(Qt::Horizontal, 1), "2000");  // rpmBins across, mapBins down
    EXPECT_EQ(header(Qt::Vertical, 3), "100");
    EXPECT_EQ(view->map().col_axis->units, "RPM");

    const struct {
        Qt::Orientation axis;
        int index;
        const char* typed;
        const char* stored;   // the bin as the file will hold it
        const char* header;   // and as the Tabla view shows it
        const char* refusal;  // part of the message, or "" when taken
    } bins[] = {
        {Qt::Horizontal, 1, "2049,4", "2049", "2049", ""},  // the file keeps no decimals
        {Qt::Horizontal, 3, "30000", "6500.0", "6500", "fuera de sus límites"},  // > 25500
        {Qt::Vertical, 2, "85.6", "86", "86", ""},
        {Qt::Vertical, 0, "-2", "30.0", "30", "fuera de sus límites"},  // below 0
        {Qt::Vertical, 1, "sesenta", "60.0", "60", "no es un número"},
    };
    for (const auto& b : bins) {
        SCOPED_TRACE(b.typed);
        const std::string name = b.axis == Qt::Horizontal ? "rpmBins" : "mapBins";
        const bool taken = std::string_view(b.refusal).empty();
        EXPECT_EQ(tab.edit_table_bin(b.axis, b.index, b.typed), taken);
        EXPECT_EQ(tab.tune()->find(name)->cells[std::size_t(b.index)], b.stored);
        EXPECT_EQ(header(b.axis, b.index), b.header);
        EXPECT_THAT(child<QLabel>("tune_error")->text().toStdString(), HasSubstr(b.refusal));
    }
    // Two bins taken, two steps back.
    tab.undo();
    tab.undo();
    EXPECT_EQ(header(Qt::Horizontal, 1), "2000");
    EXPECT_EQ(header(Qt::Vertical, 2), "90");
    EXPECT_TRUE(change_texts().isEmpty());

    // A double-click on a bin edits it in place.
    emit view->grid()->horizontalHeader()->sectionDoubleClicked(2);
    auto* editor = child<QLineEdit>("tune_bin_editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "4000");  // at the bins' digits
    editor->setText("4200");
    emit editor->returnPressed();
    EXPECT_EQ(tab.tune()->find("rpmBins")->cells[2], "4200");

    // An operation over a selection is one step; one beyond the limits changes nothing.
    view->select(CellRect{0, 0, 1, 1});
    ASSERT_TRUE(view->add_to_selection(2.26));
    EXPECT_EQ(tab.tune()->find("veTable")->cells[0], "32.3");  // one decimal, as the file has
    EXPECT_EQ(tab.tune()->find("veTable")->cells[5], "47.3");
    QCoreApplication::processEvents();
    EXPECT_EQ(cells->data(cells->index(0, 0), Qt::DisplayRole).toString(), "32.3");
    EXPECT_EQ(view->undo_stack()->count(), 0);  // the history is the tune's
    EXPECT_TRUE(view->set_selection_to(300));
    EXPECT_THAT(child<QLabel>("tune_error")->text().toStdString(),
                HasSubstr("fuera de sus límites"));
    EXPECT_EQ(tab.tune()->find("veTable")->cells[0], "32.3");
    QCoreApplication::processEvents();
    EXPECT_EQ(cells->data(cells->index(0, 0), Qt::DisplayRole).toString(), "32.3");
    EXPECT_EQ(view->selection(), (CellRect{0, 0, 1, 1}));
    tab.undo();
    EXPECT_EQ(tab.tune()->find("veTable")->cells[0], "30.0");
    EXPECT_EQ(cells->data(cells->index(0, 0), Qt::DisplayRole).toString(), "30.0");
    EXPECT_EQ(change_texts(), QStringList{"rpmBins: 1 celda"});
}

// A curve of several lines: one column per line beside the bins, each editable, the graph
// drawing them all.
TEST_F(TuneTabTest, ACurveOfSeveralLines) {
    ASSERT_TRUE(tab.open_item("cranking_curve"));
    auto* table = child<QTableWidget>("tune_curve_table");
    ASSERT_EQ(table->columnCount(), 3);
    const QStringList headers = {table->horizontalHeaderItem(0)->text(),
                                 table->horizontalHeaderItem(1)->text(),
                                 table->horizontalHeaderItem(2)->text()};
    EXPECT_EQ(headers, (QStringList{"Coolant", "Warm-up", "Cranking"}));
    EXPECT_EQ(table->item(0, 2)->text(), "240");
    table->item(0, 2)->setText("300");  // above 255
    EXPECT_THAT(child<QLabel>("tune_error")->text().toStdString(),
                HasSubstr("fuera de sus límites"));
    EXPECT_EQ(table->item(0, 2)->text(), "240");
    table->item(0, 2)->setText("230");
    EXPECT_EQ(tab.tune()->find("crankRates")->cells[0], "230");
    QImage image(800, 400, QImage::Format_RGB32);
    child<QWidget>("tune_curve_graph")->render(&image);  // paints without a fault
}

// Beside the Tabla view, the table as a surface that turns when dragged.
TEST_F(TuneTabTest, TheOpenTableAlsoShowsAsASurfaceThatTurns) {
    ASSERT_TRUE(tab.open_item("veTable1Tbl"));
    auto* surface = child<QWidget>("tune_table_3d");
    ASSERT_NE(surface, nullptr);
    surface->resize(400, 300);
    const QImage before = surface->grab().toImage();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100),
                      surface->mapToGlobal(QPointF(100, 100)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 130), surface->mapToGlobal(QPointF(180, 130)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    const QImage turned = surface->grab().toImage();
    EXPECT_NE(before, turned);
    // An edit redraws it.
    tab.tune()->set_number("veTable", 0, 90);
    tab.undo();
    tab.redo();
    EXPECT_NE(surface->grab().toImage(), turned);
}

// While samples arrive, the surface marks where the engine runs: the table's own axis channels
// (rpm across, map down), read by name from the current session's samples only.
TEST_F(TuneTabTest, TheLiveOperatingPointIsMarkedOnTheSurface) {
    ASSERT_TRUE(tab.open_item("veTable1Tbl"));
    auto* surface = tab.findChild<TableSurfaceView*>("tune_table_3d");
    ASSERT_NE(surface, nullptr);
    const std::string source = "definición 1 · prueba.ini";
    const auto sample = [](const std::string& from, std::vector<std::string> names,
                           std::vector<double> values) {
        Sample s;
        s.valid = true;
        s.timestamp = 100;
        s.extra = std::make_shared<const std::vector<double>>(std::move(values));
        std::vector<std::optional<int>> decimals(names.size(), 0);
        s.channels =
            std::make_shared<const SampleChannels>(from, std::move(names), std::move(decimals),
                                                   std::array<std::optional<int>, CHANNEL_COUNT>{});
        return s;
    };
    // rpm bins 800, 2000, 4000, 6500 across; map bins 30, 60, 90, 100 kPa down.
    const struct {
        const char* what;
        Sample sample;
        std::optional<Point> at;  // x = column, y = row
    } cases[] = {
        {"between the bins", sample(source, {"rpm", "map"}, {3000, 80}), Point{1.5, 1 + 20.0 / 30}},
        {"on a bin", sample(source, {"map", "rpm"}, {60, 800}), Point{0, 1}},
        {"beyond the last bins", sample(source, {"rpm", "map"}, {9000, 120}), Point{3, 3}},
        {"without map", sample(source, {"rpm", "afr1"}, {3000, 14.7}), std::nullopt},
        {"map not a number", sample(source, {"rpm", "map"}, {3000, NAN}), std::nullopt},
        {"another session's source", sample("ELM327", {"rpm", "map"}, {3000, 80}), std::nullopt},
    };
    std::uint64_t total = 0;
    for (const auto& c : cases) {
        SampleBuffer::Snapshot snapshot;
        snapshot.recent = {c.sample};
        snapshot.count = 1;
        snapshot.total = ++total;
        tab.show_operating_point(snapshot, source);
        if (!c.at) {
            EXPECT_FALSE(surface->marker()) << c.what;
            continue;
        }
        ASSERT_TRUE(surface->marker()) << c.what;
        EXPECT_NEAR(surface->marker()->at.x, c.at->x, 1e-9) << c.what;
        EXPECT_NEAR(surface->marker()->at.y, c.at->y, 1e-9) << c.what;
        // The grid beside it marks the same place.
        ASSERT_TRUE(tab.table_view()->grid()->operating_point()) << c.what;
        EXPECT_NEAR(tab.table_view()->grid()->operating_point()->col_position(), c.at->x, 1e-9);
    }
    // The same sample again is an idle link: the point goes.
    SampleBuffer::Snapshot idle;
    idle.recent = {cases[0].sample};
    idle.count = 1;
    idle.total = total;
    tab.show_operating_point(idle, source);
    tab.show_operating_point(idle, source);
    EXPECT_FALSE(surface->marker());
    // It is drawn where the surface is.
    SampleBuffer::Snapshot moving = idle;
    moving.total = total + 1;
    surface->resize(400, 300);
    const QImage without = surface->grab().toImage();
    tab.show_operating_point(moving, source);
    ASSERT_TRUE(surface->marker());
    EXPECT_NE(surface->grab().toImage(), without);
}

// The tab over a tune and definition of the MegaSquirt 2 shape.
class Ms2MenusTest : public TuneTabTest {
protected:
    void SetUp() override { load("ms2_menus.ini"); }

    void load(const std::string& ini) {
        auto tune = std::make_unique<TuneModel>(
            TuneModel::parse(test::read_file_bytes(DATA / "tunes" / "ms2_menus.msq")));
        TuneDefinition definition = read_tune_definition(
            test::read_file_bytes(DATA / "definitions" / ini), tune->definition_settings());
        tune->apply_definition(definition);
        tab.set_tune(std::move(tune), std::move(definition));
        tab.resize(1200, 700);
    }

    // Every menu entry of the tree (not the list of all values), depth first.
    std::vector<QTreeWidgetItem*> entries() {
        std::vector<QTreeWidgetItem*> found;
        auto* tree = child<QTreeWidget>("tune_tree");
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            if (!item->data(0, Qt::UserRole).toString().isEmpty()) found.push_back(item);
            for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0) != "Todas las constantes")
                walk(tree->topLevelItem(i));
        return found;
    }
    QTreeWidgetItem* entry(const QString& target) {
        for (QTreeWidgetItem* item : entries())
            if (item->data(0, Qt::UserRole).toString() == target) return item;
        ADD_FAILURE() << target.toStdString();
        return nullptr;
    }
};

// Every menu entry of every definition in the test data opens something, or is greyed with the
// reason in its hover note: none is a dead entry.
TEST_F(Ms2MenusTest, EveryMenuEntryOpensOrSaysWhyNot) {
    int walked = 0;
    for (const auto& file : std::filesystem::directory_iterator(DATA / "definitions")) {
        if (file.path().extension() != ".ini") continue;
        SCOPED_TRACE(file.path().filename().string());
        load(file.path().filename().string());
        for (QTreeWidgetItem* item : entries()) {
            const QString target = item->data(0, Qt::UserRole).toString();
            ++walked;
            if (item->isDisabled())
                EXPECT_FALSE(item->toolTip(0).isEmpty()) << target.toStdString();
            else
                EXPECT_TRUE(tab.open_item(target)) << target.toStdString();
        }
    }
    EXPECT_GT(walked, 15);
}

// The standard dialogs are ours, built from the constants they edit; a standard name we do not
// build, and a target the definition does not describe, are greyed with their names.
TEST_F(Ms2MenusTest, StandardDialogsAndGreyedEntries) {
    for (const char* name : {"std_constants", "std_injection"}) {
        ASSERT_TRUE(tab.open_item(name));
        for (const char* field : {"reqFuel", "nCylinders", "nInjectors", "divider", "alternate",
                                  "twoStroke", "injType", "engineType", "stoich"})
            EXPECT_NE(tab.findChild<QWidget*>(QString("tune_field_") + field), nullptr)
                << name << " " << field;
        EXPECT_NE(tab.findChild<QPushButton*>("tune_req_fuel_calculator"), nullptr);
    }
    ASSERT_TRUE(tab.open_item("std_warmup"));
    EXPECT_NE(tab.findChild<QWidget*>("tune_curve_graph"), nullptr);
    ASSERT_TRUE(tab.open_item("std_accel"));
    EXPECT_NE(tab.findChild<QWidget*>("tune_curve_graph"), nullptr);
    ASSERT_TRUE(tab.open_item("std_enrichments"));
    EXPECT_NE(tab.findChild<QWidget*>("tune_field_egoDelta"), nullptr);

    QSignalSpy live(&tab, &TuneTab::live_panel_requested);
    EXPECT_FALSE(entry("std_realtime")->isDisabled());
    EXPECT_TRUE(tab.open_item("std_realtime"));
    EXPECT_EQ(live.count(), 1);

    for (const char* name : {"std_port_edit", "std_ms2gentherm", "noSuchDialog"}) {
        QTreeWidgetItem* item = entry(name);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isDisabled()) << name;
        EXPECT_TRUE(item->toolTip(0).contains(name)) << item->toolTip(0).toStdString();
    }

    // Panels side by side, one of them a standard dialog: both are there.
    ASSERT_TRUE(tab.open_item("sequential"));
    QStringList panels;
    for (QWidget* w : tab.findChildren<QWidget*>())
        if (w->property("tune_panel").isValid()) panels << w->property("tune_panel").toString();
    EXPECT_TRUE(panels.contains("std_injection"));
    EXPECT_TRUE(panels.contains("seqEast"));
    EXPECT_NE(tab.findChild<QWidget*>("tune_field_reqFuel"), nullptr);
    EXPECT_NE(tab.findChild<QWidget*>("tune_field_alternate"), nullptr);
    EXPECT_EQ(tab.findChild<QWidget*>("tune_missing_panel"), nullptr);
}

// The calculator works required fuel out of the engine and injectors and writes it at the
// constant's resolution.
TEST_F(Ms2MenusTest, RequiredFuelCalculator) {
    EXPECT_NEAR(*required_fuel_ms(2000, 4, 440, 14.7), 7.46, 0.01);
    EXPECT_FALSE(required_fuel_ms(2000, 0, 440, 14.7));
    ASSERT_TRUE(tab.open_item("std_constants"));
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text(), "12.200");
    child<QPushButton>("tune_req_fuel_calculator")->click();
    auto* dialog = child<QDialog>("tune_req_fuel_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(child<QDoubleSpinBox>("tune_req_fuel_cylinders")->value(), 4);
    EXPECT_EQ(child<QDoubleSpinBox>("tune_req_fuel_afr")->value(), 14.7);
    child<QDoubleSpinBox>("tune_req_fuel_displacement")->setValue(1600);
    child<QDoubleSpinBox>("tune_req_fuel_flow")->setValue(240);
    const QString shown = child<QLabel>("tune_req_fuel_result")->text();
    child<QPushButton>("tune_req_fuel_apply")->click();
    EXPECT_EQ(tab.tune()->shown_cell(*tab.tune()->find("reqFuel"), 0) + " ms", shown.toStdString());
    EXPECT_EQ(child<QLineEdit>("tune_value_reqFuel")->text() + " ms", shown);
}

// A menu entry whose condition does not hold is greyed with the condition in its hover note,
// and comes back as soon as a change makes it hold.
TEST_F(Ms2MenusTest, MenuEntriesFollowTheirConditions) {
    QTreeWidgetItem* itb = entry("itbSettings");
    ASSERT_NE(itb, nullptr);
    EXPECT_TRUE(itb->isDisabled());  // Speed Density chosen
    EXPECT_TRUE(itb->toolTip(0).contains("algorithm == 3")) << itb->toolTip(0).toStdString();
    ASSERT_TRUE(tab.open_item("std_constants"));
    auto* algorithm = child<QComboBox>("tune_option_algorithm");
    algorithm->setCurrentText("ITB");
    emit algorithm->activated(algorithm->currentIndex());
    EXPECT_FALSE(itb->isDisabled());
    EXPECT_TRUE(itb->toolTip(0).isEmpty());
    tab.undo();
    EXPECT_TRUE(itb->isDisabled());
}

// Numbers show at the constant's digits from the start: the file's "0.1200002" is 0.12.
TEST_F(Ms2MenusTest, FieldsShowTheConstantsDigits) {
    ASSERT_TRUE(tab.open_item("injChars"));
    EXPECT_EQ(child<QLineEdit>("tune_value_battFac")->text(), "0.12");
    ASSERT_TRUE(tab.open_item("std_constants"));
    EXPECT_EQ(child<QLineEdit>("tune_value_divider")->text(), "2");
}

}  // namespace
}  // namespace qz

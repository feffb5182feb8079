// "Analizar VE…" from the window: map A's table, the buffer's samples, the accepted proposal as
// one undoable change of map A.
#include <QComboBox>
#include <QUndoStack>

#include "support/temp_dir.h"

#include "widgets/fuel_analysis_dialog.h"
#include "widgets/map_table_view.h"
#include "workspace/common/window_fixture.h"

namespace qz::test {
namespace {

constexpr double VE = 50.0;

// A 4 × 4 VE map on 1000…4000 rpm and 30…90 kPa, every cell at VE.
MapData ve_map(bool with_axes = true) {
    MapData map("VE con ejes", 4, 4,
                std::vector<std::vector<double>>(4, std::vector<double>(4, VE)));
    if (with_axes) {
        map.col_axis = MapAxis{"RPM", "rpm", {1000, 2000, 3000, 4000}};
        map.row_axis = MapAxis{"MAP", "kPa", {30, 50, 70, 90}};
    }
    return map;
}

class AnalysisWindowTest : public WindowTest {
protected:
    FuelAnalysisDialog* open_analysis() {
        button("analyze_ve_button")->click();
        return window->findChild<FuelAnalysisDialog*>("fuel_analysis_dialog");
    }
    MapTableView* table() const { return widget<MapTableView>("map_table_view"); }
    // A warm engine held at 2000 rpm, 50 kPa (a cell centre), running 10 % lean of 14.7.
    void cruise_lean(int count) {
        for (int i = 0; i < count; ++i)
            receive(reading(2000, 50, 14.7 * 1.1, 1718000000.0 + 0.05 * i));
    }
};

// The window closes with the dialog still open: that must not crash either.
TEST_F(AnalysisWindowTest, AcceptedProposalIsOneUndoableChangeOfMapA) {
    map_editor()->set_map(ve_map());
    cruise_lean(200);
    FuelAnalysisDialog* dialog = open_analysis();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->run()) << dialog->status_text().toStdString();
    dialog->apply();

    // Row 1 (50 kPa), column 1 (2000 rpm) took every vote: 10 % richer; its neighbours none.
    EXPECT_NEAR(window->map_a().values[1][1], VE * 1.1, 1e-9);
    EXPECT_EQ(window->map_a().values[0][0], VE);
    EXPECT_EQ(window->map_a().values[2][2], VE);
    EXPECT_TRUE(map_editor()->modified());
    EXPECT_EQ(status(), "PROPUESTA DE VE APLICADA · 1 celda");

    table()->undo_stack()->undo();
    EXPECT_EQ(window->map_a().values[1][1], VE);
    EXPECT_FALSE(map_editor()->modified());
    // Undone, the proposal is no longer applied: the status line stops saying so.
    EXPECT_FALSE(status().startsWith("PROPUESTA DE VE APLICADA")) << status().toStdString();
    table()->undo_stack()->redo();
    EXPECT_FALSE(status().startsWith("PROPUESTA DE VE APLICADA")) << status().toStdString();
}

TEST_F(AnalysisWindowTest, LockedCellsStayAndFallingAxesLandOnTheRightCell) {
    MapData map = ve_map();
    // The rows run from the highest load down, as some tunes keep them.
    map.row_axis->values = {90, 70, 50, 30};
    map_editor()->set_map(map);
    // Locked where the first cruise votes; the second cruise, at 3000 rpm and 70 kPa, is free.
    table()->set_locked_cells({{2, 1}});
    cruise_lean(200);
    for (int i = 0; i < 200; ++i) receive(reading(3000, 70, 14.7 * 1.1, 1718000010.0 + 0.05 * i));
    FuelAnalysisDialog* dialog = open_analysis();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->run());
    dialog->apply();
    // 70 kPa is the map's row 1 now; 50 kPa its row 2, locked.
    EXPECT_NEAR(window->map_a().values[1][2], VE * 1.1, 1e-9);
    EXPECT_EQ(window->map_a().values[2][1], VE);
    EXPECT_EQ(window->map_a().values[2][2], VE);
}

TEST_F(AnalysisWindowTest, AnOpenedLogIsASource) {
    map_editor()->set_map(ve_map());
    TempDir dir;
    // Thirty seconds of cruise at 3000 rpm and 70 kPa, 10 % lean, the way another program logs.
    std::string text = "Time\tRPM\tMAP\tTPS\tCLT\tAFR\n";
    for (int row = 0; row < 300; ++row)
        text += std::to_string(row / 10) + "." + std::to_string(row % 10) +
                "\t3000\t70\t20\t85\t16.17\n";
    write_file_bytes(dir.file("tirada.msl"), text);
    const int fixed_tabs = tabs()->count();
    window->open_files({QString::fromStdString(dir.file("tirada.msl").string())});
    ASSERT_TRUE(wait_until([&] { return tabs()->count() > fixed_tabs; }, 5000));

    FuelAnalysisDialog* dialog = open_analysis();
    ASSERT_NE(dialog, nullptr);
    auto* source = dialog->findChild<QComboBox*>("fuel_source");
    ASSERT_EQ(source->count(), 2);
    EXPECT_EQ(source->itemText(1), "Registro · tirada.msl");
    source->setCurrentIndex(1);
    ASSERT_TRUE(dialog->run()) << dialog->status_text().toStdString();
    dialog->apply();
    EXPECT_NEAR(window->map_a().values[2][2], VE * 1.1, 1e-6);
}

TEST_F(AnalysisWindowTest, MapWithoutAxesIsExplainedNotAnalysed) {
    map_editor()->set_map(ve_map(false));
    EXPECT_EQ(open_analysis(), nullptr);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Análisis no disponible");
}

}  // namespace
}  // namespace qz::test

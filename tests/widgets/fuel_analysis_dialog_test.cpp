/*
 * Drives the fuel analysis dialog through its real controls, over a small table and a synthetic
 * log whose results can be worked out by hand. A run takes samples from the chosen source, drops
 * those the filters reject and fills three grids, and applying then emits the changed cells as a
 * signal. The expected numbers in the tests come from the table and log built here, so a change to
 * either moves counts and cell values throughout. The last test calls the color and axis label
 * helpers directly, without a dialog.
 */
#include "widgets/fuel_analysis_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/decimal_spin_box.h"
#include "widgets/fuel_proposal_view.h"

namespace qz {
namespace {

// 3 × 4 VE table: load 40/60/80 kPa down, 1000…4000 rpm across.
RpmLoadTable ve_table() {
    // Each value is different, so a proposal read from the wrong row or column cannot match by
    // chance.
    RpmLoadTable t;
    t.rpm.bins = {1000, 2000, 3000, 4000};
    t.load.bins = {40, 60, 80};
    t.values = {{40, 42, 44, 46}, {50, 52, 54, 56}, {60, 62, 64, 66}};
    return t;
}

// 12 warm samples on every bin of the first two rows, 10 % lean; 3 on (2, 0); 7 cold ones.
std::vector<AnalysisSample> lean_log() {
    std::vector<AnalysisSample> out;
    auto add = [&](double rpm, double load, double clt, int count) {
        // The first field grows with the size of the whole log, so it keeps rising from one batch
        // to the next: sample 12, the first of the second batch, gets 1.5.
        for (int i = 0; i < count; ++i)
            out.push_back({out.size() * 0.125, rpm, load, 14.7 * 1.1, clt, 20});
    };
    const RpmLoadTable t = ve_table();
    // 2 rows × 4 rpm bins × 12 samples give 96; the two batches below bring the log to 106.
    for (int r = 0; r < 2; ++r)
        for (double rpm : t.rpm.bins) add(rpm, t.load.bins[r], 85, 12);
    add(1000, 80, 85, 3);
    add(3000, 80, 40, 7);
    return out;
}

struct Fixture {
    // Only the first row is given; the cells of the other rows count as unlocked. Declared before
    // the dialog because the dialog's initializer reads it.
    std::vector<std::vector<bool>> locked = {{false, false, false, true}};
    FuelAnalysisDialog dialog{ve_table(),
                              {{"Muestras en memoria", [] { return lean_log(); }},
                               {"registro.csv",
                                []() -> std::vector<AnalysisSample> {
                                    // Thrown when the source is asked for its samples, not when
                                    // the dialog is built, so the other tests can share this
                                    // fixture.
                                    throw DataError("El registro no tiene columna de AFR");
                                }}},
                              {{"Mapa B",
                                [] {
                                    // The same axes as the fuel table, with 14.7 * 1.1 = 16.17 in
                                    // each cell, exactly what the log measures.
                                    RpmLoadTable t = ve_table();
                                    for (auto& row : t.values)
                                        for (double& v : row) v = 14.7 * 1.1;
                                    return t;
                                }()}},
                              locked};

    template <class T>
    T* child(const char* name) {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads the text as displayed; grid 0 holds hits, 1 the change in percent, 2 the proposed
    // value.
    QString cell_text(int grid, int row, int col) {
        const QTableView* view = dialog.view()->grid(grid);
        return view->model()->index(row, col).data().toString();
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
};

TEST(FuelAnalysisDialog, RunShowsTheProposalHitsAndRejectedCounts) {
    Fixture f;
    EXPECT_FALSE(f.child<QPushButton>("fuel_apply")->isEnabled());
    f.click("fuel_run");
    ASSERT_TRUE(f.dialog.view()->result().has_value());

    // Hits, change and proposed value of a cell 10 % lean; the locked and the thin cells stay.
    EXPECT_EQ(f.cell_text(0, 1, 2), "12");
    // Measured over target is 16.17 / 14.7 = 1.1, hence +10 % and 54 * 1.1 = 59.4.
    EXPECT_EQ(f.cell_text(1, 1, 2), "+10");
    EXPECT_EQ(f.cell_text(2, 1, 2), "59.4");
    EXPECT_EQ(f.cell_text(1, 0, 3), "bloq.");
    EXPECT_EQ(f.cell_text(2, 0, 3), "46.0");
    // Three samples are accepted but too few to move the cell: its change stays blank and its
    // value stays 60.0. Small counts read with a decimal, while 12 above does not.
    EXPECT_EQ(f.cell_text(0, 2, 0), "3.0");
    EXPECT_EQ(f.cell_text(1, 2, 0), "");
    EXPECT_EQ(f.cell_text(2, 2, 0), "60.0");
    const QString tip =
        f.dialog.view()->grid(1)->model()->index(2, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("Pocas muestras")) << tip.toStdString();
    EXPECT_EQ(f.dialog.view()->grid(2)->model()->headerData(1, Qt::Horizontal).toString(), "2000");
    EXPECT_EQ(f.dialog.view()->grid(2)->model()->headerData(2, Qt::Vertical).toString(), "80");

    auto* counts = f.child<QTableWidget>("fuel_rejected_counts");
    // The 7 samples at 40 degrees are the only ones rejected, leaving 106 - 7 = 99 used; the thin
    // cell's 3 are among those.
    EXPECT_EQ(counts->item(int(SampleFilter::ColdEngine), 1)->text(), "7");
    EXPECT_EQ(counts->item(int(SampleFilter::LowRpm), 1)->text(), "0");
    EXPECT_TRUE(f.dialog.status_text().contains("99 de 106 muestras"))
        << f.dialog.status_text().toStdString();
    EXPECT_TRUE(f.child<QPushButton>("fuel_apply")->isEnabled());

    // Turning the coolant filter off lets the cold samples in.
    f.child<QCheckBox>("fuel_use_coolant")->setChecked(false);
    // The changed filter takes effect through a new run, which refills the same counts table.
    f.click("fuel_run");
    EXPECT_EQ(counts->item(int(SampleFilter::ColdEngine), 1)->text(), "0");
    EXPECT_EQ(f.cell_text(0, 2, 2), "7.0");
}

TEST(FuelAnalysisDialog, ApplyEmitsTheChangedCellsAllOrOnlyTheSelected) {
    Fixture f;
    std::vector<std::vector<ProposedCell>> emitted;
    QObject::connect(&f.dialog, &FuelAnalysisDialog::proposal_accepted,
                     [&](const std::vector<ProposedCell>& cells) { emitted.push_back(cells); });
    f.click("fuel_run");
    f.click("fuel_apply");
    // Fatal, as the checks below index into the emitted list.
    ASSERT_EQ(emitted.size(), 1u);
    // Rows 0 and 1 less the locked (0, 3): seven cells, each 10 % up, row by row.
    ASSERT_EQ(emitted[0].size(), 7u);
    const RpmLoadTable ve = ve_table();
    for (const ProposedCell& cell : emitted[0]) {
        EXPECT_LT(cell.row, 2);
        EXPECT_FALSE(cell.row == 0 && cell.col == 3);
        EXPECT_NEAR(cell.value, ve.values[cell.row][cell.col] * 1.1, 1e-9);
    }
    // Row 0 gives three cells, columns 0 to 2, so index 3 is the first cell of row 1.
    EXPECT_EQ(emitted[0][3].row, 1);
    EXPECT_EQ(emitted[0][3].col, 0);
    EXPECT_FALSE(f.child<QPushButton>("fuel_apply")->isEnabled());  // once per run

    // A selection made in the hit grid is the proposed grid's too; cells left alone in it are
    // not sent.
    f.click("fuel_run");
    QTableView* hits = f.dialog.view()->grid(0);
    // The corners span rows 1 to 2 and columns 1 to 2. Of these four cells, (2, 1) has no samples
    // and (2, 2) only cold ones, so just the two in row 1 are emitted.
    QItemSelection chosen(hits->model()->index(1, 1), hits->model()->index(2, 2));
    hits->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(f.dialog.view()->selected_cells().size(), 4u);
    EXPECT_EQ(f.dialog.view()->grid(2)->selectionModel()->selectedIndexes().size(), 4);
    auto* only = f.child<QCheckBox>("fuel_only_selected");
    ASSERT_TRUE(only->isEnabled());
    only->setChecked(true);
    f.click("fuel_apply");
    ASSERT_EQ(emitted.size(), 2u);
    ASSERT_EQ(emitted[1].size(), 2u);
    EXPECT_EQ(emitted[1][0].row, 1);
    EXPECT_EQ(emitted[1][0].col, 1);
    EXPECT_EQ(emitted[1][1].col, 2);
    EXPECT_NEAR(emitted[1][1].value, 54 * 1.1, 1e-9);
}

TEST(FuelAnalysisDialog, TargetTableSourceErrorsAndNumberEntries) {
    Fixture f;
    // The target table says exactly what was measured: nothing to change.
    f.child<QComboBox>("fuel_target")->setCurrentIndex(1);
    // The fixed target is not editable while a table supplies the targets.
    EXPECT_FALSE(f.child<DecimalSpinBox>("fuel_target_value")->isEnabled());
    f.click("fuel_run");
    // Measured equals target, so the ratio is 1: the cell reads +0 rather than blank, yet there is
    // nothing to apply.
    EXPECT_EQ(f.cell_text(1, 1, 2), "+0");
    EXPECT_FALSE(f.child<QPushButton>("fuel_apply")->isEnabled());

    // A source that cannot give its samples says why and leaves the last result.
    f.child<QComboBox>("fuel_source")->setCurrentIndex(1);
    EXPECT_FALSE(f.dialog.run());
    EXPECT_EQ(f.dialog.status_text(), "El registro no tiene columna de AFR");
    // This result is the one from the successful run above, kept through the failed one.
    EXPECT_TRUE(f.dialog.view()->result().has_value());

    // Numbers read and written with a point whatever the locale; a typed comma reads as one.
    auto* target = f.child<DecimalSpinBox>("fuel_target_value");
    EXPECT_EQ(target->text(), "14.70");
    EXPECT_DOUBLE_EQ(target->valueFromText("13,5"), 13.5);
    EXPECT_EQ(f.child<DecimalSpinBox>("fuel_tps_hold")->text(), "0.50");
    FuelAnalysisOptions odd;
    // Both values differ from the defaults, so the reset further down has something to restore.
    odd.lag_samples = 4;
    odd.filter_fuel_cut = false;
    f.dialog.set_options(odd);
    EXPECT_EQ(f.dialog.options().lag_samples, 4);
    EXPECT_FALSE(f.dialog.options().filter_fuel_cut);
    EXPECT_FALSE(f.child<DecimalSpinBox>("fuel_idle_rpm")->isEnabled());
    f.click("fuel_defaults");
    EXPECT_EQ(f.dialog.options().lag_samples, 0);
    EXPECT_TRUE(f.dialog.options().filter_fuel_cut);
}

TEST(FuelProposalView, ChangeColorFollowsSignAndSize) {
    CellProposal cell;
    cell.outcome = CellOutcome::Changed;
    cell.change_percent = 15;
    const Color full_up = change_color(cell, 15);
    cell.change_percent = 3;
    // 3 on a scale of 15 is a fifth of full strength, so it must be less red than 15.
    const Color small_up = change_color(cell, 15);
    cell.change_percent = -15;
    const Color full_down = change_color(cell, 15);
    EXPECT_GT(full_up.r, small_up.r);
    EXPECT_GT(full_up.r, full_up.b);
    EXPECT_GT(full_down.b, full_down.r);
    // The change is still -15 here, so the panel color can only come from the outcome.
    cell.outcome = CellOutcome::TooFewHits;
    EXPECT_EQ(change_color(cell, 15), COLORS.panel);
    EXPECT_EQ(hit_color(0, 10, 50), COLORS.panel);
    EXPECT_GT(hit_color(50, 10, 50).b, hit_color(10, 10, 50).b);
    EXPECT_EQ(axis_label(2500), "2500");
    // A whole number gets no decimals, any other bin is rounded to one.
    EXPECT_EQ(axis_label(26.666666), "26.7");
}

}  // namespace
}  // namespace qz

#include "widgets/fuel_proposal_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTableView>

#include <cstdlib>

namespace qz {
namespace {

// A proposal is kept at the table's resolution: a change smaller than it is no change, and
// "Celdas cambiadas" counts only the cells whose value really changes.
TEST(FuelProposalView, ChangedCellsAreThoseWhoseValueChanges) {
    FuelProposal proposal;
    proposal.rows = 1;
    proposal.cols = 4;
    proposal.rpm.bins = {1000, 2000, 3000, 4000};
    proposal.load.bins = {50};
    const struct {
        double current;
        double proposed;
        CellOutcome outcome;
    } cells[] = {
        {60.0, 66.0, CellOutcome::Changed},   // a real change
        {60.0, 60.04, CellOutcome::Changed},  // rounds back to 60.0
        {60.0, 59.96, CellOutcome::Limited},  // rounds back to 60.0
        {60.5, 61.0, CellOutcome::Limited},   // a real change
    };
    for (const auto& c : cells) {
        CellProposal cell;
        cell.current = c.current;
        cell.proposed = c.proposed;
        cell.outcome = c.outcome;
        proposal.cells.push_back(cell);
    }
    FuelProposalView view;
    view.set_result(proposal);
    ASSERT_TRUE(view.result());
    EXPECT_EQ(view.result()->at(0, 1).proposed, 60.0);
    EXPECT_EQ(view.result()->at(0, 0).proposed, 66.0);
    const QString summary = view.findChild<QLabel*>("fuel_summary")->text();
    EXPECT_TRUE(summary.contains("Celdas cambiadas: 2 ")) << summary.toStdString();
}

// Each cell of the three grids shows one number at the VE table's resolution, and its column is
// wide enough for it, so no number runs into the next one ("112.0112.0112.0").
TEST(FuelProposalView, EachCellShowsOneNumberAtTheTablesResolution) {
    const struct {
        const char* what;
        std::optional<int> digits;
        double current;
        QString unchanged;  // a cell no sample reached
        QString proposed;   // a cell the samples moved
    } tables[] = {
        {"an integer table", 0, 112, "112", "119"},
        {"a table of one decimal", std::nullopt, 112.5, "112.5", "119.5"},
        {"a table declaring two decimals", 2, 112, "112.00", "119.00"},
    };
    const QRegularExpression one_number("^-?[0-9]+(\\.[0-9]+)?$|^[+-][0-9]+$|^$|^bloq\\.$|^—$");
    for (const auto& t : tables) {
        RpmLoadTable ve;
        for (int i = 0; i < 16; ++i) ve.rpm.bins.push_back(500 + 500 * i);
        ve.load.bins = {40, 100};
        ve.values.assign(2, std::vector<double>(16, t.current));
        ve.digits = t.digits;
        // Lean by 6.3 % in the cell at 6500 rpm and 100 kPa.
        std::vector<AnalysisSample> samples;
        for (int i = 0; i < 40; ++i)
            samples.push_back({0.1 * i, 6500, 100, 14.7 * (t.current + 7) / t.current, 90, 30});
        FuelProposalView view;
        view.resize(1100, 500);
        view.show();
        view.set_result(propose_fuel_table(ve, {}, samples));
        QCoreApplication::processEvents();
        QTableView* proposed = view.grid(2);
        EXPECT_EQ(proposed->model()->index(0, 0).data().toString(), t.unchanged) << t.what;
        EXPECT_EQ(proposed->model()->index(1, 12).data().toString(), t.proposed) << t.what;
        for (int g = 0; g < 3; ++g) {
            QTableView* grid = view.grid(g);
            QFont bold = grid->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                for (int c = 0; c < grid->model()->columnCount(); ++c) {
                    const QString text = grid->model()->index(r, c).data().toString();
                    EXPECT_TRUE(one_number.match(text).hasMatch())
                        << t.what << " grid " << g << ": " << text.toStdString();
                    EXPECT_LE(metrics.horizontalAdvance(text), grid->columnWidth(c))
                        << t.what << " grid " << g << ": " << text.toStdString();
                }
        }
    }
}

// Run by hand (--gtest_also_run_disabled_tests): the proposal of an integer 16 × 16 VE table,
// written as fuel-proposal.png into QZ_SHOT_DIR (or the current folder).
TEST(FuelProposalView, DISABLED_Screenshot) {
    RpmLoadTable ve;
    for (int i = 0; i < 16; ++i) ve.rpm.bins.push_back(500 + 500 * i);
    for (int i = 0; i < 16; ++i) ve.load.bins.push_back(20 + 10 * i);
    for (int r = 0; r < 16; ++r) {
        ve.values.emplace_back();
        for (int c = 0; c < 16; ++c) ve.values.back().push_back(80 + 2 * r + c);
    }
    ve.digits = 0;
    std::vector<AnalysisSample> samples;
    for (int i = 0; i < 4000; ++i) {
        const double rpm = 1500 + (i % 97) * 50;
        samples.push_back(
            {0.1 * i, rpm, 40.0 + (i % 61), 14.7 * (1 + 0.06 * (rpm / 6000)), 90, 30});
    }
    FuelProposalView view;
    view.resize(1300, 620);
    view.show();
    view.set_result(propose_fuel_table(ve, {}, samples));
    QCoreApplication::processEvents();
    const char* env = std::getenv("QZ_SHOT_DIR");
    ASSERT_TRUE(view.grab().save(QString(env ? env : ".") + "/fuel-proposal.png"));
}

}  // namespace
}  // namespace qz

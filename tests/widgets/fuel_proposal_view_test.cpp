#include "widgets/fuel_proposal_view.h"

#include <gtest/gtest.h>

#include <QLabel>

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

}  // namespace
}  // namespace qz

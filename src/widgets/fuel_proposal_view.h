#pragma once
// The result of a fuel-table analysis, side by side on the VE table's axes: the hit weight of each
// cell as a heat map, the proposed change in % (red adds fuel, blue takes it away, stronger the
// nearer the authority limit), and the proposed table colored by value. The three grids share
// one selection. Below them, how many samples each filter rejected. Each cell's tooltip gives
// its figures and, for a cell left alone, the reason.

#include <optional>
#include <utility>
#include <vector>

#include <QWidget>

#include "analysis/fuel_proposal.h"
#include "widgets/palette.h"

class QLabel;
class QTableView;
class QTableWidget;
class QItemSelection;

namespace qz {

class ProposalGridModel;

// The colors of the three grids, kept apart from the widget so they can be checked alone.
Color hit_color(double hit_weight, double min_hit_weight, double max_hit_weight);
Color change_color(const CellProposal& cell, double authority_percent);
// Axis bin text for a header: whole numbers without decimals, others with one.
std::string axis_label(double bin);

class FuelProposalView : public QWidget {
    Q_OBJECT
public:
    explicit FuelProposalView(QWidget* parent = nullptr);
    ~FuelProposalView() override;

    void set_result(const FuelProposal& proposal);
    void clear();
    const std::optional<FuelProposal>& result() const { return result_; }

    // The cells selected in the grids as (row, col), row by row.
    std::vector<std::pair<int, int>> selected_cells() const;

    // The three grids: 0 hit weight, 1 change %, 2 proposed table.
    QTableView* grid(int index) const { return grids_[index]; }

signals:
    void selection_changed();

private:
    void mirror_selection(int from);
    // Each grid's columns at least as wide as its widest cell text.
    void fit_columns();
    void fill_rejected();

    std::optional<FuelProposal> result_;
    std::vector<ProposalGridModel*> models_;
    std::vector<QTableView*> grids_;
    QTableWidget* rejected_ = nullptr;
    QLabel* summary_ = nullptr;
    bool mirroring_ = false;
};

}  // namespace qz

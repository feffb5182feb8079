#pragma once
// The rows of the comparison table. Texts are made when the view asks for them, so comparing two
// large maps never builds one widget item per differing cell.

#include <QAbstractTableModel>
#include <vector>

#include "maps/map_compare.h"

namespace qz {

class DifferenceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DifferenceModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces every row; cells are named "R1 / C1".
    void set_cells(std::vector<CellDifference> cells);
    // Replaces every row with the comparison's cells, named by its axes ("2500 rpm · 100 kPa").
    void set_comparison(MapComparison comparison);
    const std::vector<CellDifference>& cells() const { return cells_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<CellDifference> cells_;
    MapComparison places_;  // only its axes: they name the cells
};

}  // namespace qz

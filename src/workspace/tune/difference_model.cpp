/*
 * Holds the differing cells of two maps as table rows and turns a row into text each time the view
 * asks for one. Both setters swap the whole content inside a model reset, and the row count and
 * cell texts are read from that content afterwards.
 */
#include "workspace/tune/difference_model.h"

#include <array>
#include <climits>
#include <cstddef>
#include <string>
#include <utility>

namespace qz {

namespace {

const char* const HEADINGS[] = {"Celda", "Mapa A", "Mapa B", "B − A"};

}  // namespace

void DifferenceModel::set_cells(std::vector<CellDifference> cells) {
    beginResetModel();
    cells_ = std::move(cells);
    // Empties the axes of an earlier comparison, which would otherwise name the new cells.
    places_ = MapComparison{};
    endResetModel();
}

void DifferenceModel::set_comparison(MapComparison comparison) {
    beginResetModel();
    // The cells leave first, so places_ takes over the comparison without a second list of them.
    cells_ = std::move(comparison.cells);
    comparison.cells = {};
    places_ = std::move(comparison);
    endResetModel();
}

int DifferenceModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // A view counts rows in an int; more rows than that cannot be shown anyway.
    return cells_.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                             : static_cast<int>(cells_.size());
}

int DifferenceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant DifferenceModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole) return {};
    // Builds all four texts of the row, then the requested column picks one: column 2 takes the
    // third.
    const std::array<std::string, 4> texts =
        difference_row_texts(cells_[static_cast<std::size_t>(index.row())], places_);
    return QString::fromStdString(texts[static_cast<std::size_t>(index.column())]);
}

QVariant DifferenceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(HEADINGS[section]);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

}  // namespace qz

/*
 * Holds the map being edited and serves its values, headers and ready-made cell looks to the
 * views. An edit enters through setData or apply(), which runs it on a copy, compares the copy
 * with the map and pushes a command with the cells before and after. The command writes through
 * write_cells(), also the first time, because pushing it calls redo(). Color range, texts and
 * backgrounds are derived from the map, so each write refreshes them before the views are told.
 */
#include "widgets/map_table_model.h"

#include <QColor>
#include <QUndoStack>

#include <cmath>

#include "text/number_format.h"
#include "widgets/palette.h"

namespace qz {

namespace {

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor to_qcolor(Color color) {
    return QColor(color.r, color.g, color.b);
}

}  // namespace

std::string axis_bin_text(double value) {
    // The limit of 1e15 keeps the cast within std::int64_t and in the range where a double holds
    // whole numbers exactly. Infinite and NaN values go to shortest().
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::shortest(value);
}

MapTableModel::MapTableModel(QUndoStack* undo_stack, QObject* parent)
    : QAbstractTableModel(parent), map_("", 0, 0), undo_stack_(undo_stack) {}

// Loading is no edit: it pushes no command and does not emit cells_changed. Locks belong to the
// old map and are dropped.
void MapTableModel::set_map(const MapData& map) {
    beginResetModel();
    map_ = map;
    // The table works on what the map really holds: a short or ragged `values` is never read
    // past its end.
    map_.rows = std::min<int>(map_.rows, static_cast<int>(map_.values.size()));
    for (const auto& row : map_.values)
        map_.cols = std::min<int>(map_.cols, static_cast<int>(row.size()));
    // A table without rows or without columns counts as 0 by 0, so the two counts agree that there
    // are no cells.
    if (map_.rows <= 0 || map_.cols <= 0) map_.rows = map_.cols = 0;
    range_ = surface_range(map_);
    locked_.clear();
    refresh_looks(nullptr);
    endResetModel();
}

// The map itself does not change until the command is pushed, so a refusal simply drops the copy.
// `edit` may write outside `rect`, since the whole table is compared afterwards, but it must keep
// the shape of the map: the copy is read with the map's own row and column counts.
TableRefusal MapTableModel::apply(const CellRect& rect, const QString& name,
                                  const std::function<TableRefusal(MapData&)>& edit) {
    if (!rect_fits(map_, rect)) return std::string("La selección está fuera de la tabla");
    MapData work = map_;
    TableRefusal refusal = edit(work);
    if (refusal) return refusal;
    // Results are kept at the table's resolution as they are made, so the cell shows what the
    // file will hold; locked cells keep their value whatever the edit did to them.
    const int decimals = table_decimals(map_);
    // The rectangle that changed may be larger than the selection (a pasted block).
    CellRect changed = rect;
    bool any = false;
    bool touched_locked = false;
    for (int r = 0; r < map_.rows; ++r) {
        for (int c = 0; c < map_.cols; ++c) {
            const double before = map_.values[std::size_t(r)][std::size_t(c)];
            double& after = work.values[std::size_t(r)][std::size_t(c)];
            // NaN is not equal to itself, so without the second test an untouched NaN cell would
            // count as changed. Cells the edit left alone are skipped before rounding and keep
            // their exact value.
            if (before == after || (std::isnan(before) && std::isnan(after))) continue;
            if (is_locked(r, c)) {
                after = before;
                touched_locked = true;
                continue;
            }
            after = text::round_decimal(after, decimals);
            // Rounding can cancel a change: with one decimal, 1.5 edited to 1.54 is 1.5 again and
            // gives no undo step.
            if (before == after) continue;
            if (!any) {
                // The first changed cell starts the rectangle and later ones stretch it: (1, 2)
                // and (3, 0) give top 1, left 0, bottom 3, right 2.
                changed = CellRect{r, c, r, c};
                any = true;
            } else {
                changed.top = std::min(changed.top, r);
                changed.left = std::min(changed.left, c);
                changed.bottom = std::max(changed.bottom, r);
                changed.right = std::max(changed.right, c);
            }
        }
    }
    if (!any) {
        // Reported when no cell changed and a locked one was put back. If other cells did change,
        // the locked ones are kept without a message.
        if (touched_locked) return std::string(LOCKED_CELLS_UNCHANGED);
        return std::nullopt;
    }
    // Both blocks are read before the push, whose immediate redo() overwrites the map.
    undo_stack_->push(new MapCellsCommand(this, changed, read_block(map_, changed),
                                          read_block(work, changed), name));
    return std::nullopt;
}

void MapTableModel::write_cells(const CellRect& rect, const CellBlock& block) {
    write_block(map_, rect, block);
    // The range must be renewed before the looks, as the backgrounds are computed from it.
    range_ = surface_range(map_);
    refresh_looks(&rect);
    // The colors of every cell follow the range, so the whole table is repainted.
    emit dataChanged(index(0, 0), index(map_.rows - 1, map_.cols - 1));
    emit cells_changed();
}

void MapTableModel::refresh_looks(const CellRect* rect) {
    const auto cols = std::size_t(map_.cols);
    // An undo may bring back cells of another resolution: then every text changes.
    const int decimals = table_decimals(map_);
    if (decimals != decimals_) rect = nullptr;
    decimals_ = decimals;
    // The looks lie row after row, as look() reads them: with 16 columns, cell (2, 3) is at 2 * 16
    // + 3 = 35. Refreshing just a rectangle relies on the shape being unchanged; set_map, which
    // may change it, passes no rectangle.
    if (!rect) looks_.assign(std::size_t(map_.rows) * cols, CellLook{});
    for (int r = 0; r < map_.rows; ++r) {
        for (int c = 0; c < map_.cols; ++c) {
            const double value = map_.values[std::size_t(r)][std::size_t(c)];
            CellLook& look = looks_[std::size_t(r) * cols + std::size_t(c)];
            if (!rect || rect->contains(r, c)) {
                look.text = QStaticText(from_utf8(cell_text(value, decimals_)));
                look.text.setTextFormat(Qt::PlainText);
            }
            look.background = to_qcolor(surface_color(value, range_.low, range_.high));
        }
    }
}

void MapTableModel::set_locked_cells(std::set<CellIndex> cells) {
    locked_ = std::move(cells);
    // An empty table has no first or last cell to name in the signal.
    if (map_.rows > 0) emit dataChanged(index(0, 0), index(map_.rows - 1, map_.cols - 1));
}

int MapTableModel::rowCount(const QModelIndex& parent) const {
    // The cells of a table have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : map_.rows;
}

int MapTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : map_.cols;
}

QVariant MapTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const double value = map_.values[std::size_t(index.row())][std::size_t(index.column())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The editor starts from the same text the cell shows, at the table's resolution.
            return from_utf8(cell_text(value, decimals_));
        case Qt::BackgroundRole:
            return look(index.row(), index.column()).background;
        case Qt::ForegroundRole:
            return to_qcolor(COLORS.bg);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case LOCKED_ROLE:
            return is_locked(index.row(), index.column());
        default:
            return {};
    }
}

QVariant MapTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const bool across = orientation == Qt::Horizontal;
    const std::optional<MapAxis>& axis = across ? map_.col_axis : map_.row_axis;
    // An axis may have fewer values than the table has rows or columns; the sections beyond them
    // fall back to "R1" or "C1" style names.
    const bool has_bin = axis && section >= 0 && std::size_t(section) < axis->values.size();
    if (role == Qt::ToolTipRole) {
        if (!has_bin) return {};
        // For example "Fila 97.5" for a row axis with neither name nor units.
        std::string tip =
            axis->name.empty() ? std::string(across ? "Columna" : "Fila") : axis->name;
        tip += " " + text::shortest(axis->values[std::size_t(section)]);
        if (!axis->units.empty()) tip += " " + axis->units;
        return from_utf8(tip);
    }
    if (has_bin) return from_utf8(axis_bin_text(axis->values[std::size_t(section)]));
    return from_utf8((across ? "C" : "R") + text::integer(section + 1));
}

Qt::ItemFlags MapTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Locked cells can be edited too; it is apply() that puts their value back.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool MapTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    const QString typed = value.toString();
    const std::optional<double> number = parse_cell_text(typed.toStdString());
    if (!number) {
        // Long text is cut to its first 20 characters plus an ellipsis, to keep the message short.
        const QString shown = typed.size() > 20 ? typed.left(20) + QString::fromUtf8("…") : typed;
        emit edit_refused(QString::fromUtf8("«") + shown +
                          QString::fromUtf8("» no es un número; la celda no cambió"));
        return false;
    }
    const CellRect cell{index.row(), index.column(), index.row(), index.column()};
    apply(cell, QStringLiteral("Editar celda"), [&](MapData& map) -> TableRefusal {
        map.values[std::size_t(cell.top)][std::size_t(cell.left)] = *number;
        return std::nullopt;
    });
    return true;
}

// The rectangle and both blocks must have the same shape. The model is not owned and has to
// outlive the command.
MapCellsCommand::MapCellsCommand(MapTableModel* model, const CellRect& rect, CellBlock before,
                                 CellBlock after, const QString& name)
    : QUndoCommand(name),
      model_(model),
      rect_(rect),
      before_(std::move(before)),
      after_(std::move(after)) {}

void MapCellsCommand::undo() {
    model_->write_cells(rect_, before_);
}

// Also runs once when the command is pushed, and that is how an edit first reaches the map.
void MapCellsCommand::redo() {
    model_->write_cells(rect_, after_);
}

}  // namespace qz

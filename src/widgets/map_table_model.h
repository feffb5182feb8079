#pragma once
// The map behind the "Tabla" view: one item per cell, its text in the map's number form, its
// background from the surface's color ramp (at the table's resolution), headers from the axes
// (R1…/C1… without them). Every change goes through an undo stack as one command, so that each can
// be undone and redone.

#include <QAbstractTableModel>
#include <QColor>
#include <QStaticText>
#include <QUndoCommand>

#include <functional>
#include <set>
#include <utility>

#include "maps/map_data.h"
#include "maps/table_operations.h"
#include "widgets/surface_canvas.h"

class QUndoStack;

namespace qz {

// What an edit that would have changed only locked cells says; it belongs on the status line.
inline constexpr char LOCKED_CELLS_UNCHANGED[] =
    "CELDAS BLOQUEADAS · la operación no cambió ninguna celda";

// (row, column) of a cell.
using CellIndex = std::pair<int, int>;

class MapTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for a cell the user locked (data of this role is a bool).
    static constexpr int LOCKED_ROLE = Qt::UserRole + 1;

    explicit MapTableModel(QUndoStack* undo_stack, QObject* parent = nullptr);

    // Replaces the map whole; the undo history is the caller's to clear.
    void set_map(const MapData& map);
    const MapData& map() const { return map_; }

    // Runs `edit` on a copy of the cells inside `rect` and, when it changed anything, pushes one
    // undoable command named `name`. Every changed cell is rounded to the table's resolution and
    // locked cells keep their value. The refusal of the edit, if any, comes back unchanged; an
    // edit that would have changed only locked cells is refused with a message saying so.
    TableRefusal apply(const CellRect& rect, const QString& name,
                       const std::function<TableRefusal(MapData&)>& edit);

    // Writes a block of cells and tells the views; used by the commands.
    void write_cells(const CellRect& rect, const CellBlock& block);

    // What a cell looks like, kept ready so that a repaint formats and lays out no text.
    struct CellLook {
        QStaticText text;
        QColor background;
    };
    const CellLook& look(int row, int col) const {
        return looks_[std::size_t(row) * std::size_t(map_.cols) + std::size_t(col)];
    }
    bool is_locked(int row, int col) const {
        return !locked_.empty() && locked_.count({row, col}) > 0;
    }

    const std::set<CellIndex>& locked_cells() const { return locked_; }
    void set_locked_cells(std::set<CellIndex> cells);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A typed number replaces the cell (also a NaN or infinite one: the user chose the value);
    // other text is refused through edit_refused.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // After every change of the cells, by an edit, an undo or a redo.
    void cells_changed();
    void edit_refused(const QString& message);

private:
    // Texts of the cells in `rect` (all when none), and every background: the range may move.
    void refresh_looks(const CellRect* rect);

    MapData map_;
    std::vector<CellLook> looks_;
    SurfaceRange range_;
    int decimals_ = 1;  // the table's resolution, as table_decimals() gives it
    std::set<CellIndex> locked_;
    QUndoStack* undo_stack_;
};

// One change of a rectangle of cells: the cells before and after.
class MapCellsCommand : public QUndoCommand {
public:
    MapCellsCommand(MapTableModel* model, const CellRect& rect, CellBlock before, CellBlock after,
                    const QString& name);
    void undo() override;
    void redo() override;

private:
    MapTableModel* model_;
    CellRect rect_;
    CellBlock before_;
    CellBlock after_;
};

// A bin as a header shows it: whole values without a point ("2500"), others in their shortest
// form ("97.5").
std::string axis_bin_text(double value);

}  // namespace qz

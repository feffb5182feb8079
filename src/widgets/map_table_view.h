#pragma once
// The "Tabla" view of the map editor: the map as an editable grid with a small toolbar.
//
//   Operation               Toolbar / menu           Shortcut (grid focused)
//   set to value            "= Fijar"                =
//   add / subtract          "+ Sumar" / "− Restar"   Ctrl++ / Ctrl+-
//   scale by percent        "% Escalar"              *
//   interpolate             "↔" / "↕" / "Bilineal"   H / V / /
//   smooth (3 × 3 mean)     "Suavizar"               S
//   lock / unlock cells     "Bloquear"               L
//   copy / paste (TSV)      "Copiar" / "Pegar"       Ctrl+C / Ctrl+V
//   undo / redo             "Deshacer" / "Rehacer"   Ctrl+Z / Ctrl+Y (also Ctrl+Shift+Z)
//
// Set, add, subtract and scale take their number from the "Valor" field of the toolbar. Typing a
// number over a cell replaces it; Enter moves down, Tab right; Shift+arrows, a drag or Ctrl+A
// select a rectangle. Every change is one command of the undo stack; a refused operation changes
// nothing and says why through edit_refused.

#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <set>
#include <utility>
#include <vector>

#include "maps/map_data.h"
#include "maps/operating_point.h"
#include "maps/table_operations.h"
#include "widgets/map_table_model.h"

class QAction;
class QLabel;
class QLineEdit;
class QUndoStack;

namespace qz {

class MapGridView;
class ToolStrip;

class MapTableView : public QWidget {
    Q_OBJECT
public:
    explicit MapTableView(QWidget* parent = nullptr);
    // The undo stack says "clean" once more as it is destroyed; that is not told to anyone.
    ~MapTableView() override;

    // Shows `map` and forgets the undo history and the locks; the view is clean afterwards.
    void set_map(const MapData& map);
    const MapData& map() const;

    QUndoStack* undo_stack() const { return undo_stack_; }
    bool is_clean() const;
    // The map as shown is now the saved one (the "*" goes away).
    void mark_saved();

    std::optional<CellRect> selection() const;
    void select(const CellRect& rect);

    // The operations on the selection. Each returns true when done (or when it had nothing to
    // change); false after emitting edit_refused with the reason.
    bool set_selection_to(double value);
    bool add_to_selection(double delta);
    bool scale_selection(double percent);
    bool interpolate_selection(InterpolationDirection direction);
    bool smooth_selection();
    // The selection as tab-separated text, also put on the clipboard.
    QString copy_selection();
    // Pastes the text at the selection (a single number fills it).
    bool paste_text(const QString& text);
    bool paste_from_clipboard();
    // Writes the given cells as one undoable change named `name` (an accepted proposal); locked
    // cells and cells outside the table are left as they are.
    void write_cells(const QString& name, const std::vector<std::pair<CellIndex, double>>& cells);

    // Cells the user keeps out of automatic corrections; they still take manual edits.
    const std::set<CellIndex>& locked_cells() const;
    void set_locked_cells(std::set<CellIndex> cells);
    // Locks the selection, or unlocks it when every selected cell is locked already.
    void toggle_lock_selection();

    // Where the engine runs, at `time` seconds (for the fading trail); cleared when the link is
    // idle or the map has no axes.
    void set_operating_point(const OperatingPoint& point, double time);
    void clear_operating_point();
    // The same point and trail for the 3D surface: surface->set_marker(table->surface_marker()).
    std::optional<SurfaceMarker> surface_marker() const;

    // For the window's wiring and the tests.
    MapGridView* grid() const { return grid_; }
    QLineEdit* value_field() const { return value_field_; }
    // The toolbar: what does not fit its width is in its "⋯" menu.
    ToolStrip* toolbar() const { return toolbar_; }
    QAction* action(const QString& object_name) const;

signals:
    // After every change of a cell (edit, operation, undo, redo), with the whole map.
    void map_edited(const qz::MapData& map);
    // False as soon as the map differs from the last set_map / mark_saved, true when undo brings
    // it back: the window shows "*" while it is false.
    void clean_changed(bool clean);
    // A refused edit or operation, in Spanish, for the window to show in a box.
    void edit_refused(const QString& message);
    void locked_cells_changed();

private:
    bool run(const QString& name, const std::function<TableRefusal(MapData&, const CellRect&)>& op);
    bool refuse(const std::string& message);
    std::optional<double> field_value();
    QAction* add_action(const QString& object_name, const QString& text,
                        const QList<QKeySequence>& keys, void (MapTableView::*slot)());
    void update_axis_label();

    void on_set();
    void on_add();
    void on_subtract();
    void on_scale();
    void on_interpolate_horizontal();
    void on_interpolate_vertical();
    void on_interpolate_both();
    void on_smooth();
    void on_copy();
    void on_paste();
    void on_lock();

    QUndoStack* undo_stack_;
    MapTableModel* model_;
    MapGridView* grid_;
    ToolStrip* toolbar_;
    QLineEdit* value_field_;
    QLabel* axis_label_;
};

}  // namespace qz

#pragma once
// The grid of the "Tabla" view: a table view that behaves as spreadsheet users expect (typing a
// number replaces the cell, Enter moves down, Tab moves right, Shift or a drag selects one
// rectangle), paints its cells cheaply, and draws on top the locked cells and where the engine
// runs: the four cells around the operating point, weighted, and a fading trail.

#include <QStyledItemDelegate>
#include <QTableView>

#include <deque>
#include <optional>

#include "maps/operating_point.h"
#include "maps/table_operations.h"
#include "widgets/surface_canvas.h"

namespace qz {

// Paints a cell: its background, its text, the selection and the current cell; no style calls.
class MapCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

class MapGridView : public QTableView {
    Q_OBJECT
public:
    // How long a point of the trail stays visible, in seconds.
    static constexpr double TRAIL_SECONDS = 3.0;

    explicit MapGridView(QWidget* parent = nullptr);

    // The selected rectangle (the current cell when nothing is selected); nothing without cells.
    std::optional<CellRect> selected_rect() const;
    void select_rect(const CellRect& rect);

    // True while a cell's editor is open.
    bool is_editing() const { return state() == QAbstractItemView::EditingState; }

    // The engine at `point` at `time` seconds; the trail keeps the points of the last
    // TRAIL_SECONDS before the newest.
    void set_operating_point(const OperatingPoint& point, double time);
    void clear_operating_point();
    const std::optional<OperatingPoint>& operating_point() const { return point_; }
    std::size_t trail_size() const { return trail_.size(); }
    // The point and its trail as the 3D surface marks them; nothing without a point.
    std::optional<SurfaceMarker> surface_marker() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct TrailPoint {
        double row = 0.0;
        double col = 0.0;
        double time = 0.0;
    };
    // The centre of a fractional cell position, in viewport pixels.
    QPointF cell_point(double row, double col) const;
    void move_current(int rows, int cols);

    std::optional<OperatingPoint> point_;
    std::deque<TrailPoint> trail_;
};

}  // namespace qz

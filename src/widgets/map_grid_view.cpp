/*
 * Draws a map's cells and the live engine position, and turns keys into cell moves or edits. The
 * delegate reads ready-made text and colors from MapTableModel, so painting a cell formats
 * nothing; the grid then draws the operating point over the finished cells in paintEvent. Points
 * come in through set_operating_point, which keeps a short trail in time order that both the
 * painting and surface_marker read. Keys pass a filter before the base class may open an editor,
 * and closeEditor decides where the current cell goes next.
 */
#include "widgets/map_grid_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "widgets/map_table_model.h"
#include "widgets/palette.h"

namespace qz {

namespace {

QColor qcolor(Color color, int alpha = 255) {
    return QColor(color.r, color.g, color.b, alpha);
}

// Keys that start typing a number into a cell.
bool starts_number(const QString& text) {
    // Several characters at once, or none, do not count as typing a number.
    if (text.size() != 1) return false;
    const QChar ch = text.front();
    return ch.isDigit() || ch == u'.' || ch == u',' || ch == u'-' || ch == u'+';
}

}  // namespace

// Paints in layers, each over the last: background, selection, text, lock mark, grid lines, focus
// frame. An index from another kind of model falls back to the standard painting, as only
// MapTableModel keeps ready looks.
void MapCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const auto* model = qobject_cast<const MapTableModel*>(index.model());
    if (!model) return QStyledItemDelegate::paint(painter, option, index);
    const QRect rect = option.rect;
    const MapTableModel::CellLook& look = model->look(index.row(), index.column());
    painter->fillRect(rect, look.background);
    // Translucent, so the cell's color still shows through the selection; it comes before the text
    // so as not to tint it.
    if (option.state & QStyle::State_Selected) painter->fillRect(rect, qcolor(COLORS.blue, 110));
    // Laid out once per change of the cell, placed here: right-aligned, centred in height.
    const QSizeF size = look.text.size();
    painter->setPen(qcolor(COLORS.bg));
    // For a cell with left 56, width 56 and height 22, right() is 111; a text 20 wide and 16 high
    // starts at x = 111 - 4 - 20 = 87, 3 pixels below the top.
    painter->drawStaticText(QPointF(rect.right() - 4 - size.width(),
                                    rect.top() + (rect.height() - size.height()) / 2.0),
                            look.text);
    if (model->is_locked(index.row(), index.column())) {
        // A small corner mark: the cell is kept out of automatic corrections.
        const QPointF corner(rect.left(), rect.top());
        const QPointF points[] = {corner, corner + QPointF(8, 0), corner + QPointF(0, 8)};
        painter->setPen(Qt::NoPen);
        painter->setBrush(qcolor(COLORS.amber));
        painter->drawPolygon(points, 3);
        // Without this reset the focus frame below would be filled with amber on a locked cell.
        painter->setBrush(Qt::NoBrush);
    }
    painter->setPen(qcolor(COLORS.grid));
    // Each cell draws its right and bottom edge; its left and top lines come from its neighbours,
    // so no line is doubled.
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(qcolor(COLORS.white), 1));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // -1 to stay inside the cell.
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// The editor has no validator: whatever is typed reaches MapTableModel::setData, which parses it
// and reports text that is not a number.
QWidget* MapCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (void)option;
    (void)index;
    return editor;
}

MapGridView::MapGridView(QWidget* parent) : QTableView(parent) {
    // The view does not take ownership of a delegate; the parent given here is what deletes it.
    setItemDelegate(new MapCellDelegate(this));
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing open an editor; keyPressEvent narrows that down to the characters
    // of a number.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setShowGrid(false);  // the cells draw their own lines
    setWordWrap(false);
    horizontalHeader()->setDefaultSectionSize(56);
    horizontalHeader()->setMinimumSectionSize(30);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(true);
    // Beyond the last row and column: the panel, not a white sheet.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, qcolor(COLORS.panel));
    viewport()->setPalette(palette);
}

// Tries the selection first, then the current cell, then cell (0, 0), so a table with cells always
// gives a rectangle for an operation to work on.
std::optional<CellRect> MapGridView::selected_rect() const {
    if (!model() || model()->rowCount() == 0 || model()->columnCount() == 0) return std::nullopt;
    const QItemSelection selection =
        selectionModel() ? selectionModel()->selection() : QItemSelection();
    if (!selection.isEmpty()) {
        // Contiguous selection: one rectangle, possibly given as several ranges.
        CellRect rect{selection.front().top(), selection.front().left(), selection.front().bottom(),
                      selection.front().right()};
        // Takes the bounding box of the ranges: rows 2-3 and row 4, both over columns 1-4, give
        // top 2, left 1, bottom 4, right 4.
        for (const QItemSelectionRange& range : selection) {
            rect.top = std::min(rect.top, range.top());
            rect.left = std::min(rect.left, range.left());
            rect.bottom = std::max(rect.bottom, range.bottom());
            rect.right = std::max(rect.right, range.right());
        }
        return rect;
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return CellRect{0, 0, 0, 0};
    return CellRect{current.row(), current.column(), current.row(), current.column()};
}

// Makes the top left corner the current cell. A rectangle with a corner outside the table is
// ignored and the old selection stays.
void MapGridView::select_rect(const CellRect& rect) {
    if (!model()) return;
    const QModelIndex top_left = model()->index(rect.top, rect.left);
    const QModelIndex bottom_right = model()->index(rect.bottom, rect.right);
    if (!top_left.isValid() || !bottom_right.isValid()) return;
    // NoUpdate moves the current cell without touching the selection, which the next call replaces
    // in one step.
    selectionModel()->setCurrentIndex(top_left, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(top_left, bottom_right),
                             QItemSelectionModel::ClearAndSelect);
}

void MapGridView::set_operating_point(const OperatingPoint& point, double time) {
    point_ = point;
    // Points must arrive in time order, because old ones are dropped from the front until one is
    // recent enough. At time 10.0 a point of 6.9 goes and one of 7.0 stays; the point just added
    // is never dropped.
    trail_.push_back({point.row_position(), point.col_position(), time});
    while (!trail_.empty() && trail_.front().time < time - TRAIL_SECONDS) trail_.pop_front();
    viewport()->update();
}

std::optional<SurfaceMarker> MapGridView::surface_marker() const {
    if (!point_) return std::nullopt;
    // The marker takes the column first (x) and the row second (y), the reverse of the order used
    // in the trail. The times are left out.
    SurfaceMarker marker{{point_->col_position(), point_->row_position()}, {}};
    marker.trail.reserve(trail_.size());
    for (const TrailPoint& p : trail_) marker.trail.push_back({p.col, p.row});
    return marker;
}

void MapGridView::clear_operating_point() {
    point_.reset();
    trail_.clear();
    viewport()->update();
}

void MapGridView::move_current(int rows, int cols) {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !model()) return;
    // Stops at the edges without wrapping: one step down from row 9 of 10 stays at row 9. A valid
    // current cell means there is at least one row and column, so the clamp limits are in order.
    const int row = std::clamp(current.row() + rows, 0, model()->rowCount() - 1);
    const int col = std::clamp(current.column() + cols, 0, model()->columnCount() - 1);
    setCurrentIndex(model()->index(row, col));
}

void MapGridView::keyPressEvent(QKeyEvent* event) {
    if (state() != QAbstractItemView::EditingState) {
        // Shift and the keypad flag still count as plain: keypad digits carry the flag, and some
        // layouts need Shift to type a plus.
        const bool plain = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0;
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
            move_current(event->modifiers() & Qt::ShiftModifier ? -1 : 1, 0);
            return;
        }
        // Only a number starts editing; other letters are shortcuts or nothing.
        if (plain && !event->text().isEmpty() && event->text().front().isPrint() &&
            !starts_number(event->text())) {
            // Left unaccepted, the key goes on to the parent widget. Passed to the base class
            // instead, it would open an editor because of AnyKeyPressed.
            event->ignore();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void MapGridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // As in a spreadsheet: Enter moves down, Tab right, Shift+Tab left, and no new editor opens.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    switch (hint) {
        // The delegate sends this hint for Enter. Escape and a lost focus end in the default case
        // and leave the current cell where it is.
        case QAbstractItemDelegate::SubmitModelCache:
            move_current(1, 0);
            break;
        case QAbstractItemDelegate::EditNextItem:
            move_current(0, 1);
            break;
        case QAbstractItemDelegate::EditPreviousItem:
            move_current(0, -1);
            break;
        default:
            break;
    }
}

// Interpolates between the centres of neighbouring cells. With columns 56 wide and no scrolling,
// column 2.25 lies between centres 140 and 196, at 140 + 56 * 0.25 = 154. Positions outside the
// table are held at the centre of the edge cell. Needs a model with at least one row and column,
// which paintEvent checks first.
QPointF MapGridView::cell_point(double row, double col) const {
    const auto centre_x = [this](int c) {
        return columnViewportPosition(c) + columnWidth(c) / 2.0;
    };
    const auto centre_y = [this](int r) { return rowViewportPosition(r) + rowHeight(r) / 2.0; };
    const int rows = model()->rowCount();
    const int cols = model()->columnCount();
    const int r0 = std::clamp(static_cast<int>(std::floor(row)), 0, rows - 1);
    const int c0 = std::clamp(static_cast<int>(std::floor(col)), 0, cols - 1);
    const int r1 = std::min(r0 + 1, rows - 1);
    const int c1 = std::min(c0 + 1, cols - 1);
    const double fr = std::clamp(row - r0, 0.0, 1.0);
    const double fc = std::clamp(col - c0, 0.0, 1.0);
    return {centre_x(c0) + (centre_x(c1) - centre_x(c0)) * fc,
            centre_y(r0) + (centre_y(r1) - centre_y(r0)) * fr};
}

void MapGridView::paintEvent(QPaintEvent* event) {
    // The cells come first, so that the marks below end up on top of them.
    QTableView::paintEvent(event);
    if (!point_ || !model() || model()->rowCount() == 0 || model()->columnCount() == 0) return;
    const int rows = model()->rowCount();
    const int cols = model()->columnCount();
    const OperatingPoint& p = *point_;
    // A point that reaches past the last row or column does not belong to this table's shape, so
    // none of its marks are drawn.
    if (p.row1 >= rows || p.col1 >= cols) return;

    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The four cells the ECU blends, each outlined as strongly as it weighs.
    const auto weights = p.weights();
    // Must follow the order of weights(), since both are read with the same index.
    const int cells[4][2] = {
        {p.row0, p.col0}, {p.row0, p.col1}, {p.row1, p.col0}, {p.row1, p.col1}};
    for (int i = 0; i < 4; ++i) {
        if (weights[std::size_t(i)] <= 0.0) continue;
        const QRect rect = visualRect(model()->index(cells[i][0], cells[i][1]));
        painter.setPen(
            QPen(qcolor(COLORS.white, 60 + static_cast<int>(195 * weights[std::size_t(i)])),
                 1.0 + 2.0 * weights[std::size_t(i)]));
        painter.setBrush(Qt::NoBrush);
        // The inset is half of the widest line, 3 pixels, so the outline stays within its cell.
        painter.drawRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    // The cell the engine is in.
    painter.setPen(QPen(qcolor(COLORS.blue), 3.0));
    painter.drawRect(
        QRectF(visualRect(model()->index(p.row, p.col))).adjusted(1.5, 1.5, -1.5, -1.5));

    // The trail, fading with age; the newest point as a dot.
    if (!trail_.empty()) {
        // Age counts from the newest point, not from the clock, so the trail stops fading when no
        // new points arrive.
        const double now = trail_.back().time;
        for (std::size_t i = 1; i < trail_.size(); ++i) {
            const double age = now - trail_[i].time;
            // Each segment fades by the age of its newer end: 1.5 seconds of 3 gives 0.5, an
            // opacity of 110.
            const double fade = std::clamp(1.0 - age / TRAIL_SECONDS, 0.0, 1.0);
            painter.setPen(QPen(qcolor(COLORS.white, static_cast<int>(220 * fade)), 2.0));
            painter.drawLine(cell_point(trail_[i - 1].row, trail_[i - 1].col),
                             cell_point(trail_[i].row, trail_[i].col));
        }
        painter.setPen(QPen(qcolor(COLORS.bg), 1.5));
        painter.setBrush(qcolor(COLORS.white));
        painter.drawEllipse(cell_point(trail_.back().row, trail_.back().col), 4.0, 4.0);
    }
}

}  // namespace qz

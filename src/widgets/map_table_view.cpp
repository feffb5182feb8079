/*
 * Puts together the table editor: toolbar, value field, axis line and grid over one model and one
 * undo stack. A toolbar action or shortcut calls an on_ slot, which reads the value field if it
 * needs a number and passes the operation to run(). That applies it to the selected rectangle
 * through the model, which pushes an undo command or returns a refusal. Changes of the cells come
 * back as map_edited, refusals as edit_refused, and the undo stack's clean state tells whether
 * there are unsaved changes.
 */
#include "widgets/map_table_view.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QUndoStack>
#include <QVBoxLayout>

#include "text/qt/qt_text.h"
#include "widgets/map_grid_view.h"
#include "widgets/tool_strip.h"

namespace qz {

namespace {

// Gives "Carga (kPa)" for an axis with both name and units, the name alone without units, and a
// dash when there is no axis.
QString axis_text(const std::optional<MapAxis>& axis) {
    if (!axis) return QStringLiteral("—");
    QString text = to_qstring(axis->name.empty() ? std::string("sin nombre") : axis->name);
    if (!axis->units.empty()) text += QStringLiteral(" (") + to_qstring(axis->units) + u')';
    return text;
}

}  // namespace

MapTableView::MapTableView(QWidget* parent)
    : QWidget(parent),
      undo_stack_(new QUndoStack(this)),
      model_(new MapTableModel(undo_stack_, this)),
      grid_(new MapGridView(this)),
      toolbar_(new ToolStrip(this)),
      value_field_(new QLineEdit(this)),
      axis_label_(new QLabel(this)) {
    setObjectName(QStringLiteral("map_table_view"));
    grid_->setObjectName(QStringLiteral("map_table_grid"));
    // Must come before the first set_map(), which sets the grid's current cell through the model's
    // indexes.
    grid_->setModel(model_);
    toolbar_->setObjectName(QStringLiteral("map_table_toolbar"));
    value_field_->setObjectName(QStringLiteral("map_table_value"));
    value_field_->setPlaceholderText(QStringLiteral("Valor"));
    value_field_->setMaximumWidth(80);
    value_field_->setToolTip(
        QStringLiteral("Número para fijar, sumar, restar o escalar (en %) la selección"));
    axis_label_->setObjectName(QStringLiteral("map_table_axes"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(toolbar_);
    layout->addWidget(axis_label_);
    layout->addWidget(grid_, 1);

    toolbar_->add_widget(value_field_);
    add_action("table_set", QStringLiteral("= Fijar"), {QKeySequence(Qt::Key_Equal)},
               &MapTableView::on_set);
    // Adding and subtracting take Ctrl because the grid reads a bare plus or minus as the start of
    // a number; as shortcuts, those keys would no longer reach it. Ctrl with the equals key serves
    // layouts where plus needs Shift.
    add_action("table_add", QStringLiteral("+ Sumar"),
               {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
               &MapTableView::on_add);
    add_action("table_subtract", QString::fromUtf8("− Restar"),
               {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &MapTableView::on_subtract);
    add_action("table_scale", QStringLiteral("% Escalar"), {QKeySequence(Qt::Key_Asterisk)},
               &MapTableView::on_scale);
    toolbar_->add_separator();
    add_action("table_interpolate_horizontal", QString::fromUtf8("↔ Interpolar"),
               {QKeySequence(Qt::Key_H)}, &MapTableView::on_interpolate_horizontal);
    add_action("table_interpolate_vertical", QString::fromUtf8("↕ Interpolar"),
               {QKeySequence(Qt::Key_V)}, &MapTableView::on_interpolate_vertical);
    add_action("table_interpolate_both", QStringLiteral("Bilineal"), {QKeySequence(Qt::Key_Slash)},
               &MapTableView::on_interpolate_both);
    add_action("table_smooth", QStringLiteral("Suavizar"), {QKeySequence(Qt::Key_S)},
               &MapTableView::on_smooth);
    toolbar_->add_separator();
    add_action("table_copy", QStringLiteral("Copiar"), {QKeySequence::Copy},
               &MapTableView::on_copy);
    add_action("table_paste", QStringLiteral("Pegar"), {QKeySequence::Paste},
               &MapTableView::on_paste);
    add_action("table_lock", QStringLiteral("Bloquear"), {QKeySequence(Qt::Key_L)},
               &MapTableView::on_lock);
    toolbar_->add_separator();

    // The stack keeps this action's text and enabled state up to date, so it is created here and
    // not through add_action, which would connect it to a slot.
    QAction* undo = undo_stack_->createUndoAction(this, QStringLiteral("Deshacer"));
    undo->setObjectName(QStringLiteral("table_undo"));
    undo->setShortcuts({QKeySequence::Undo});
    QAction* redo = undo_stack_->createRedoAction(this, QStringLiteral("Rehacer"));
    redo->setObjectName(QStringLiteral("table_redo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // The menus name the change to undo; the toolbar keeps its short word so it does not grow.
    undo->setIconText(QStringLiteral("Deshacer"));
    redo->setIconText(QStringLiteral("Rehacer"));
    for (QAction* a : {undo, redo}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        toolbar_->add_action(a);
        // The shortcuts work through the grid, as the context above needs the action to belong to
        // the widget with the focus or a parent of it.
        grid_->addAction(a);
    }
    // The context menu is built from the actions added to the grid, so each one added above
    // appears there in the same order.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);

    // Runs after an edit, an undo or a redo, but not after set_map(), so a listener is not told of
    // a load as if it were an edit.
    connect(model_, &MapTableModel::cells_changed, this,
            [this] { emit map_edited(model_->map()); });
    connect(model_, &MapTableModel::edit_refused, this, &MapTableView::edit_refused);
    connect(undo_stack_, &QUndoStack::cleanChanged, this, &MapTableView::clean_changed);
    // Starts with an empty table, which also fills in the axis label.
    set_map(MapData("", 0, 0));
}

MapTableView::~MapTableView() {
    // The stack is a child and is deleted after this body has run, when this object is no longer a
    // MapTableView; a late cleanChanged must not reach it.
    undo_stack_->disconnect(this);
    // The dying undo stack still changes its actions; the toolbar must not measure itself then.
    for (QAction* action : findChildren<QAction*>()) action->disconnect(toolbar_);
}

// Creates an action, ties it to its slot and adds it to both the toolbar and the grid. The object
// name is the key by which action() finds it later, so it has to be unique. The tooltip shows the
// first of the shortcuts.
QAction* MapTableView::add_action(const QString& object_name, const QString& text,
                                  const QList<QKeySequence>& keys, void (MapTableView::*slot)()) {
    auto* action = new QAction(text, this);
    action->setObjectName(object_name);
    action->setShortcuts(keys);
    // Active while the grid (or its cell editor) has the focus, so that the letters stay free in
    // the value field and elsewhere in the window.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (!keys.isEmpty())
        action->setToolTip(text + QStringLiteral(" (") +
                           keys.front().toString(QKeySequence::NativeText) + u')');
    connect(action, &QAction::triggered, this, slot);
    toolbar_->add_action(action);
    grid_->addAction(action);
    return action;
}

QAction* MapTableView::action(const QString& object_name) const {
    // Null when no action has that name.
    return findChild<QAction*>(object_name);
}

// The order matters: the model gets the new map before the history is cleared, so a listener to
// clean_changed already reads the new map. The old commands hold cells of the old map and would
// write them into the new one if they stayed.
void MapTableView::set_map(const MapData& map) {
    model_->set_map(map);
    undo_stack_->clear();  // tells clean_changed(true) when there were unsaved changes
    // The point and its trail are positions in the old map's rows and columns and mean nothing in
    // the new one.
    grid_->clear_operating_point();
    update_axis_label();
    // Resetting the model leaves no current cell, so the first one is chosen and keys work at
    // once.
    if (model_->rowCount() > 0 && model_->columnCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
    // The model dropped its locks along with the old map.
    emit locked_cells_changed();
}

const MapData& MapTableView::map() const {
    return model_->map();
}

bool MapTableView::is_clean() const {
    return undo_stack_->isClean();
}

void MapTableView::mark_saved() {
    // Marks the present place in the history as saved: undoing past it makes the table unsaved
    // again, and redoing back to it makes it clean.
    undo_stack_->setClean();
}

std::optional<CellRect> MapTableView::selection() const {
    return grid_->selected_rect();
}

void MapTableView::select(const CellRect& rect) {
    grid_->select_rect(rect);
}

// Returns false in each case, so that a caller can report and fail in one statement.
bool MapTableView::refuse(const std::string& message) {
    emit edit_refused(to_qstring(message));
    return false;
}

// The shared path of the operations on the selection. The rectangle is read once and handed to
// both the model and the operation, so they work on the same cells. Returns false after reporting
// a refusal; true also covers an operation that left the cells as they were.
bool MapTableView::run(const QString& name,
                       const std::function<TableRefusal(MapData&, const CellRect&)>& op) {
    const std::optional<CellRect> rect = selection();
    if (!rect) return refuse("La tabla no tiene celdas");
    const TableRefusal refusal =
        model_->apply(*rect, name, [&](MapData& map) { return op(map, *rect); });
    if (refusal) return refuse(*refusal);
    return true;
}

// Writes a list of single cells as one undo step. If a cell is listed twice, the later value wins.
void MapTableView::write_cells(const QString& name,
                               const std::vector<std::pair<CellIndex, double>>& cells) {
    const MapData& map = model_->map();
    if (!map.has_cells()) return;
    // The whole table serves as the rectangle because the cells may lie anywhere; apply() narrows
    // the undo step down to what really changed.
    model_->apply(CellRect{0, 0, map.rows - 1, map.cols - 1}, name, [&](MapData& work) {
        for (const auto& [cell, value] : cells) {
            const auto [row, col] = cell;
            if (row < 0 || col < 0 || row >= work.rows || col >= work.cols) continue;
            // Skipped here, a locked cell never differs in the copy, so a list of nothing but
            // locked cells ends as no change instead of a refusal.
            if (model_->is_locked(row, col) || !std::isfinite(value)) continue;
            work.values[std::size_t(row)][std::size_t(col)] = value;
        }
        return TableRefusal{};
    });
}

bool MapTableView::set_selection_to(double value) {
    return run(QStringLiteral("Fijar valor"),
               [value](MapData& m, const CellRect& r) { return set_cells(m, r, value); });
}

bool MapTableView::add_to_selection(double delta) {
    // The sign picks the name in the undo history: -5 is listed as "Restar", 5 as "Sumar".
    return run(delta < 0 ? QStringLiteral("Restar") : QStringLiteral("Sumar"),
               [delta](MapData& m, const CellRect& r) { return add_to_cells(m, r, delta); });
}

bool MapTableView::scale_selection(double percent) {
    return run(QStringLiteral("Escalar"),
               [percent](MapData& m, const CellRect& r) { return scale_cells(m, r, percent); });
}

bool MapTableView::interpolate_selection(InterpolationDirection direction) {
    return run(QStringLiteral("Interpolar"), [direction](MapData& m, const CellRect& r) {
        return interpolate_cells(m, r, direction);
    });
}

bool MapTableView::smooth_selection() {
    return run(QStringLiteral("Suavizar"),
               [](MapData& m, const CellRect& r) { return smooth_cells(m, r); });
}

// Returns the text even when there is no clipboard to put it on; without cells it returns an empty
// string and leaves the clipboard alone.
QString MapTableView::copy_selection() {
    const std::optional<CellRect> rect = selection();
    if (!rect) return {};
    const QString text = to_qstring(copy_tsv(model_->map(), *rect));
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(text);
    return text;
}

bool MapTableView::paste_text(const QString& text) {
    const std::string bytes = text.toStdString();
    // Filled in by paste_tsv while run() executes. The pasted block may be larger than the
    // selection, so the block is selected afterwards to show what was written.
    CellRect pasted{};
    const bool done = run(QStringLiteral("Pegar"), [&](MapData& m, const CellRect& r) {
        return paste_tsv(m, r, bytes, &pasted);
    });
    if (done) grid_->select_rect(pasted);
    return done;
}

bool MapTableView::paste_from_clipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    return paste_text(clipboard ? clipboard->text() : QString());
}

const std::set<CellIndex>& MapTableView::locked_cells() const {
    return model_->locked_cells();
}

void MapTableView::set_locked_cells(std::set<CellIndex> cells) {
    model_->set_locked_cells(std::move(cells));
    emit locked_cells_changed();
}

// Unlocks when the whole selection is locked, otherwise locks all of it: with 3 of 4 cells locked,
// the first call locks the fourth and the next one frees all four. Locks do not go through the
// undo stack.
void MapTableView::toggle_lock_selection() {
    const std::optional<CellRect> rect = selection();
    if (!rect) return;
    std::set<CellIndex> cells = model_->locked_cells();
    bool all_locked = true;
    // The search ends at the first unlocked cell: the break leaves the row, and the loop condition
    // stops the rest.
    for (int r = rect->top; r <= rect->bottom && all_locked; ++r)
        for (int c = rect->left; c <= rect->right; ++c)
            if (!cells.count({r, c})) {
                all_locked = false;
                break;
            }
    for (int r = rect->top; r <= rect->bottom; ++r)
        for (int c = rect->left; c <= rect->right; ++c) {
            if (all_locked)
                cells.erase({r, c});
            else
                cells.insert({r, c});
        }
    // The full set is handed over in one go, so listeners get a single signal however many cells
    // changed.
    set_locked_cells(std::move(cells));
}

void MapTableView::set_operating_point(const OperatingPoint& point, double time) {
    grid_->set_operating_point(point, time);
}

std::optional<SurfaceMarker> MapTableView::surface_marker() const {
    return grid_->surface_marker();
}

void MapTableView::clear_operating_point() {
    grid_->clear_operating_point();
}

// Reports the problem itself when the field holds no number, so the slots that call it simply do
// nothing on an empty result.
std::optional<double> MapTableView::field_value() {
    const std::optional<double> value = parse_cell_text(value_field_->text().toStdString());
    if (!value)
        emit edit_refused(QString::fromUtf8("Escribe un número en «Valor» para esta operación"));
    return value;
}

void MapTableView::update_axis_label() {
    const MapData& map = model_->map();
    // Without axes the grid's headers read R1… and C1…, and the label says so. With axes, one of
    // the two that is missing shows as a dash.
    if (!map.has_axes()) {
        axis_label_->setText(QStringLiteral("Sin ejes: filas R1… y columnas C1…"));
        return;
    }
    axis_label_->setText(QStringLiteral("Filas: ") + axis_text(map.row_axis) +
                         QString::fromUtf8(" · Columnas: ") + axis_text(map.col_axis));
}

void MapTableView::on_set() {
    if (const auto value = field_value()) set_selection_to(*value);
}

void MapTableView::on_add() {
    if (const auto value = field_value()) add_to_selection(*value);
}

void MapTableView::on_subtract() {
    // Subtracting is adding the negated number: 5 in the field adds -5. With -5 in the field it
    // adds 5, and the undo step is then named "Sumar".
    if (const auto value = field_value()) add_to_selection(-*value);
}

void MapTableView::on_scale() {
    if (const auto value = field_value()) scale_selection(*value);
}

void MapTableView::on_interpolate_horizontal() {
    interpolate_selection(InterpolationDirection::horizontal);
}

void MapTableView::on_interpolate_vertical() {
    interpolate_selection(InterpolationDirection::vertical);
}

void MapTableView::on_interpolate_both() {
    interpolate_selection(InterpolationDirection::both);
}

void MapTableView::on_smooth() {
    smooth_selection();
}

void MapTableView::on_copy() {
    copy_selection();
}

void MapTableView::on_paste() {
    paste_from_clipboard();
}

void MapTableView::on_lock() {
    toggle_lock_selection();
}

}  // namespace qz

/*
 * Builds the widgets that show a tune's table as an editable grid beside a surface, and carries
 * changes both ways between grid and tune. A grid change arrives in table_edited, which writes
 * just the differing cells through context_.edit; the callbacks pushed into context_.bindings read
 * the tune again and bring grid and surface up to date. context_.refreshing stops a refresh from
 * coming back as an edit, and in_view_edit_ postpones the grid's refresh while the grid is still
 * changing. Axis values take another route: a header double-click opens a small editor whose text
 * ends in edit_bin.
 */
#include "workspace/tune/tune_table_page.h"

#include "text/qt/qt_text.h"
#include "widgets/map_grid_view.h"
#include "widgets/map_table_view.h"
#include "widgets/table_surface_view.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

#include "maps/operating_point.h"
#include "maps/tune/tune_axes.h"
#include "telemetry/sample_channels.h"

namespace qz {

// A table whose map cannot be built gets its title and a message, and joins neither tables_ nor
// the bindings, so front_view and edit_bin do not see it.
QWidget* TuneTablePages::page(const TableEditorEntry& table) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        new QLabel(to_qstring(table.title.empty() ? table.table_id : table.title), page));
    const std::optional<MapData> map = tune_table_map(*context_.tune, table);
    if (!map) {
        layout->addWidget(new QLabel("La tabla no tiene sus valores en el tune", page));
        return page;
    }
    MapTableView* view = new_view(page, table, *map);
    TableBinding& binding = tables_.emplace_back();
    binding.view = view;
    binding.entry = table;
    bind(view, table);
    // Beside the table, the same table as a surface that follows every change.
    auto* beside = new QSplitter(page);
    beside->addWidget(view);
    auto* surface = new TableSurfaceView(beside);
    surface->set_map(*map);
    beside->addWidget(surface);
    tables_.back().surface = surface;
    beside->setStretchFactor(0, 3);
    beside->setStretchFactor(1, 2);
    // The surface never starts an edit here, so its refresh runs at once even during a grid edit.
    // If the map can no longer be built, it keeps the last one.
    context_.bindings.push_back({[this, surface, table] {
                                     if (const auto now = tune_table_map(*context_.tune, table))
                                         surface->set_map(*now);
                                 },
                                 nullptr,
                                 {},
                                 {}});
    layout->addWidget(beside, 1);
    return page;
}

MapTableView* TuneTablePages::new_view(QWidget* page, const TableEditorEntry& table,
                                       const MapData& map) {
    QWidget* owner = context_.owner;
    auto* view = new MapTableView(page);
    view->setObjectName("tune_table_view");
    view->setMinimumHeight(320);
    // The view keeps no history of its own: each change becomes one step of the tune's, which
    // the tab's Deshacer and the window's keys go back through.
    for (const char* name : {"table_undo", "table_redo"})
        if (QAction* action = view->action(name)) action->setVisible(false);
    view->set_map(map);
    view->setEnabled(context_.tune->find(table.z_bins)->can_edit());
    const std::string name = table.z_bins;
    // The lambda holds the name and the value is looked up on each edit, since a TuneValue pointer
    // kept from here could outlive its tune.
    QObject::connect(view, &MapTableView::map_edited, owner,
                     [this, name](const MapData& edited) { table_edited(name, edited); });
    QObject::connect(view, &MapTableView::edit_refused, context_.error, &QLabel::setText);
    for (const Qt::Orientation axis : {Qt::Horizontal, Qt::Vertical}) {
        QHeaderView* header = axis == Qt::Horizontal ? view->grid()->horizontalHeader()
                                                     : view->grid()->verticalHeader();
        header->setToolTip("Doble clic en un valor del eje para cambiarlo");
        QObject::connect(header, &QHeaderView::sectionDoubleClicked, owner,
                         [this, view, axis](int section) { open_bin_editor(view, axis, section); });
    }
    return view;
}

void TuneTablePages::bind(MapTableView* view, const TableEditorEntry& table) {
    // Outside a grid edit the sync runs at once. During one, it would replace the map under the
    // view's own running code, so it is queued for the event loop; the QPointer turns null if the
    // view is deleted before then.
    context_.bindings.push_back({[this, view, table] {
                                     if (!in_view_edit_) {
                                         sync_table(view, table);
                                         return;
                                     }
                                     // The view is inside its own change: it is shown the tune's
                                     // values (rounded, or back where refused) once that is over.
                                     QMetaObject::invokeMethod(
                                         context_.owner,
                                         [this, shown = QPointer<MapTableView>(view), table] {
                                             if (shown) sync_table(shown, table);
                                         },
                                         Qt::QueuedConnection);
                                 },
                                 nullptr,
                                 {},
                                 {}});
}

// Reduces a whole edited map to the cells that changed. A shape that no longer matches the tune's
// value is ignored, because the flat index below would then point at other cells.
void TuneTablePages::table_edited(const std::string& name, const MapData& map) {
    if (context_.refreshing) return;
    const TuneValue* value = context_.tune->find(name);
    if (!value || map.rows != value->rows || map.cols != value->cols) return;
    std::vector<std::pair<std::size_t, double>> cells;
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c) {
            // Cells are numbered row by row: in a 16-column table, row 2, column 3 is 2 * 16 + 3 =
            // 35.
            const std::size_t index = std::size_t(r) * std::size_t(map.cols) + std::size_t(c);
            const double now = map.values[std::size_t(r)][std::size_t(c)];
            // Written as a negated equality, so a NaN, which equals nothing, counts as changed.
            if (!(now == value->numbers[index])) cells.emplace_back(index, now);
        }
    if (cells.empty()) return;
    // The callback from bind reads this flag to choose between syncing now and later, so it has to
    // cover the whole edit.
    in_view_edit_ = true;
    context_.edit([&] { context_.tune->set_numbers(name, cells); });
    in_view_edit_ = false;
}

void TuneTablePages::sync_table(MapTableView* view, const TableEditorEntry& entry) {
    const std::optional<MapData> map = tune_table_map(*context_.tune, entry);
    if (!map) return;
    const MapData& shown = view->map();
    // A view with steps in its own undo stack is reloaded even when values and axes already agree.
    if (shown.values == map->values && shown.row_axis == map->row_axis &&
        shown.col_axis == map->col_axis && view->undo_stack()->count() == 0)
        return;
    // A new map forgets the selection and the locks; the tuner keeps both.
    const std::optional<CellRect> selection = view->selection();
    std::set<CellIndex> locked = view->locked_cells();
    // The earlier value is put back instead of false, because this can run inside a wider refresh
    // that still needs the flag. While it is true, table_edited returns at once, so set_map cannot
    // write into the tune.
    const bool was_refreshing = context_.refreshing;
    context_.refreshing = true;
    view->set_map(*map);
    context_.refreshing = was_refreshing;
    if (!locked.empty()) view->set_locked_cells(std::move(locked));
    if (selection) view->select(*selection);
}

void TuneTablePages::show_operating_point(const SampleBuffer::Snapshot& snapshot,
                                          const std::string& source) {
    const Sample* newest = snapshot.newest();
    // Only a new sample moves the point: an idle link shows none.
    const bool fresh = newest && snapshot.total != point_total_;
    point_total_ = snapshot.total;
    for (const TableBinding& table : tables_) {
        std::optional<OperatingPoint> point;
        if (fresh) {
            // The table's own channels, from this session's source only.
            const auto x = named_value(*newest, source, table.entry.x_channel);
            const auto y = named_value(*newest, source, table.entry.y_channel);
            // With either channel missing the point stays empty and is cleared below. The lookup
            // uses the map the view holds, so the point agrees with the bins on screen.
            if (x && y) point = locate_operating_point(table.view->map(), *x, *y);
        }
        if (point)
            table.view->set_operating_point(*point, newest->timestamp);
        else
            table.view->clear_operating_point();
        // Read after the view's point was set or cleared, so both drawings mark the same place.
        if (table.surface) table.surface->set_marker(table.view->surface_marker());
    }
}

MapTableView* TuneTablePages::front_view() const {
    return tables_.empty() ? nullptr : tables_.front().view;
}

// A missing bin or text that is no number leaves a message in context_.error and the tune as it
// was; otherwise the result is that of context_.edit.
bool TuneTablePages::edit_bin(Qt::Orientation axis, int index, const QString& typed) {
    if (tables_.empty()) return false;
    const TableEditorEntry& entry = tables_.front().entry;
    const std::string& bins = axis == Qt::Horizontal ? entry.x_bins : entry.y_bins;
    const TuneValue* value = context_.tune->find(bins);
    if (!value || !value->is_numeric() || index < 0 ||
        std::size_t(index) >= value->numbers.size()) {
        context_.error->setText("La tabla no tiene ese valor de eje en el tune");
        return false;
    }
    const auto number = typed_number(typed);
    if (!number) {
        context_.error->setText("«" + typed + "» no es un número");
        return false;
    }
    return context_.edit([&] { context_.tune->set_number(bins, std::size_t(index), *number); });
}

void TuneTablePages::open_bin_editor(MapTableView* view, Qt::Orientation axis, int section) {
    QHeaderView* header =
        axis == Qt::Horizontal ? view->grid()->horizontalHeader() : view->grid()->verticalHeader();
    const auto found = std::find_if(tables_.begin(), tables_.end(),
                                    [view](const TableBinding& t) { return t.view == view; });
    if (found == tables_.end()) return;
    const std::string& bins = axis == Qt::Horizontal ? found->entry.x_bins : found->entry.y_bins;
    const TuneValue* value = context_.tune->find(bins);
    if (!value || !value->is_numeric() || std::size_t(section) >= value->cells.size()) return;
    // A small editor over the bin itself, as a cell is edited; Enter keeps, Escape leaves it.
    auto* editor = new QLineEdit(header->viewport());
    editor->setObjectName("tune_bin_editor");
    editor->setText(to_qstring(context_.tune->shown_cell(*value, std::size_t(section))));
    editor->selectAll();
    // The editor is a child of the header's viewport, so it is placed in viewport coordinates,
    // which already account for scrolling.
    const int position = header->sectionViewportPosition(section);
    const int size = header->sectionSize(section);
    if (axis == Qt::Horizontal)
        editor->setGeometry(position, 0, std::max(size, 60), header->height());
    else
        editor->setGeometry(0, position, std::max(header->width(), 60), size);
    // Return makes QLineEdit emit returnPressed and then editingFinished. The shared flag lets the
    // first handler win, so the second does nothing for an entry already taken.
    auto done = std::make_shared<bool>(false);
    QObject::connect(editor, &QLineEdit::returnPressed, context_.owner,
                     [this, editor, axis, section, done] {
                         if (*done) return;
                         *done = true;
                         // The text is copied before the edit can refresh the page. The editor is
                         // still emitting this signal, so it is deleted later, not here.
                         const QString typed = editor->text();
                         editor->deleteLater();
                         // The bin goes through the table in front: the first one, as the page
                         // has one.
                         if (!tables_.empty()) edit_bin(axis, section, typed);
                     });
    QObject::connect(editor, &QLineEdit::editingFinished, editor, [editor, done] {
        if (*done) return;
        *done = true;
        editor->deleteLater();
    });
    editor->show();
    editor->setFocus();
}

}  // namespace qz

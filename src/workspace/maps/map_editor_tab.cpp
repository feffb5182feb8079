/*
 * Builds the map editor tab and keeps its views of map A in step: the table, where cells are
 * edited, and the surface, which draws the map in 3D or as curves. An edit in the table comes back
 * as a whole map, overwrites the window's map A and redraws the surface. A map from outside goes
 * the other way, into map A first and then into both views. The table also holds the undo stack
 * and the clean state, from which come the "*" by the name, the unsaved-changes question and the
 * clearing of outdated status text. When map A came from a tune, its origin is kept so that the
 * table can be saved into a copy of that tune.
 */
#include "workspace/maps/map_editor_tab.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "maps/map_files.h"
#include "maps/map_hover.h"
#include "maps/operating_point.h"
#include "maps/tune/tune_import.h"
#include "maps/tune/tune_save.h"
#include "text/errors.h"
#include "text/qt/qt_path.h"
#include "widgets/map_table_view.h"
#include "widgets/palette.h"
#include "widgets/surface_canvas.h"
#include "widgets/tooltip.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/map_file_chooser.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/style_helpers.h"
#include "workspace/common/window_settings.h"

namespace qz {

namespace {

const std::vector<FileType> MAP_OPEN_TYPES = {{"Mapas MSQ/BIN", "*.msq *.MSQ *.bin *.BIN"},
                                              {"Todos", "*.*"}};
const std::vector<FileType> MAP_SAVE_TYPES = {{"QZ Motor MSQ", "*.msq"}, {"QZ Motor BIN", "*.bin"}};

QLabel* panel_label(const QString& text, const Color& color) {
    return styled_label(text, color, COLORS.panel);
}

QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The surface knows two drawing modes, so the table view falls into "3d". That lets the hidden
// surface take edits while the table is in front.
std::string mode_text(MapView view) {
    return view == MapView::curves_2d ? "2d" : "3d";
}

const std::vector<FileType> TUNE_SAVE_TYPES = {{"Tune XML", "*.msq"}};

// Hands every pointer motion over a widget to `on_move`, beside the widget's own handling.
class MotionWatcher : public QObject {
public:
    // The watched widget becomes the watcher's parent, so both are destroyed together and nobody
    // else has to hold the pointer.
    MotionWatcher(QWidget* widget, std::function<void(QPointF)> on_move)
        : QObject(widget), on_move_(std::move(on_move)) {
        // Without tracking, Qt sends move events only while a mouse button is held down.
        widget->setMouseTracking(true);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            on_move_(static_cast<QMouseEvent*>(event)->position());
        // The base filter returns false, so the event goes on to the widget's own handlers.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QPointF)> on_move_;
};

}  // namespace

// The widgets are created without a parent; the layouts and the stack adopt them as they are
// added, so Qt deletes them with the tab. The raw member pointers own nothing.
MapEditorTab::MapEditorTab(MapData& map_a, StatusLines& lines, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), map_a_(map_a), lines_(lines), dialogs_(dialogs) {
    setObjectName("map_editor_tab");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    auto* surface_holder = new QWidget;
    auto* surface_layout = new QVBoxLayout(surface_holder);
    surface_layout->setContentsMargins(8, 8, 8, 8);
    surface_ = new SurfaceCanvas;
    surface_->setObjectName("map_surface");
    surface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    table_ = new MapTableView;
    table_->setObjectName("map_table_view");
    views_ = new QStackedWidget;
    views_->addWidget(surface_);
    views_->addWidget(table_);
    definition_warning_ = new QLabel;
    definition_warning_->setObjectName("map_definition_warning");
    definition_warning_->setWordWrap(true);
    definition_warning_->setStyleSheet(
        QString("background: %1; color: #000000; padding: 6px;").arg(COLORS.amber.qname()));
    definition_warning_->hide();
    surface_layout->addWidget(definition_warning_);
    surface_layout->addWidget(views_);
    // The table sends the complete edited map, not a difference, so map A is replaced whole. The
    // table is not given the map back, since it already shows it.
    connect(table_, &MapTableView::map_edited, this, [this](const MapData& edited) {
        map_a_ = edited;
        surface_->set_map(map_a_, mode_text(view_));
    });
    // After every edit, undo and redo, once the stack knows which command is the last.
    connect(table_->undo_stack(), &QUndoStack::indexChanged, this, [this] { drop_stale_status(); });
    // The signal to the window has the opposite sense: clean true goes out as modified false. The
    // name is rewritten first because its "*" follows the same state.
    connect(table_, &MapTableView::clean_changed, this, [this](bool clean) {
        show_name();
        emit modified_changed(!clean);
    });
    connect(table_, &MapTableView::edit_refused, this, [this](const QString& message) {
        // Locked cells are the user's own choice, not a fault: a line says it, no box.
        if (message == QString::fromUtf8(LOCKED_CELLS_UNCHANGED))
            lines_.set_status_text(message);
        else
            dialogs_.show_error("Operación no realizada", message);
    });
    grid->addWidget(surface_holder, 0, 0);
    new MotionWatcher(surface_,
                      [this](QPointF at) { guarded(dialogs_, [&] { hover_at(at.x(), at.y()); }); });
    surface_->set_map(map_a_, mode_text(view_));

    auto* panel_holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(panel_holder);
    holder_layout->setContentsMargins(0, 8, 8, 8);
    auto* panel = new QFrame;
    panel->setObjectName("map_panel");
    panel->setStyleSheet(
        QString("QFrame#map_panel { background: %1; border: 0; }").arg(COLORS.panel.qname()));
    // Exactly 240 px whatever the name label holds.
    panel->setFixedWidth(240);
    holder_layout->addWidget(panel);
    grid->addWidget(panel_holder, 0, 1);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(0);
    // Each item has its vertical space above and below, as the items stack.
    auto add = [column](QWidget* item, int space, bool stretched) {
        column->addSpacing(space);
        column->addWidget(item, 0, stretched ? Qt::Alignment() : Qt::AlignLeft);
        column->addSpacing(space);
    };
    auto button = [this](const QString& text, const char* name, std::function<void()> command) {
        return command_button(text, name, dialogs_, std::move(command));
    };

    QLabel* title = panel_label("CONTROLES DEL MAPA", COLORS.blue);
    title->setFont(arial(11, true));
    add(title, 14, false);
    add(button("Abrir .MSQ / .BIN", "open_map_button", [this] { open_map(); }), 5, true);
    add(button("Guardar mapa", "save_map_button", [this] { save_map(); }), 5, true);
    add(button("Duplicar mapa", "duplicate_map_button", [this] { emit duplicate_requested(); }), 5,
        true);
    QPushButton* analyze =
        button("Analizar VE…", "analyze_ve_button", [this] { emit analysis_requested(); });
    Tooltip::attach(analyze,
                    "Propone una tabla de VE corregida a partir del AFR registrado; nada se "
                    "aplica sin tu confirmación y nada se escribe en la ECU.");
    add(analyze, 5, true);
    save_tune_ = button("Guardar tune como…", "save_tune_button", [this] { save_tune_copy(); });
    // Stays disabled until a table of a tune is opened, because a copy needs a tune to start from.
    save_tune_->setEnabled(false);
    Tooltip::attach(save_tune_,
                    "Escribe una copia del tune con esta tabla editada; el original no se toca. "
                    "Esa copia es la que se graba en la ECU con la herramienta del firmware.");
    add(save_tune_, 5, true);
    add(separator(), 14, true);

    add(panel_label("Vista", COLORS.silver), 0, false);
    view_3d_ = new QRadioButton("Superficie 3D");
    view_3d_->setObjectName("view_3d_radio");
    view_2d_ = new QRadioButton("Curvas 2D");
    view_2d_->setObjectName("view_2d_radio");
    view_table_ = new QRadioButton("Tabla");
    view_table_->setObjectName("view_table_radio");
    auto* group = new QButtonGroup(panel);
    for (QRadioButton* radio : {view_3d_, view_2d_, view_table_}) {
        group->addButton(radio);
        // The panel's dark look, as every other item on it.
        radio->setStyleSheet(
            QString("QRadioButton { color: %1; background: %2; }"
                    "QRadioButton::indicator { width: 10px; height: 10px; border-radius: 6px;"
                    " border: 1px solid %3; background: %4; }"
                    "QRadioButton::indicator:checked { background: %5; border-color: %5; }")
                .arg(COLORS.silver.qname(), COLORS.panel.qname(), COLORS.muted.qname(),
                     COLORS.panel2.qname(), COLORS.blue.qname()));
        add(radio, 5, false);
    }
    // Checked before the toggled signals are connected, so set_view does not run while the panel
    // is still being built. It matches the initial value of view_.
    view_3d_->setChecked(true);
    // One click toggles two radios, the one going off and the one coming on. Acting on the latter
    // alone makes each click change the view once.
    connect(view_3d_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded(dialogs_, [this] { set_view(MapView::surface_3d); });
    });
    connect(view_2d_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded(dialogs_, [this] { set_view(MapView::curves_2d); });
    });
    connect(view_table_, &QRadioButton::toggled, this, [this](bool on) {
        if (on) guarded(dialogs_, [this] { set_view(MapView::table); });
    });
    add(separator(), 14, true);

    add(panel_label("Mapa activo", COLORS.muted), 0, false);
    name_ = panel_label(QString::fromStdString(map_a_.name), COLORS.white);
    name_->setObjectName("map_name_label");
    name_->setWordWrap(true);
    // The panel's 240 px less two margins of 14 leaves 212, so a label of 200 fits and long names
    // wrap instead of being cut.
    name_->setFixedWidth(200);
    add(name_, 5, false);
    QLabel* format = panel_label("MSQ compatible / BIN QZMB", COLORS.muted);
    format->setObjectName("map_format_label");
    Tooltip::attach(format,
                    "Pasa el ratón sobre la superficie para ver fila, columna, valor y una nota de "
                    "ajuste.");
    add(format, 4, false);
    column->addStretch(1);
    // The start-up map fills the Tabla view as an opened one would; the name label exists now
    // for what the view tells when it takes a map.
    table_->set_map(map_a_);
}

// Serves both the radios and calls from code, such as restoring the settings, so it also brings
// the radios into line with the view.
void MapEditorTab::set_view(MapView view) {
    view_ = view;
    // Checking a radio from code would emit toggled and enter this method again through the
    // constructor's connections; the blockers hold that back until the method returns.
    const QSignalBlocker block_3d(view_3d_);
    const QSignalBlocker block_2d(view_2d_);
    const QSignalBlocker block_table(view_table_);
    view_3d_->setChecked(view == MapView::surface_3d);
    view_2d_->setChecked(view == MapView::curves_2d);
    view_table_->setChecked(view == MapView::table);
    views_->setCurrentWidget(view == MapView::table ? static_cast<QWidget*>(table_) : surface_);
    // The surface needs the map again because its mode may have changed. Going to the table needs
    // no refresh, as the table already holds map A.
    if (view != MapView::table) surface_->set_map(map_a_, mode_text(view_));
}

MapEditorTab::~MapEditorTab() {
    // The table and its stack are children, deleted by the QWidget base destructor after this
    // class's own members are gone, while connections to the tab still exist. A change of index at
    // that point would run drop_stale_status on a half-destroyed tab.
    disconnect(table_->undo_stack(), nullptr, this, nullptr);
}

// Both values are used when the next file is read; a map already open is not read again or
// relabelled.
void MapEditorTab::set_table_editors(std::vector<TableEditorEntry> editors, std::string signature) {
    editors_ = std::move(editors);
    definition_signature_ = std::move(signature);
}

bool MapEditorTab::modified() const {
    return !table_->is_clean();
}

// True means the caller may replace map A. Nothing is thrown away here: after "discard" the edits
// remain until a new map is actually taken.
bool MapEditorTab::confirm_discard() {
    if (!modified()) return true;
    switch (dialogs_.ask_unsaved("El mapa A tiene cambios sin guardar. ¿Guardarlos?")) {
        case UnsavedAnswer::save:
            // What was opened is what is saved: a table of a tune goes back into a tune copy.
            if (tune_)
                save_tune_copy();
            else
                save_map();
            // The save may have been cancelled in its file dialog or have failed. The table is
            // then still modified, so the result is false and the edits are kept.
            return !modified();
        case UnsavedAnswer::discard:
            return true;
        case UnsavedAnswer::cancel:
            break;
    }
    return false;
}

// Meant to be called repeatedly with the latest samples. With a total of 500 the point is drawn; a
// second call still at 500 clears it, and 501 draws it again.
void MapEditorTab::show_operating_point(const SampleBuffer::Snapshot& snapshot) {
    const Sample* newest = snapshot.newest();
    // Nothing moves while no new sample arrives: an idle link shows no operating point.
    if (!newest || snapshot.total == point_total_) {
        if (newest && snapshot.total == point_total_) {
            table_->clear_operating_point();
            surface_->set_marker(std::nullopt);
        }
        return;
    }
    point_total_ = snapshot.total;
    // Without rpm there is no point to place. A missing map or tps reading is passed as NAN, so
    // that it cannot be mistaken for a real zero.
    const std::optional<OperatingPoint> point =
        newest->has(Channel::rpm)
            ? operating_point_for_sample(map_a_, newest->rpm,
                                         newest->has(Channel::map) ? newest->map : NAN,
                                         newest->has(Channel::tps) ? newest->tps : NAN)
            : std::nullopt;
    if (point)
        table_->set_operating_point(*point, newest->timestamp);
    else
        table_->clear_operating_point();
    // The surface takes its marker from the table, so the table must be set or cleared first;
    // otherwise the surface would show the previous point.
    surface_->set_marker(table_->surface_marker());
}

// The menu gets the table's own action objects, not copies, so menu and table share one enabled
// state and one handler for each command.
void MapEditorTab::add_edit_actions(QMenu& edit) const {
    edit.addAction(table_->action("table_undo"));
    edit.addAction(table_->action("table_redo"));
    edit.addSeparator();
    edit.addAction(table_->action("table_copy"));
    edit.addAction(table_->action("table_paste"));
}

const std::set<CellIndex>& MapEditorTab::locked_cells() const {
    return table_->locked_cells();
}

// Map A is not written here; it follows when the table reports map_edited, the same path as an
// edit made by hand.
void MapEditorTab::write_cells(const QString& name,
                               const std::vector<std::pair<CellIndex, double>>& cells) {
    table_->write_cells(name, cells);
}

void MapEditorTab::hover_at(double x, double y) {
    // The drawn size goes in with the position, so the pixels can be related to the surface as it
    // is now. Where there is no text, the previous hover line stays.
    const std::optional<std::string> text =
        map_hover_text(map_a_, x, y, surface_->draw_width(), surface_->draw_height());
    if (text) lines_.set_hover(QString::fromStdString(*text));
}

void MapEditorTab::show_name() {
    // A "*" while map A has edits not saved yet.
    name_->setText(QString::fromStdString(map_a_.name) + (modified() ? " *" : ""));
}

// Runs after each change of the undo index and whenever a map is shown. It touches just two kinds
// of status text and leaves other messages alone.
void MapEditorTab::drop_stale_status() {
    QString status = lines_.status();
    // "sin ejes" spoke of the file just saved; the map in hand has changed since.
    const qsizetype axes_note = status.indexOf(QString::fromUtf8(" · sin ejes"));
    // Cuts from the separator onwards: "X · sin ejes" becomes "X". The shortened text is also what
    // the check below looks at.
    if (axes_note >= 0) {
        status.truncate(axes_note);
        lines_.set_status_text(status);
    }
    // The proposal stays "applied" only while it is the last edit of map A.
    if (status.startsWith("PROPUESTA DE VE APLICADA")) {
        const QUndoStack* stack = table_->undo_stack();
        // The index counts the commands now applied, so with an index of 3 the last one is command
        // 2. At 0 everything is undone and there is no last command, which also counts as the
        // proposal no longer being applied.
        const QUndoCommand* last =
            stack->index() > 0 ? stack->command(stack->index() - 1) : nullptr;
        if (!last || last->text() != "Propuesta de VE")
            lines_.set_status_text("MAPA A EDITADO · " + QString::fromStdString(map_a_.name));
    }
}

// The table takes the map before the name is written, because the "*" is read from the table's
// clean state.
void MapEditorTab::show_map() {
    table_->set_map(map_a_);
    show_name();
    surface_->set_map(map_a_, mode_text(view_));
    drop_stale_status();
}

// Replaces map A without asking about unsaved edits, so a caller that must keep them runs
// confirm_discard first. The map is no longer tied to a tune file, so the origin is dropped and
// saving a tune copy is switched off.
void MapEditorTab::set_map(const MapData& map) {
    map_a_ = map;
    tune_.reset();
    save_tune_->setEnabled(false);
    emit tune_available(false);
    show_map();
}

void MapEditorTab::open_map() {
    // The question about unsaved edits comes before the file dialog, so a user who cancels it is
    // not asked for a file.
    if (!confirm_discard()) return;
    const std::optional<QString> file = dialogs_.open_file(MAP_OPEN_TYPES);
    if (file) read_and_take(*file);  // asked once: the answer above stands
}

void MapEditorTab::open_map_file(const QString& file) {
    if (!confirm_discard()) return;
    read_and_take(file);
}

// The file is read completely before anything changes, so a cancelled table choice or an
// unreadable file leaves map A, its edits and its tune origin as they were.
void MapEditorTab::read_and_take(const QString& file) {
    std::optional<ChosenMap> chosen =
        read_map_file(dialogs_, file, editors_, definition_signature_);
    if (chosen) take_map(std::move(*chosen), file);
}

void MapEditorTab::take_map(ChosenMap chosen, const QString& file) {
    map_a_ = std::move(chosen.map);
    tune_ = std::move(chosen.tune);
    definition_warning_->setText(chosen.definition_warning);
    definition_warning_->setVisible(!chosen.definition_warning.isEmpty());
    save_tune_->setEnabled(tune_.has_value());
    emit tune_available(tune_.has_value());
    show_map();
    // Set after show_map, which may rewrite an outdated status and would otherwise work on this
    // new text. An empty import text, as with a plain map, leaves the status line alone.
    if (!chosen.tune_status.isEmpty()) lines_.set_status_text(chosen.tune_status);
    // Emitted last, when the map, the views and the tune state already belong to the new file, so
    // a listener finds the tab consistent.
    emit map_opened(file);
}

void MapEditorTab::save_map() {
    const std::optional<QString> chosen = dialogs_.save_file(".msq", MAP_SAVE_TYPES);
    if (!chosen) return;
    const std::filesystem::path path = to_fs_path(*chosen);
    // The dialog offers ".msq", the name tuners' own XML tunes carry: writing our JSON over one
    // would destroy the tune.
    if (is_xml_tune_file(path)) {
        dialogs_.show_error("No se pudo guardar",
                            QString::fromUtf8(TUNE_OVERWRITE_REFUSED_MESSAGE));
        return;
    }
    MapSaveReport report;
    try {
        // The qualifier is needed: inside the class, plain save_map names the member, which takes
        // no arguments.
        report = qz::save_map(map_a_, path);
    } catch (const Error& e) {
        // A folder that refuses the file, or a map the format cannot hold (refused before any
        // file was touched).
        dialogs_.show_error("No se pudo guardar", QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a successful write. After a refusal or an error the table stays modified,
    // which confirm_discard relies on to stop the map being replaced.
    table_->mark_saved();
    lines_.set_status_text(QString::fromStdString(
        map_saved_status(QFileInfo(*chosen).fileName().toStdString(), report)));
}

// Does nothing when map A did not come from a tune, whatever triggered the call.
void MapEditorTab::save_tune_copy() {
    if (!tune_) return;
    const std::optional<QString> chosen = dialogs_.save_file(".msq", TUNE_SAVE_TYPES);
    if (!chosen) return;
    try {
        // The file opened at first is the source each time, not the copy written last, because
        // tune_ is not changed by saving. A second copy therefore starts from the opened tune and
        // holds the table as it is now.
        qz::save_tune_copy(tune_->file, to_fs_path(*chosen), tune_->constant, map_a_);
    } catch (const Error& e) {
        dialogs_.show_error("No se pudo guardar", QString::fromUtf8(e.what()));
        return;
    }
    table_->mark_saved();
    lines_.set_status_text(
        QString::fromStdString(tune_saved_status(to_fs_path(*chosen), tune_->constant)));
}

void MapEditorTab::save(QSettings& settings) const {
    settings.setValue(settings_key::MAP_VIEW, view_ == MapView::curves_2d ? QString("2d")
                                              : view_ == MapView::table   ? QString("table")
                                                                          : QString("3d"));
}

// An absent or unknown value, and "3d" itself, leave the current view alone; in a new tab that is
// the 3D surface.
void MapEditorTab::restore(const QSettings& settings) {
    const QString view = settings.value(settings_key::MAP_VIEW).toString();
    if (view == "2d") set_view(MapView::curves_2d);
    if (view == "table") set_view(MapView::table);
}

}  // namespace qz

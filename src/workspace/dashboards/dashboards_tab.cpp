/*
 * Runs the dashboards tab: it shows one of the open documents in a single view, edits it, and
 * loads and saves it. An edit is worked out as a before and after pair by the functions in edits,
 * goes through apply_edit onto the document's undo stack, and comes back through
 * set_document_dashboard, which updates document, view and panel. Live data enters by
 * show_snapshot, which also drives the alarm text in the status line. From the end of the
 * constructor on there is at least one document, and much of the code calls current() on that
 * promise.
 */
#include "workspace/dashboards/dashboards_tab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <functional>

#include "dashboards/dashboard_defaults.h"
#include "dashboards/dashboard_edits.h"
#include "telemetry/channels.h"
#include "text/errors.h"
#include "text/qt/qt_path.h"
#include "text/qt/qt_text.h"
#include "widgets/dashboard_view.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/dashboards/dashboard_settings_panel.h"

namespace qz {

namespace {

const std::vector<FileType> DASHBOARD_TYPES = {{"Tablero QZ", "*.qzdash"}};

// A palette entry: a click adds its widget at the canvas's top left corner; a drag places it where
// it is dropped on the canvas.
class PaletteButton : public QPushButton {
public:
    explicit PaletteButton(WidgetKind kind)
        : QPushButton(to_qstring(std::string(widget_kind_label(kind)))), kind_(kind) {}

protected:
    // Remembers where the press began and lets the button handle it as usual, so a press without a
    // drag still ends as a click.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressed_at_ = event->position().toPoint();
        QPushButton::mousePressEvent(event);
    }
    // Starts a drag once the pointer is far enough from the press, adding the horizontal and
    // vertical distances. If the platform's drag distance is 10 pixels, 6 across and 5 down make
    // 11 and start it; 4 and 5 make 9 and remain an ordinary move.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_at_ || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - *pressed_at_).manhattanLength() <
                QApplication::startDragDistance())
            return QPushButton::mouseMoveEvent(event);
        // Cleared before the drag runs, so later moves cannot start a second one without a new
        // press.
        pressed_at_.reset();
        setDown(false);  // a drag is not a click
        const std::string_view key = widget_kind_key(kind_);
        auto* data = new QMimeData;
        // The key is a string_view, which need not end in a zero byte, so its length is passed
        // along.
        data->setData(WIDGET_KIND_MIME, QByteArray(key.data(), static_cast<qsizetype>(key.size())));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(grab());
        // Blocks in its own event loop until the drop or the cancel. The drag owns the data set on
        // it.
        drag->exec(Qt::CopyAction);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressed_at_.reset();
        QPushButton::mouseReleaseEvent(event);
    }

private:
    WidgetKind kind_;
    std::optional<QPoint> pressed_at_;
};

// One step of the undo history: the dashboard before and after a change, applied to the
// document it was made on.
class DashboardStep : public QUndoCommand {
public:
    using Apply = std::function<void(const Dashboard&)>;
    // Both dashboards are whole copies, so undo and redo replace the document's content and have
    // no change to work out in reverse.
    DashboardStep(Apply apply, Dashboard before, Dashboard after, const QString& text)
        : QUndoCommand(text),
          apply_(std::move(apply)),
          before_(std::move(before)),
          after_(std::move(after)) {}
    void undo() override { apply_(before_); }
    // QUndoStack calls this as soon as the step is pushed, so pushing is also what makes the edit
    // the first time.
    void redo() override { apply_(after_); }

private:
    Apply apply_;
    Dashboard before_;
    Dashboard after_;
};

}  // namespace

DashboardsTab::DashboardsTab(Dialogs& dialogs, StatusLines& lines, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), lines_(lines) {
    setObjectName("dashboards_tab");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(build_toolbar());
    auto* body = new QHBoxLayout;
    view_holder_ = new QWidget;
    auto* holder_layout = new QVBoxLayout(view_holder_);
    holder_layout->setContentsMargins(0, 0, 0, 0);
    view_ = new DashboardView;
    view_->setObjectName("dashboard_view");
    holder_layout->addWidget(view_);
    body->addWidget(view_holder_, 1);
    body->addWidget(build_side_panel());
    layout->addLayout(body, 1);

    // The chooser is rebuilt from here when an edit, an undo or a save changes a document's
    // unsaved mark.
    connect(&documents_, &DashboardDocuments::names_changed, this, [this] { refresh_names(); });
    connect(view_, &DashboardView::selection_changed, this,
            [this](std::optional<int> index) { fill_panel(index); });
    connect(view_, &DashboardView::geometry_edited, this,
            [this](int index, QRectF place) { place_widget(index, place); });
    // A drop brings its position, while a click on the palette passes none. Either way the new
    // widget ends up selected, ready for the panel.
    connect(view_, &DashboardView::widget_dropped, this, [this](WidgetKind kind, QPointF at) {
        guarded(dialogs_, [&] {
            if (auto i = add_widget(kind, at.x(), at.y())) view_->set_selected(*i);
        });
    });

    // Comes after the layout and the connections, because showing a document touches the view, the
    // chooser and the settings panel.
    add_document(default_dashboard(), {}, true);
    set_edit_mode(false);
}

DashboardsTab::~DashboardsTab() {
    // The full-screen window is a top-level window of its own: it goes with the tab.
    delete full_window_;
}

QWidget* DashboardsTab::build_toolbar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel("Tablero:"));
    chooser_ = new QComboBox;
    chooser_->setObjectName("dashboard_chooser");
    chooser_->setMinimumContentsLength(22);
    // The activated signal comes from a choice by the user and not from changes made in code, so
    // refresh_names can refill the list without switching documents.
    connect(chooser_, &QComboBox::activated, this, [this](int index) { set_current_index(index); });
    row->addWidget(chooser_);
    row->addWidget(command_button("Nuevo", "dashboard_new", dialogs_, [this] { new_dashboard(); }));
    row->addWidget(command_button("Abrir…", "dashboard_open", dialogs_, [this] { open_file(); }));
    row->addWidget(command_button("Guardar", "dashboard_save", dialogs_, [this] { save_file(); }));
    row->addWidget(
        command_button("Guardar como…", "dashboard_save_as", dialogs_, [this] { save_file_as(); }));
    row->addWidget(
        command_button("Cerrar", "dashboard_close", dialogs_, [this] { close_current(); }));
    row->addStretch(1);
    undo_button_ = command_button("Deshacer", "dashboard_undo", dialogs_, [this] {
        // The stack is looked up at the click, so the button acts on the document shown then.
        if (undo_stack()) undo_stack()->undo();
    });
    redo_button_ = command_button("Rehacer", "dashboard_redo", dialogs_, [this] {
        if (undo_stack()) undo_stack()->redo();
    });
    row->addWidget(undo_button_);
    row->addWidget(redo_button_);
    edit_switch_ = new QCheckBox("Editar");
    edit_switch_->setObjectName("dashboard_edit");
    connect(edit_switch_, &QCheckBox::toggled, this, [this](bool on) { set_edit_mode(on); });
    row->addWidget(edit_switch_);
    row->addWidget(command_button("Pantalla completa", "dashboard_full_screen", dialogs_,
                                  [this] { toggle_full_screen(); }));
    return bar;
}

QWidget* DashboardsTab::build_side_panel() {
    side_panel_ = new QWidget;
    side_panel_->setObjectName("dashboard_side_panel");
    side_panel_->setFixedWidth(290);
    auto* column = new QVBoxLayout(side_panel_);
    column->setContentsMargins(4, 0, 0, 0);

    column->addWidget(new QLabel("Añadir"));
    auto* palette = new QGridLayout;
    int n = 0;
    for (WidgetKind kind : ALL_WIDGET_KINDS) {
        auto* button = new PaletteButton(kind);
        button->setObjectName("dashboard_add");
        connect(button, &QPushButton::clicked, this, [this, kind] {
            guarded(dialogs_, [&] {
                if (auto i = add_widget(kind)) view_->set_selected(*i);
            });
        });
        // Fills two columns row by row: the fourth button has n = 3 and goes to row 1, column 1.
        palette->addWidget(button, n / 2, n % 2);
        ++n;
    }
    column->addLayout(palette);
    auto* actions = new QHBoxLayout;
    actions->addWidget(command_button("Copiar", "dashboard_copy", dialogs_, [this] {
        if (const auto at = view_->selected())
            if (auto i = copy_widget(*at)) view_->set_selected(*i);
    }));
    actions->addWidget(command_button("Eliminar", "dashboard_delete", dialogs_, [this] {
        if (const auto at = view_->selected()) delete_widget(*at);
    }));
    column->addLayout(actions);

    settings_panel_ = new DashboardSettingsPanel;
    column->addWidget(settings_panel_);
    column->addWidget(command_button("Aplicar", "dashboard_apply", dialogs_, [this] {
        const auto at = view_->selected();
        if (!at) return;
        // A reference into the live dashboard, used up before the edit: settings returns a
        // complete widget of its own, so replacing the dashboard afterwards does not disturb it.
        const DashboardWidget& base = current_dashboard().widgets[static_cast<std::size_t>(*at)];
        configure_widget(*at, settings_panel_->settings(base, definition_.gauges));
    }));
    column->addStretch(1);
    return side_panel_;
}

// Prefers the definition's front page, but falls back on the standard dashboard when there is no
// page or it yields no widgets, rather than returning that empty result.
Dashboard DashboardsTab::default_dashboard() const {
    if (!front_page_.empty()) {
        Dashboard d = front_page_dashboard(front_page_, definition_.gauges);
        if (!d.widgets.empty()) return d;
    }
    return standard_dashboard();
}

void DashboardsTab::add_document(Dashboard dashboard, QString path, bool is_default) {
    documents_.add(std::move(dashboard), std::move(path), is_default);
    show_current();
}

// Choosing the document already shown, or an index out of range, leaves the view untouched.
void DashboardsTab::set_current_index(int index) {
    if (index == current_index() || !documents_.set_current_index(index)) return;
    show_current();
}

const Dashboard& DashboardsTab::current_dashboard() const {
    return documents_.current().dashboard;
}

QString DashboardsTab::current_path() const {
    return documents_.current().path;
}

// Null when no document is current; the toolbar's undo and redo test for it.
QUndoStack* DashboardsTab::undo_stack() const {
    if (current_index() < 0) return nullptr;
    return documents_.current().undo.get();
}

// Must follow a change of the current document, since the view and the panel do not watch the list
// themselves.
void DashboardsTab::show_current() {
    view_->set_dashboard(current_dashboard());
    view_->set_extra_names(definition_.names, definition_.source);
    // Replays the last samples received, so a dashboard just opened or chosen need not wait for
    // the next snapshot to show values.
    if (!last_snapshot_.recent.empty()) view_->show_samples(last_snapshot_.recent);
    refresh_names();
    fill_panel(view_->selected());
}

void DashboardsTab::refresh_names() {
    chooser_->clear();
    chooser_->addItems(documents_.names());
    chooser_->setCurrentIndex(current_index());
}

void DashboardsTab::set_edit_mode(bool on) {
    edit_mode_ = on;
    // Setting the switch raises toggled, which calls this method again. The test ends the loop
    // there: the second call finds the switch already right.
    if (edit_switch_->isChecked() != on) edit_switch_->setChecked(on);
    view_->set_edit_mode(on);
    side_panel_->setVisible(on);
    undo_button_->setVisible(on);
    redo_button_->setVisible(on);
    emit edit_mode_changed(on);
}

// The end point of edits, undo and redo alike. The document is updated even when it is not the one
// shown; the view and the panel follow only if it is.
void DashboardsTab::set_document_dashboard(DashboardDocument* doc, const Dashboard& dashboard) {
    doc->dashboard = dashboard;
    // From the first edit on, the document no longer counts as the program's default, and undoing
    // that edit does not make it one again.
    doc->is_default = false;
    if (&documents_.current() != doc) return;
    // Read before the view gets the new dashboard and put back after, so an edit leaves the same
    // index selected.
    const std::optional<int> selected = view_->selected();
    view_->set_dashboard(doc->dashboard);
    if (!last_snapshot_.recent.empty()) view_->show_samples(last_snapshot_.recent);
    if (selected) view_->set_selected(*selected);
    fill_panel(view_->selected());
}

// Turns an edit's result into an undo step. A refusal is shown to the user, and a result without
// an after state changes nothing and gives false.
bool DashboardsTab::apply_edit(const DashboardEditResult& edit) {
    if (!edit.refusal.empty()) dialogs_.show_error("Widget no válido", to_qstring(edit.refusal));
    if (!edit.after) return false;
    DashboardDocument* doc = &documents_.current();
    // The step keeps a plain pointer to the document. That holds because the document stays at its
    // address while the list grows and owns the stack that owns the step, so the step does not
    // outlive it.
    const auto apply = [this, doc](const Dashboard& d) { set_document_dashboard(doc, d); };
    // The current dashboard is copied as the before state first; the push then applies the after
    // state at once through redo.
    doc->undo->push(new DashboardStep(apply, doc->dashboard, *edit.after, to_qstring(edit.step)));
    return true;
}

// Gives the new widget's index so that callers can select it, or nothing outside edit mode or when
// the edit was not made. Without x and y the position is left to the edit function.
std::optional<int> DashboardsTab::add_widget(WidgetKind kind, std::optional<double> x,
                                             std::optional<double> y) {
    if (!edit_mode_) return std::nullopt;
    const DashboardEditResult edit =
        edits::add_widget(current_dashboard(), kind, x, y, definition_.gauges);
    if (!apply_edit(edit)) return std::nullopt;
    return edit.added;
}

bool DashboardsTab::place_widget(int index, QRectF place) {
    if (!edit_mode_) return false;
    return apply_edit(edits::place_widget(current_dashboard(), index, place));
}

std::optional<int> DashboardsTab::copy_widget(int index) {
    if (!edit_mode_) return std::nullopt;
    const DashboardEditResult edit = edits::copy_widget(current_dashboard(), index);
    if (!apply_edit(edit)) return std::nullopt;
    return edit.added;
}

bool DashboardsTab::delete_widget(int index) {
    if (!edit_mode_) return false;
    const DashboardEditResult edit = edits::delete_widget(current_dashboard(), index);
    // Tested before the selection is touched, so a deletion that changes nothing also leaves the
    // selection alone.
    if (!edit.changed()) return false;
    // Has to come before apply_edit, which would otherwise put the old index back: after deleting
    // widget 1 of 0, 1 and 2, index 1 would select the former widget 2.
    view_->set_selected(std::nullopt);
    return apply_edit(edit);
}

bool DashboardsTab::configure_widget(int index, const DashboardWidget& settings) {
    if (!edit_mode_) return false;
    return apply_edit(edits::configure_widget(current_dashboard(), index, settings));
}

std::vector<std::string> DashboardsTab::offered_channels() const {
    std::vector<std::string> keys;
    // The built-in channels come first, then the names the definition adds.
    for (const ChannelInfo& info : channel_table()) keys.emplace_back(info.key);
    keys.insert(keys.end(), definition_.names.begin(), definition_.names.end());
    return keys;
}

void DashboardsTab::fill_panel(std::optional<int> index) {
    const std::vector<DashboardWidget>& widgets = current_dashboard().widgets;
    // An index past the end counts as no selection and disables the fields: with 3 widgets, 2 is
    // the last one accepted. Undoing an addition can leave such an index.
    const bool has = index && *index < static_cast<int>(widgets.size());
    settings_panel_->show_widget(has ? &widgets[static_cast<std::size_t>(*index)] : nullptr,
                                 offered_channels());
}

void DashboardsTab::set_definition_channels(DefinitionGaugeChannels channels) {
    definition_ = std::move(channels);
    view_->set_extra_names(definition_.names, definition_.source);
    fill_panel(view_->selected());
}

// Remade defaults read definition_.gauges too, so set_definition_channels has to be called first
// for them to use the new definition's gauges.
void DashboardsTab::set_front_page(FrontPage page) {
    front_page_ = std::move(page);
    // Only an untouched default follows the definition; a designed dashboard stays as it is.
    for (int i = 0; i < documents_.count(); ++i) {
        DashboardDocument& doc = documents_.at(i);
        // An empty undo history, no file and the default mark must all hold. The replacement is
        // written straight into the document, so it adds no undo step and no unsaved mark.
        if (doc.is_default && doc.path.isEmpty() && doc.undo->count() == 0)
            doc.dashboard = default_dashboard();
    }
    show_current();
}

void DashboardsTab::set_alarm_sound(bool on) {
    alarm_sound_ = on;
    // The menu entry exists only after add_option_actions, which takes its first state from
    // alarm_sound_; the two calls may therefore come in either order.
    if (alarm_action_) alarm_action_->setChecked(on);
}

void DashboardsTab::add_file_actions(QMenu& file) {
    auto add = [this, &file](const QString& text, const char* name,
                             void (DashboardsTab::*command)()) {
        // The method pointer is captured by value because the action runs long after this function
        // has returned. It works on the document that is current at that moment.
        QAction* action = file.addAction(text, this, [this, command] {
            guarded(dialogs_, [this, command] { (this->*command)(); });
        });
        action->setObjectName(name);
    };
    add("Abrir tablero…", "dashboard_open_action", &DashboardsTab::open_file);
    add("Guardar tablero", "dashboard_save_action", &DashboardsTab::save_file);
    add("Guardar tablero como…", "dashboard_save_as_action", &DashboardsTab::save_file_as);
}

void DashboardsTab::add_option_actions(QMenu& options) {
    alarm_action_ = options.addAction("Sonido de alarma");
    alarm_action_->setObjectName("alarm_sound_action");
    alarm_action_->setCheckable(true);
    alarm_action_->setChecked(alarm_sound_);
    connect(alarm_action_, &QAction::toggled, this, [this](bool on) { alarm_sound_ = on; });
}

// Passes live data to the view and keeps the status line in step with alarms. Suppose A is raised,
// then B: the line shows A, then B. When B ends while A is on, A's text returns; when A ends too,
// the line gets back what it said before A.
void DashboardsTab::show_snapshot(const SampleBuffer::Snapshot& snapshot) {
    // A new session is announced to the view before its first samples are shown.
    if (snapshot.session != last_snapshot_.session) view_->start_session();
    // Kept so that switching or editing dashboards can show these samples again.
    last_snapshot_ = snapshot;
    const std::vector<std::string> raised = view_->show_samples(snapshot.recent);
    if (!raised.empty()) {
        // One line in the status line for the first alarm raised now.
        if (!alarm_status_) {
            // Saved for the first alarm only. A second alarm would otherwise store the first one's
            // text as the line to go back to.
            status_before_alarm_ = lines_.status();
            color_before_alarm_ = lines_.status_color();
        }
        alarm_status_ = to_qstring(raised.front());
        const std::vector<WidgetState>& states = view_->monitor().states();
        // Finds the widget behind the text shown, so that later snapshots can follow its value. If
        // several have the same text, the first is taken.
        for (std::size_t i = 0; i < states.size(); ++i)
            if (states[i].alarm && states[i].alarm_text == raised.front()) {
                alarm_widget_ = i;
                break;
            }
        lines_.set_status(*alarm_status_, COLORS.red);
        // One beep per snapshot that raises alarms, however many it raises.
        if (alarm_sound_) QApplication::beep();
    } else if (alarm_status_ && !view_->monitor().any_alarm()) {
        // Every alarm is over: the line says again what it said before, unless something else
        // has written it since.
        if (lines_.status() == *alarm_status_)
            lines_.set_status(status_before_alarm_, color_before_alarm_);
        // Forgotten even when another message has taken the line, so the next alarm saves the
        // status afresh.
        alarm_status_.reset();
    } else if (alarm_status_ && lines_.status() == *alarm_status_) {
        // While the alarm lasts the line follows its value; when the alarm shown is over, the
        // next one still on takes its place.
        const std::vector<WidgetState>& states = view_->monitor().states();
        // The index is checked against the list because the dashboard shown may have changed since
        // the alarm was raised and have fewer widgets.
        if (alarm_widget_ >= states.size() || !states[alarm_widget_].alarm)
            for (std::size_t i = 0; i < states.size(); ++i)
                if (states[i].alarm) {
                    alarm_widget_ = i;
                    break;
                }
        // Writes the line only when the text differs from the one already there.
        if (alarm_widget_ < states.size() && states[alarm_widget_].alarm &&
            to_qstring(states[alarm_widget_].alarm_text) != *alarm_status_) {
            alarm_status_ = to_qstring(states[alarm_widget_].alarm_text);
            lines_.set_status(*alarm_status_, COLORS.red);
        }
    }
}

void DashboardsTab::new_dashboard() {
    Dashboard d;
    d.title = "Tablero nuevo";
    // It has no path, so its first save asks for a file.
    add_document(std::move(d), {}, false);
    set_edit_mode(true);
}

void DashboardsTab::open_file() {
    const auto path = dialogs_.open_file(DASHBOARD_TYPES);
    if (path) open_path(*path);
}

bool DashboardsTab::open_path(const QString& path) {
    try {
        // Loading comes before adding, so a file that cannot be read leaves the open documents as
        // they were.
        Dashboard d = load_dashboard(to_fs_path(path));
        add_document(std::move(d), path, false);
        lines_.set_status_text("TABLERO ABIERTO · " + QFileInfo(path).fileName());
        return true;
    } catch (const Error& e) {
        dialogs_.show_error("Tablero no válido", QString::fromUtf8(e.what()));
        return false;
    }
}

// A document without a file goes through the save dialog. Cancelling there saves nothing and
// leaves the undo stack as it was, which is how close_current and confirm_discard notice.
void DashboardsTab::save_file() {
    if (current_path().isEmpty()) return save_file_as();
    save_to(current_path());
}

void DashboardsTab::save_file_as() {
    const auto path = dialogs_.save_file(".qzdash", DASHBOARD_TYPES);
    if (path) save_to(*path);
}

bool DashboardsTab::save_to(const QString& path) {
    DashboardDocument& doc = documents_.current();
    try {
        // Written before the document is touched: on failure it keeps its old path and its unsaved
        // mark.
        save_dashboard(doc.dashboard, to_fs_path(path));
    } catch (const Error& e) {
        dialogs_.show_error("Error al guardar el tablero", QString::fromUtf8(e.what()));
        return false;
    }
    // Set before setClean, whose signal rebuilds the chooser at once and must find the new name.
    doc.path = path;
    doc.is_default = false;
    doc.undo->setClean();
    // Still needed after setClean: saving an unedited document under another name changes no clean
    // state, so no signal comes.
    refresh_names();
    lines_.set_status_text("TABLERO GUARDADO · " + QFileInfo(path).fileName());
    return true;
}

void DashboardsTab::close_current() {
    DashboardDocument& doc = documents_.current();
    if (!doc.undo->isClean()) {
        const UnsavedAnswer answer = dialogs_.ask_unsaved("El tablero tiene cambios sin guardar.");
        if (answer == UnsavedAnswer::cancel) return;
        if (answer == UnsavedAnswer::save) {
            save_file();
            // Still unsaved means the dialog was cancelled or the writing failed; closing now
            // would lose the edits.
            if (!doc.undo->isClean()) return;
        }
    }
    // Destroys the document, so doc must not be used from here on.
    documents_.close_current();
    if (documents_.empty()) {
        // Closing the last dashboard opens a default one in its place, which keeps the tab from
        // being left without a current document.
        add_document(default_dashboard(), {}, true);
        return;
    }
    show_current();
}

// Asks about each edited document in turn and gives false as soon as the user cancels or a save
// does not go through. Nothing is closed here: if the first is discarded and the second cancelled,
// both stay open with their edits.
bool DashboardsTab::confirm_discard() {
    for (int index = 0; index < dashboard_count(); ++index) {
        DashboardDocument& doc = documents_.at(index);
        if (doc.undo->isClean()) continue;
        // Shows the user the dashboard in question, and makes save_file below act on it, since
        // that saves the current document.
        set_current_index(index);
        const QString name = doc.path.isEmpty()
                                 ? QString("El tablero")
                                 : "El tablero «" + QFileInfo(doc.path).fileName() + "»";
        switch (dialogs_.ask_unsaved(name + " tiene cambios sin guardar.")) {
            case UnsavedAnswer::save:
                save_file();
                if (!doc.undo->isClean()) return false;
                break;
            case UnsavedAnswer::discard:
                break;
            case UnsavedAnswer::cancel:
                return false;
        }
    }
    return true;
}

// One view serves both places and is moved between them, so its dashboard goes along and nothing
// has to be copied.
void DashboardsTab::toggle_full_screen() {
    if (full_window_) {
        // Back into the tab.
        view_holder_->layout()->addWidget(view_);
        view_->show();
        // The view has moved out by now, or it would be destroyed with the window. Deletion is put
        // off because the call may come from a shortcut that belongs to this window.
        full_window_->deleteLater();
        full_window_ = nullptr;
        // Gives the view back its editing state. Going full screen turned it off in the view alone
        // and left edit_mode_ as it was.
        set_edit_mode(edit_mode_);
        emit full_screen_changed(false);
        return;
    }
    // Nothing is edited full screen: the mouse only looks.
    view_->set_edit_mode(false);
    full_window_ = new QWidget(nullptr, Qt::Window);
    full_window_->setObjectName("dashboard_full_screen_window");
    full_window_->setWindowTitle(to_qstring(current_dashboard().title));
    auto* layout = new QVBoxLayout(full_window_);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the view to this layout takes it out of the tab and makes the window its parent.
    layout->addWidget(view_);
    // Escape and F11 both leave, by calling this same method again while the window exists.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_F11)}) {
        auto* leave = new QShortcut(keys, full_window_);
        connect(leave, &QShortcut::activated, this, [this] { toggle_full_screen(); });
    }
    full_window_->showFullScreen();
    emit full_screen_changed(true);
}

// The group keeps short keys such as "current" and "open" apart from other settings; restore has
// to open the same one.
void DashboardsTab::save(QSettings& settings) const {
    settings.beginGroup("dashboards");
    settings.setValue("alarm_sound", alarm_sound_);
    documents_.save(settings);
    settings.endGroup();
}

void DashboardsTab::restore(QSettings& settings) {
    settings.beginGroup("dashboards");
    set_alarm_sound(settings.value("alarm_sound", false).toBool());
    // Defaults are remade from the front page and gauges known at this moment. If those arrive
    // later, set_front_page makes the untouched ones again.
    const auto restored = documents_.restore(settings, [this] { return default_dashboard(); });
    settings.endGroup();
    // With nothing restored, the documents already open stay and the view is still right.
    if (restored.replaced) show_current();
    // Reported even when other dashboards did come back, so the user learns which ones are
    // missing.
    if (!restored.lost.isEmpty())
        lines_.set_status_text("TABLEROS NO RECUPERADOS · " + restored.lost.join(", "));
}

}  // namespace qz

/*
 * Opens, saves and compares tunes for the tab that shows them, and lists the restore points of the
 * open file. Opening runs through confirm_discard, then read_tune, which joins the tune with the
 * loaded definition where their signatures allow it, and then hands both to the tab. file_ and
 * from_ecu_ record where the open tune came from; saving, the question about unsaved changes and
 * the ECU check depend on them, so they change only once an open or a save has succeeded. The
 * comparisons, whether with the ECU, a restore point or between two files, end in show_comparison,
 * which builds a window that needs neither tune afterwards.
 */
#include "workspace/tune/tune_workbench.h"

#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>

#include "definitions/firmware_signature.h"
#include "definitions/tune_definition.h"
#include "maps/map_compare.h"
#include "maps/tune/tune_axes.h"
#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_model.h"
#include "maps/tune/tune_store.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/qt/qt_path.h"
#include "text/qt/qt_text.h"
#include "widgets/difference_heat_map.h"
#include "widgets/map_table_model.h"
#include "widgets/palette.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/key_bindings.h"
#include "workspace/common/status_lines.h"
#include "workspace/session/definition_state.h"
#include "workspace/tune/tune_tab.h"

namespace qz {

namespace {

const std::vector<FileType> TUNE_TYPES = {{"Tune", "*.msq"}, {"Todos", "*.*"}};

// A difference at the decimals its two values use (75.55 − 70 is 5.55, not 5.549999999999997).
std::string difference_text(double difference, const TuneValue* a, const TuneValue* b) {
    // The count comes from every number in both values, not just the cell with the largest
    // difference: with 70 and 71.5 in one and 75.55 in the other it is 2. A null value adds
    // nothing.
    int decimals = 0;
    for (const TuneValue* value : {a, b})
        if (value)
            for (const double number : value->numbers)
                decimals = std::max(decimals, text::decimals_used(number, 6));
    // Rounding through text and back removes the binary tail; if the text does not parse, the raw
    // difference is shown.
    return text::shortest(
        text::parse_decimal(text::fixed(difference, decimals)).value_or(difference));
}

QString file_name(const QString& file) {
    return QFileInfo(file).fileName();
}

// There is no default case, so a compiler that checks enum switches can point out a new kind;
// until it gets a word here, its text is empty.
QString kind_text(DifferenceKind kind) {
    switch (kind) {
        case DifferenceKind::value:
            return "valor";
        case DifferenceKind::shape:
            return "forma";
        case DifferenceKind::units:
            return "unidades";
        case DifferenceKind::digits:
            return "decimales";
        case DifferenceKind::kind:
            return "tipo";
    }
    return {};
}

QString joined(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) list << to_qstring(name);
    return list.join(", ");
}

}  // namespace

// The window is the QObject parent and deletes this object with itself. The other arguments are
// kept as references and have to outlive it.
TuneWorkbench::TuneWorkbench(TuneTab& tab, const DefinitionState& definition, StatusLines& lines,
                             Dialogs& dialogs, QWidget& window)
    : QObject(&window),
      tab_(tab),
      definition_(definition),
      lines_(lines),
      dialogs_(dialogs),
      window_(window) {
    for (const QKeySequence& keys : standard_keys(QKeySequence::Undo, Qt::CTRL | Qt::Key_Z))
        add_history_key(keys, &TuneTab::undo);
    for (const QKeySequence& keys : standard_keys_and(QKeySequence::Redo, Qt::CTRL | Qt::Key_Y))
        add_history_key(keys, &TuneTab::redo);
}

void TuneWorkbench::add_history_key(const QKeySequence& keys, void (TuneTab::*command)()) {
    // The tune's own history, only while its tab shows: elsewhere the map table keeps the keys.
    auto* shortcut = new QShortcut(keys, &tab_);
    shortcut->setContext(Qt::WindowShortcut);
    // The lambda copies these two pointers instead of capturing this, and the tab is the receiver,
    // so the connection ends with the tab.
    TuneTab* tab = &tab_;
    Dialogs* dialogs = &dialogs_;
    connect(shortcut, &QShortcut::activated, tab,
            [tab, dialogs, command] { guarded(*dialogs, [tab, command] { (tab->*command)(); }); });
}

void TuneWorkbench::add_file_actions(QMenu& file) {
    // The menu is captured by reference, which holds because add is used only during this call;
    // the action's own lambda keeps just this and the command.
    auto add = [this, &file](const QString& text, const char* name,
                             void (TuneWorkbench::*command)()) {
        QAction* action = file.addAction(text, this, [this, command] {
            guarded(dialogs_, [this, command] { (this->*command)(); });
        });
        action->setObjectName(name);
    };
    add("Abrir tune…", "tune_open_action", &TuneWorkbench::open_tune);
    add("Guardar tune completo como…", "tune_save_whole_action", &TuneWorkbench::save_tune_as);
    add("Puntos de restauración…", "tune_restore_points_action",
        &TuneWorkbench::show_restore_points);
    add("Comparar tunes…", "tune_compare_action", &TuneWorkbench::compare_tunes);
}

// Returns nothing, after telling the user, when the file cannot be read. A definition that is
// absent, invalid or refused is no failure: the tune comes back without it and read stays empty.
// ask says whether the user may be asked about a definition of another version.
std::optional<TuneModel> TuneWorkbench::read_tune(const QString& file,
                                                  std::optional<TuneDefinition>& read,
                                                  QString& warning, bool ask) {
    std::optional<TuneModel> tune;
    try {
        tune = TuneModel::read_file(to_fs_path(file));
    } catch (const Error& e) {  // unreadable, or no tune
        dialogs_.show_error("No se pudo abrir el tune", to_qstring(e.what()));
        return std::nullopt;
    }
    apply_loaded_definition(*tune, read, warning, ask);
    return tune;
}

// Leaves the tune as it was read unless the definition is accepted; read is filled only in the
// cases where the definition was also applied, so the two always agree.
void TuneWorkbench::apply_loaded_definition(TuneModel& tune, std::optional<TuneDefinition>& read,
                                            QString& warning, bool ask) {
    if (!definition_.definition_file()) return;
    // The loaded definition's text with the tune's own settings: its units and limits follow them.
    TuneDefinition definition;
    try {
        definition = read_tune_definition(
            *definition_.definition_file()->preprocessed_with(tune.definition_settings()));
    } catch (const Error& e) {
        dialogs_.show_error("Definición no válida", to_qstring(e.what()));
        return;
    }
    const SignatureCheck check = check_signatures(tune.signature(), definition.signature);
    if (check.agreement == SignatureAgreement::other_firmware) {
        dialogs_.show_error("Firma distinta",
                            to_qstring(check.message()) + " El tune se abre sin la definición.");
        return;
    }
    // With ask false a nearby version is turned down without a question, so only callers that pass
    // true can end up with a partly matching definition.
    if (check.agreement == SignatureAgreement::other_version) {
        // Most of a tune fits a nearby version; what does not is left read-only and listed.
        if (!ask ||
            !dialogs_.confirm("Otra versión del firmware",
                              to_qstring(check.message()) + " Los valores que no coincidan quedarán de solo "
                                                   "lectura.",
                              "Usar esta definición de todos modos"))
            return;
        // The definition has to be applied first: lock_unmatched takes no argument and works on
        // what the tune then holds. The names it returns go into the warning the tab shows.
        tune.apply_definition(definition);
        const std::vector<std::string> locked = tune.lock_unmatched();
        warning = to_qstring(check.message());
        warning += locked.empty()
                       ? QString(" Todas las constantes coinciden.")
                       : " Quedan de solo lectura porque no coinciden: " + joined(locked) + ".";
        read = std::move(definition);
        return;
    }
    // Neither other firmware nor another version: the definition is used with no question and no
    // warning.
    tune.apply_definition(definition);
    read = std::move(definition);
}

void TuneWorkbench::open_tune() {
    if (const std::optional<QString> chosen = dialogs_.open_file(TUNE_TYPES))
        open_tune_file(*chosen);
}

// The question about unsaved changes comes first, while file_ still names the old tune's file,
// because answering with save writes there. If the user cancels or the new file cannot be read,
// the tab, file_ and from_ecu_ stay as they were.
bool TuneWorkbench::open_tune_file(const QString& file) {
    if (!confirm_discard()) return false;
    std::optional<TuneDefinition> definition;
    QString warning;
    std::optional<TuneModel> tune = read_tune(file, definition, warning, true);
    if (!tune) return false;
    tab_.set_tune(std::make_unique<TuneModel>(std::move(*tune)), std::move(definition));
    tab_.set_definition_warning(warning);
    tab_.set_source_name(file_name(file));
    file_ = file;
    from_ecu_ = false;
    lines_.set_status_text("TUNE ABIERTO · " + file_name(file));
    emit tune_opened(file);
    return true;
}

// Never asks, so a definition of another version is not joined and the result is empty. An invalid
// definition or one for other firmware still shows its error.
std::optional<TuneDefinition> TuneWorkbench::join_loaded_definition(TuneModel& tune) {
    std::optional<TuneDefinition> definition;
    QString unused;
    apply_loaded_definition(tune, definition, unused, false);
    return definition;
}

// Takes the tune and definition by value: on a cancelled discard they are simply dropped and the
// open tune stays. The empty warning replaces one left by an earlier file.
bool TuneWorkbench::open_ecu_tune(TuneModel tune, std::optional<TuneDefinition> definition,
                                  const QString& title) {
    if (!confirm_discard()) return false;
    tab_.set_tune(std::make_unique<TuneModel>(std::move(tune)), std::move(definition));
    tab_.set_definition_warning(QString());
    tab_.set_source_name(title);
    // With no file, a later save from confirm_discard has to ask for a name, and the signal below
    // carries an empty path.
    file_.clear();
    from_ecu_ = true;
    emit tune_opened(QString());
    return true;
}

// from_ecu_ stays true after a save, but save_tune_to sets file_, so a tune read from the ECU
// stops counting here once it has been written to a file, even if nothing was changed.
bool TuneWorkbench::holds_unchanged_ecu_tune() const {
    return from_ecu_ && file_.isEmpty() && tab_.tune() && !tab_.tune()->modified();
}

bool TuneWorkbench::compare_with_ecu(const TuneModel& ecu, const QString& ecu_name) {
    const TuneModel* open = tab_.tune();
    if (!open) return false;
    // The qualifier is needed: inside the class, the member compare_tunes hides the free function.
    const TuneComparison comparison = qz::compare_tunes(*open, ecu);
    // Constants found on one side only count as differences too: 4 changed, 1 only in the file and
    // 2 only in the ECU give 7.
    const std::size_t differences =
        comparison.changed.size() + comparison.only_in_a.size() + comparison.only_in_b.size();
    const QString name = file_.isEmpty() ? QString("Tune abierto") : file_name(file_);
    show_comparison(*open, name, ecu, ecu_name);
    lines_.set_status_text(
        differences == 0
            ? QString("El archivo coincide con la ECU")
            : to_qstring(text::integer(static_cast<std::int64_t>(differences))) +
                  (differences == 1 ? " diferencia con la ECU" : " diferencias con la ECU"));
    return true;
}

void TuneWorkbench::save_tune_as() {
    if (!tab_.tune()) {
        dialogs_.show_info("Sin tune", "Abre un tune antes de guardarlo.");
        return;
    }
    // Cancelling here leaves the tune modified, which is how confirm_discard learns that nothing
    // was saved.
    const std::optional<QString> chosen = dialogs_.save_file(".msq", TUNE_TYPES);
    if (chosen) save_tune_to(*chosen);
}

bool TuneWorkbench::save_tune_to(const QString& file) {
    if (!tab_.tune()) return false;
    // A restore point is made only when the save replaces a file; then the tuner may describe
    // the version being written, whose note goes with it into its own restore point later.
    std::string note;
    if (QFileInfo::exists(file)) {
        const std::optional<QString> typed = dialogs_.ask_text(
            "Nota de la versión",
            "«" + file_name(file) +
                "» como estaba queda como punto de restauración. Nota de la versión que se "
                "guarda ahora (opcional):");
        // Cancelling the note cancels the whole save; an empty note that is accepted goes on
        // without one.
        if (!typed) return false;
        note = typed->trimmed().toStdString();
    }
    std::optional<std::filesystem::path> point;
    try {
        // If this throws, neither mark_saved nor the change of file_ below happens, so the tune
        // still counts as modified and keeps its earlier file.
        point = save_tune(*tab_.tune(), to_fs_path(file), note);
    } catch (const Error& e) {
        dialogs_.show_error("No se pudo guardar el tune", to_qstring(e.what()));
        return false;
    }
    tab_.tune()->mark_saved();
    file_ = file;
    lines_.set_status_text("TUNE GUARDADO · " + file_name(file) +
                           (point ? QString(" · punto de restauración creado") : QString()));
    return true;
}

// True means the caller may replace the open tune: there is none, it has no changes, they were
// saved, or the user gave them up.
bool TuneWorkbench::confirm_discard() {
    TuneModel* tune = tab_.tune();
    if (!tune || !tune->modified()) return true;
    const QString name =
        file_.isEmpty() ? QString("El tune") : "El tune «" + file_name(file_) + "»";
    switch (dialogs_.ask_unsaved(name + " tiene cambios sin guardar.")) {
        case UnsavedAnswer::save:
            if (file_.isEmpty())
                save_tune_as();
            else
                save_tune_to(file_);
            // The outcome is read from the tune, not from the save calls. A cancelled file dialog,
            // a cancelled note and a failed write all leave it modified, and the caller then stops
            // instead of losing the changes.
            return !tune->modified();
        case UnsavedAnswer::discard:
            return true;
        case UnsavedAnswer::cancel:
            break;
    }
    return false;
}

// name is both the object name and the key by which the old window is found, so windows with
// different names can stand side by side: a comparison opened from the restore points leaves that
// list open.
QDialog* TuneWorkbench::new_window(const char* name, const QString& title) {
    // One window of each kind: a new list or comparison replaces the old one.
    if (auto* old = window_.findChild<QDialog*>(name, Qt::FindDirectChildrenOnly)) delete old;
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // Closing destroys the window, so nothing may keep the returned pointer past that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(900, 560);
    return dialog;
}

void TuneWorkbench::show_restore_points() {
    // Restore points are listed by file, so a tune from the ECU that was never saved has none to
    // show.
    if (!tab_.tune() || file_.isEmpty()) {
        dialogs_.show_info("Sin tune",
                           "Abre o guarda un tune para ver sus puntos de restauración.");
        return;
    }
    const std::vector<RestorePoint> points = list_restore_points(to_fs_path(file_));
    if (points.empty()) {
        dialogs_.show_info("Sin puntos de restauración",
                           "Aún no hay puntos de restauración de " + file_name(file_) + ".");
        return;
    }
    QDialog* dialog =
        new_window("restore_points_dialog", "Puntos de restauración · " + file_name(file_));
    auto* column = new QVBoxLayout(dialog);
    // Each point's note describes the version it keeps; the file's own version has its note too.
    const std::string note_now = current_note(to_fs_path(file_));
    auto* current = new QLabel("Versión actual de " + file_name(file_) + ": " +
                                   (note_now.empty() ? QString("sin nota") : to_qstring(note_now)),
                               dialog);
    current->setObjectName("restore_points_current_note");
    column->addWidget(current);
    auto* table = new QTableWidget(static_cast<int>(points.size()), 3);
    table->setObjectName("restore_points_table");
    table->setHorizontalHeaderLabels(
        {"Fecha", "Nota de esa versión", "Constantes que difieren del tune actual"});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Newest first: the one a tuner most often goes back to.
    for (int row = 0; row < table->rowCount(); ++row) {
        // Reads the list from its end: with 5 points, row 0 shows points[4] and row 4 shows
        // points[0].
        const RestorePoint& point = points[points.size() - 1 - std::size_t(row)];
        // Worked out against the tune as it is now; edits made while the window stays open do not
        // update this column.
        const std::vector<std::string> differ = restore_point_differences(point, *tab_.tune());
        table->setItem(row, 0, new QTableWidgetItem(to_qstring(point.date)));
        table->setItem(row, 1, new QTableWidgetItem(point.note.empty() ? "—" : to_qstring(point.note)));
        table->setItem(row, 2, new QTableWidgetItem(differ.empty() ? "ninguna" : joined(differ)));
    }
    table->resizeColumnsToContents();
    table->selectRow(0);
    column->addWidget(table);
    // Holds its own copy of the points, because the buttons use it long after this function has
    // returned. It has to turn rows into points the same way as the loop that filled the table, or
    // the buttons would act on another point.
    auto chosen = [this, table, points]() -> std::optional<RestorePoint> {
        const int row = table->currentRow();
        if (row < 0 || row >= static_cast<int>(points.size())) return std::nullopt;
        return points[points.size() - 1 - std::size_t(row)];
    };
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(command_button(
        "Comparar con el tune actual", "restore_point_compare", dialogs_, [this, chosen] {
            const auto point = chosen();
            // The window does not block the rest of the program, so the tab is asked again at each
            // click.
            if (!point || !tab_.tune()) return;
            std::optional<TuneDefinition> unused;
            // Passing false for ask keeps the comparison free of questions: a point from another
            // version is compared without the definition.
            QString no_warning;
            std::optional<TuneModel> old =
                read_tune(from_fs_path(point->file), unused, no_warning, false);
            if (!old) return;
            show_comparison(*old, "Punto " + to_qstring(point->date), *tab_.tune(), "Tune actual");
        }));
    buttons->addWidget(
        command_button("Abrir", "restore_point_open", dialogs_, [this, chosen, dialog] {
            const auto point = chosen();
            if (!point) return;
            // The list closes only if the point was really opened; after a cancelled discard or a
            // failed read it stays for another choice. WA_DeleteOnClose deletes through the event
            // loop, so the button outlives its own click handler.
            if (open_tune_file(from_fs_path(point->file))) dialog->close();
        }));
    buttons->addWidget(
        command_button("Cerrar", "restore_point_close", dialogs_, [dialog] { dialog->close(); }));
    column->addLayout(buttons);
    dialog->show();
}

// Works on two files and leaves the open tune alone. Both are compared as read, with no definition
// applied, and if either dialog is cancelled or either file fails, no window appears.
void TuneWorkbench::compare_tunes() {
    const std::optional<QString> first = dialogs_.open_file(TUNE_TYPES);
    if (!first) return;
    const std::optional<QString> second = dialogs_.open_file(TUNE_TYPES);
    if (!second) return;
    std::optional<TuneModel> a;
    std::optional<TuneModel> b;
    try {
        a = TuneModel::read_file(to_fs_path(*first));
        b = TuneModel::read_file(to_fs_path(*second));
    } catch (const Error& e) {
        dialogs_.show_error("No se pudo abrir el tune", to_qstring(e.what()));
        return;
    }
    show_comparison(*a, file_name(*first), *b, file_name(*second));
}

// Both tunes are used only during this call. What the window needs later, such as differences,
// labels and names, is copied, so a caller may pass a tune that it drops straight afterwards, as
// the restore point comparison does.
QDialog* TuneWorkbench::show_comparison(const TuneModel& a, const QString& a_name,
                                        const TuneModel& b, const QString& b_name) {
    const TuneComparison comparison = qz::compare_tunes(a, b);
    QDialog* dialog = new_window("tune_comparison_dialog", a_name + "  →  " + b_name);
    auto* column = new QVBoxLayout(dialog);
    auto* summary = new QLabel(
        comparison.equal()
            ? QString("Los dos tunes tienen los mismos valores.")
            : to_qstring(text::integer(static_cast<std::int64_t>(comparison.changed.size()))) +
                  " constantes difieren · " +
                  to_qstring(text::integer(static_cast<std::int64_t>(comparison.only_in_a.size()))) +
                  " solo en " + a_name + " · " +
                  to_qstring(text::integer(static_cast<std::int64_t>(comparison.only_in_b.size()))) +
                  " solo en " + b_name);
    summary->setObjectName("tune_comparison_summary");
    column->addWidget(summary);

    auto* tree = new QTreeWidget;
    tree->setObjectName("tune_comparison");
    tree->setHeaderLabels(
        {"Constante", a_name + "  →  " + b_name, "Celdas cambiadas", "Mayor diferencia"});
    for (const ValueDifference& d : comparison.changed) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, to_qstring(d.name));
        // The key by which the selection handler finds the heat map. Cell rows and the groups for
        // one-sided constants do not carry it: the handler climbs from a cell to this item, and a
        // group leads to no map.
        item->setData(0, Qt::UserRole, to_qstring(d.name));
        // Numbers at each value's digits, as the tab shows them.
        const TuneValue* in_a = a.find(d.name);
        const TuneValue* in_b = b.find(d.name);
        const auto before = [&](const std::string& text) {
            // Digits apply to values only; for a changed shape, unit or type the text is shown as
            // the comparison gave it.
            return to_qstring(in_a && d.what == DifferenceKind::value ? a.shown_text(*in_a, text) : text);
        };
        const auto after = [&](const std::string& text) {
            return to_qstring(in_b && d.what == DifferenceKind::value ? b.shown_text(*in_b, text) : text);
        };
        // Column 1 shows the kind and both texts when something other than the value differs, the
        // one cell of a single value, or the whole texts when no cells are listed. A table with
        // changed cells leaves it empty and shows each cell as a child row.
        if (d.what != DifferenceKind::value)
            item->setText(1, kind_text(d.what) + ": " + to_qstring(d.before) + " → " + to_qstring(d.after));
        else if (d.single && !d.cells.empty())
            item->setText(1, before(d.cells.front().before) + " → " + after(d.cells.front().after));
        else if (d.single || d.cells.empty())
            item->setText(1, before(d.before) + " → " + after(d.after));
        if (!d.single && !d.cells.empty()) {
            item->setText(2, to_qstring(text::integer(static_cast<std::int64_t>(d.cells.size()))));
            for (const TuneCellDifference& cell : d.cells) {
                auto* child = new QTreeWidgetItem(item);
                // Rows and columns count from 0 in the data and from 1 on screen.
                child->setText(0, "fila " + to_qstring(text::integer(cell.row + 1)) + ", columna " +
                                      to_qstring(text::integer(cell.col + 1)));
                child->setText(1, before(cell.before) + " → " + after(cell.after));
            }
        }
        if (d.numeric && d.what == DifferenceKind::value)
            item->setText(3, to_qstring(difference_text(d.largest, a.find(d.name), b.find(d.name))));
    }
    // An empty list adds no group, so a heading always has at least one name under it.
    auto only = [tree](const QString& title, const std::vector<std::string>& names) {
        if (names.empty()) return;
        auto* group = new QTreeWidgetItem(tree);
        group->setText(0, title);
        group->setForeground(0, COLORS.muted.qcolor());
        for (const std::string& name : names) (new QTreeWidgetItem(group))->setText(0, to_qstring(name));
        group->setExpanded(true);
    };
    only("Solo en " + a_name, comparison.only_in_a);
    only("Solo en " + b_name, comparison.only_in_b);
    // Every column as wide as its heading and its texts: long tune names never run together;
    // the list scrolls sideways instead.
    tree->header()->setStretchLastSection(false);
    for (int column = 0; column < 4; ++column)
        tree->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    // Beside the list: the difference heat map of the table or curve chosen in it (B − A).
    struct Heat {
        int rows = 0;
        int cols = 0;
        // B minus A, row by row, already rounded for display.
        std::vector<double> differences;
        std::optional<int> digits;
        QStringList row_labels;  // A's bins with their units; empty: by cell number
        QStringList col_labels;
        QString axes;  // why B was read at A's bins; empty when the bins agree
    };
    // A table of the loaded definition is laid out on its bins, as the tuner reads it.
    const auto entry_of = [this](const std::string& name) -> const TableEditorEntry* {
        // A table without both kinds of bins is passed over here, and its value is then compared
        // by cell number.
        for (const TableEditorEntry& entry : definition_.table_editors())
            if (entry.z_bins == name && !entry.x_bins.empty() && !entry.y_bins.empty())
                return &entry;
        return nullptr;
    };
    // One label for each bin, with the units after a space when there are any. No axis gives an
    // empty list, which makes the heat map fall back to numbers.
    const auto bin_labels = [](const std::optional<MapAxis>& axis) {
        QStringList labels;
        if (!axis) return labels;
        for (const double value : axis->values)
            labels << to_qstring(axis_bin_text(value)) +
                          (axis->units.empty() ? QString() : " " + to_qstring(axis->units));
        return labels;
    };
    // Shared with the selection handler, which keeps the maps alive for as long as the window can
    // use them.
    auto heats = std::make_shared<std::map<QString, Heat>>();
    QTreeWidgetItem* first_table = nullptr;
    std::size_t first_cells = 0;
    for (const ValueDifference& d : comparison.changed) {
        // Single numbers, texts and constants whose shape, units, digits or type differ stay in
        // the list but get no heat map.
        if (!d.numeric || d.single || d.what != DifferenceKind::value) continue;
        const TuneValue* before = a.find(d.name);
        const TuneValue* after = b.find(d.name);
        if (!before || !after) continue;
        if (const TableEditorEntry* entry = entry_of(d.name)) {
            const std::optional<MapData> map_a = tune_table_map(a, *entry);
            std::optional<MapData> map_b = tune_table_map(b, *entry);
            // Both sides need a map with both axes; otherwise the code below compares the stored
            // numbers by position.
            if (map_a && map_b && map_a->row_axis && map_a->col_axis && map_b->row_axis &&
                map_b->col_axis) {
                Heat heat{map_a->rows,
                          map_a->cols,
                          {},
                          std::nullopt,
                          bin_labels(map_a->row_axis),
                          bin_labels(map_a->col_axis),
                          {}};
                // One differing axis is enough. Without this step, cell (2, 3) could stand for
                // 3000 rpm in A and 3500 in B, and the subtraction would mix two operating points.
                if (map_a->row_axis != map_b->row_axis || map_a->col_axis != map_b->col_axis) {
                    // Other bins are other operating points: B is read at A's bins.
                    map_b = interpolate_at_bins(*map_b, *map_a);
                    heat.axes = "Ejes distintos: " + b_name + " tiene otros valores de eje; se " +
                                "compara leyéndolo (interpolado) en los ejes de " + a_name;
                }
                // The finer of the two resolutions, so neither side loses digits: 1 and 2 give 2.
                // A value without a digit count adds 0.
                const int digits = std::max(a.shown_digits(*before).value_or(0),
                                            b.shown_digits(*after).value_or(0));
                for (int r = 0; r < map_a->rows; ++r)
                    for (int c = 0; c < map_a->cols; ++c) {
                        const double old_value = map_a->values[std::size_t(r)][std::size_t(c)];
                        // A cell that B does not have takes A's value, so it shows as no
                        // difference.
                        const double new_value = r < map_b->rows && c < map_b->cols
                                                     ? map_b->values[std::size_t(r)][std::size_t(c)]
                                                     : old_value;
                        const double difference = new_value - old_value;
                        // Rounded as text and parsed back: 11.3 − 11.1 at one digit becomes 0.2
                        // without its binary tail.
                        heat.differences.push_back(
                            text::parse_decimal(text::fixed(difference, digits))
                                .value_or(difference));
                    }
                // Only a strictly larger table takes the lead, so on a tie the earlier one in the
                // comparison stays. A 16 × 16 table with 256 cells replaces a curve of 16.
                if (!first_table || heat.differences.size() > first_cells) {
                    first_table = tree->findItems(to_qstring(d.name), Qt::MatchExactly).value(0);
                    first_cells = heat.differences.size();
                }
                // The heat is moved away here, so its size has to be read before this line.
                heats->emplace(to_qstring(d.name), std::move(heat));
                continue;
            }
        }
        // With different counts the positions do not correspond, so no heat map is made.
        if (before->numbers.size() != after->numbers.size()) continue;
        // Each cell at the decimals its two values use, shown in its shortest form.
        Heat heat{after->rows, after->cols, {}, std::nullopt, {}, {}, {}};
        for (std::size_t i = 0; i < after->numbers.size(); ++i) {
            const double old_value = before->numbers[i];
            const double new_value = after->numbers[i];
            // Chosen cell by cell: 14.7 in A and 14.25 in B use two decimals and give −0.45, while
            // a neighbour with whole numbers is rounded to none.
            const int decimals =
                std::max(text::decimals_used(old_value, 6), text::decimals_used(new_value, 6));
            const double difference = new_value - old_value;
            heat.differences.push_back(
                text::parse_decimal(text::fixed(difference, decimals)).value_or(difference));
        }
        // The largest table or curve is shown first.
        if (!first_table || heat.differences.size() > first_cells) {
            first_table = tree->findItems(to_qstring(d.name), Qt::MatchExactly).value(0);
            first_cells = heat.differences.size();
        }
        heats->emplace(to_qstring(d.name), std::move(heat));
    }
    auto* side = new QWidget;
    auto* side_column = new QVBoxLayout(side);
    side_column->setContentsMargins(0, 0, 0, 0);
    auto* heat_title = new QLabel(side);
    heat_title->setObjectName("tune_comparison_heat_title");
    heat_title->setWordWrap(true);
    auto* heat_map = new DifferenceHeatMap(side);
    heat_map->setObjectName("tune_comparison_heat_map");
    auto* heat_axes = new QLabel(side);
    heat_axes->setObjectName("tune_comparison_axes");
    heat_axes->setWordWrap(true);
    heat_axes->setStyleSheet(
        QString("background: %1; color: #000000; padding: 4px;").arg(COLORS.amber.qname()));
    heat_axes->hide();
    side_column->addWidget(heat_title);
    side_column->addWidget(heat_axes);
    side_column->addWidget(heat_map, 1);
    // Connected before the first table is selected below, since that selection is what fills the
    // heat map when the window opens.
    QObject::connect(
        tree, &QTreeWidget::currentItemChanged, heat_map,
        [heats, heat_map, heat_title, heat_axes, b_name, a_name](QTreeWidgetItem* item) {
            QTreeWidgetItem* top = item;
            while (top && top->parent()) top = top->parent();
            const QString name = top ? top->data(0, Qt::UserRole).toString() : QString();
            const auto found = heats->find(name);
            // Hidden before the lookup, so the note about other axes does not stay when the next
            // choice has no heat map.
            heat_axes->hide();
            if (found == heats->end()) {
                heat_map->clear_differences();
                heat_title->setText(
                    "Elige una tabla o curva que difiera para ver su mapa de "
                    "diferencias");
                return;
            }
            const Heat& heat = found->second;
            // The maps were computed when the window was built; choosing another item only shows a
            // stored result and reads neither tune.
            heat_map->set_differences(heat.rows, heat.cols, heat.differences, heat.digits);
            // Rows and columns named by their bins; the numbers otherwise.
            if (heat.col_labels.size() == heat.cols)
                heat_map->setHorizontalHeaderLabels(heat.col_labels);
            if (heat.row_labels.size() == heat.rows)
                heat_map->setVerticalHeaderLabels(heat.row_labels);
            heat_axes->setText(heat.axes);
            heat_axes->setVisible(!heat.axes.isEmpty());
            heat_title->setText(name + " · diferencia " + b_name + " − " + a_name +
                                " (rojo: sube, azul: baja)");
        });
    auto* splitter = new QSplitter(dialog);
    splitter->addWidget(tree);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    column->addWidget(splitter, 1);
    // Making the item current runs the handler above. With no table or curve to show, nothing is
    // selected here and the title says so, while the list still holds the other differences.
    if (first_table)
        tree->setCurrentItem(first_table);
    else
        heat_title->setText("Ninguna tabla ni curva difiere");
    dialog->show();
    return dialog;
}

}  // namespace qz

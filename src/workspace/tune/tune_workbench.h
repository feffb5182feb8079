#pragma once
// The commands around the TUNE tab: opening a whole tune (read against the loaded definition when
// both name the same firmware), saving it whole with a note for the restore point that keeps the
// file it replaces, listing those restore points, and comparing two tunes side by side.

#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

class QDialog;
class QKeySequence;
class QMenu;
class QWidget;

namespace qz {

class DefinitionState;
class Dialogs;
class StatusLines;
class TuneModel;
class TuneTab;
struct TuneDefinition;

class TuneWorkbench : public QObject {
    Q_OBJECT
public:
    // The restore points and comparisons open as windows of `window`. Undo and redo keys reach
    // the tab's history while it shows.
    TuneWorkbench(TuneTab& tab, const DefinitionState& definition, StatusLines& lines,
                  Dialogs& dialogs, QWidget& window);

    // "Abrir tune…", "Guardar tune completo como…", "Puntos de restauración…" and
    // "Comparar tunes…", each run guarded.
    void add_file_actions(QMenu& file);

    // The file the tune in the tab was opened from or last saved to; empty for none.
    const QString& current_file() const { return file_; }

    // Before the tune in the tab is replaced or the window closes: true when its edits may go
    // (none, saved, or the tuner chose "Descartar"), false for "Cancelar".
    bool confirm_discard();

    void open_tune();
    bool open_tune_file(const QString& file);
    // A tune read out of the ECU, with the loaded definition already joined (`definition`),
    // opened as a document of its own named `title` ("ECU · … · leído 14:05"): it has no file
    // until "Guardar como…". False for "Cancelar" on pending edits.
    bool open_ecu_tune(TuneModel tune, std::optional<TuneDefinition> definition,
                       const QString& title);
    // The loaded definition joined to `tune` as an opened file's is (without asking about another
    // version); the definition when it applies.
    std::optional<TuneDefinition> join_loaded_definition(TuneModel& tune);
    // The tune in the tab came from the ECU (no file) and is unchanged since.
    bool holds_unchanged_ecu_tune() const;
    // The tune in the tab against `ecu`, in the comparison window; the status line says whether
    // they agree. False when the tab holds no tune.
    bool compare_with_ecu(const TuneModel& ecu, const QString& ecu_name);
    void save_tune_as();
    bool save_tune_to(const QString& file);
    void show_restore_points();
    void compare_tunes();
    // The comparison window of `a` (the older) with `b`.
    QDialog* show_comparison(const TuneModel& a, const QString& a_name, const TuneModel& b,
                             const QString& b_name);

signals:
    void tune_opened(const QString& file);

private:
    void add_history_key(const QKeySequence& keys, void (TuneTab::*command)());
    // The tune at `file`, read against the loaded definition when the signatures agree; a box
    // naming both when they are of another firmware. A definition of another version of the same
    // firmware is used when the tuner says so (`ask`; otherwise not), its unmatched values
    // read-only and `warning` naming both versions and those values. Nothing (after its box)
    // when the file cannot be read.
    std::optional<TuneModel> read_tune(const QString& file, std::optional<TuneDefinition>& read,
                                       QString& warning, bool ask);
    // The loaded definition joined to `tune` as read_tune does; `read` gets it when it applies.
    void apply_loaded_definition(TuneModel& tune, std::optional<TuneDefinition>& read,
                                 QString& warning, bool ask);
    QDialog* new_window(const char* name, const QString& title);

    TuneTab& tab_;
    const DefinitionState& definition_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QWidget& window_;
    QString file_;
    bool from_ecu_ = false;
};

}  // namespace qz

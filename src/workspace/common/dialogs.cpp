/*
 * Puts the window's questions to the user as blocking Qt dialogs and turns each outcome into a
 * value: an empty optional, `cancel` or false when the user backs out. open_file() and save_file()
 * share a memory of folders, keyed by the label of the first FileType, read before the dialog
 * opens and written only after a path is chosen. It works once remember_folders_in() has supplied
 * settings; until then no start folder is given. A name from propose_name() waits in a member for
 * the next save_file().
 */
#include "workspace/common/dialogs.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "workspace/common/choice_dialog.h"
#include "workspace/common/fields_dialog.h"

namespace qz {

namespace {

QString filter_text(const std::vector<FileType>& types) {
    QStringList filters;
    for (const FileType& type : types) filters << type.label + " (" + type.pattern + ")";
    return filters.join(";;");
}

}  // namespace

QString with_default_suffix(const QString& path, const QString& default_suffix) {
    const QString name = QFileInfo(path).fileName();
    // A dot counts only with text on both sides of it: "run.csv" (dot at 3, size 7) is kept, while
    // "run" (dot -1) and ".csv" (dot 0) get the suffix. Searching the file name alone keeps dots
    // in folder names from counting.
    const qsizetype dot = name.lastIndexOf('.');
    const bool has_extension = dot > 0 && dot < name.size() - 1;
    return has_extension ? path : path + default_suffix;
}

QString dated_file_name(const QString& stem, const QString& suffix) {
    // The time is written with hyphens because Windows allows no colon in a file name.
    return stem + "_" + QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") + suffix;
}

QString folder_setting_key(const QString& type_label) {
    // Saved settings depend on this text: changing the prefix or a label makes the folders already
    // stored unreachable.
    return "dialogs/folders/" + type_label;
}

QString QtDialogs::start_folder(const std::vector<FileType>& types) const {
    if (!settings_ || types.empty()) return {};
    return settings_->value(folder_setting_key(types.front().label)).toString();
}

void QtDialogs::remember_folder(const std::vector<FileType>& types, const QString& chosen) {
    if (!settings_ || types.empty()) return;
    // Keeps the folder, not the file: "/logs/run.csv" stores "/logs".
    settings_->setValue(folder_setting_key(types.front().label), QFileInfo(chosen).absolutePath());
}

std::optional<QString> QtDialogs::open_file(const std::vector<FileType>& types) {
    const QString path =
        QFileDialog::getOpenFileName(parent_, {}, start_folder(types), filter_text(types));
    // Qt reports a cancel as an empty path; returning here leaves the remembered folder as it was.
    if (path.isEmpty()) return std::nullopt;
    remember_folder(types, path);
    return path;
}

std::optional<QString> QtDialogs::save_file(const QString& default_suffix,
                                            const std::vector<FileType>& types) {
    QFileDialog dialog(parent_, {}, start_folder(types), filter_text(types));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!proposed_name_.isEmpty()) dialog.selectFile(proposed_name_);
    // Cleared before the dialog runs, so a cancelled save uses the name up too and it can't turn
    // up in a later, unrelated save.
    proposed_name_.clear();
    // Qt names the suffix without its dot: ".csv" is passed as "csv".
    dialog.setDefaultSuffix(default_suffix.mid(1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    remember_folder(types, dialog.selectedFiles().first());
    return with_default_suffix(dialog.selectedFiles().first(), default_suffix);
}

void QtDialogs::show_error(const QString& title, const QString& text) {
    QMessageBox::critical(parent_, title, text);
}

void QtDialogs::show_info(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text);
}

std::optional<int> QtDialogs::choose(const QString& title, const QStringList& items, int selected) {
    return choose_grouped(title, items, {}, selected);
}

std::optional<int> QtDialogs::choose_grouped(const QString& title, const QStringList& items,
                                             const QStringList& groups, int selected) {
    ChoiceDialog dialog(title, items, groups, selected, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

UnsavedAnswer QtDialogs::ask_unsaved(const QString& text) {
    QMessageBox box(QMessageBox::Question, "Cambios sin guardar", text, QMessageBox::NoButton,
                    parent_);
    QPushButton* save = box.addButton("Guardar", QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton("Descartar", QMessageBox::DestructiveRole);
    box.addButton("Cancelar", QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    // Tested by button after the box closes; leaving it with Escape matches neither pointer and
    // ends as `cancel`, so edits are dropped only on an explicit "Descartar".
    if (box.clickedButton() == save) return UnsavedAnswer::save;
    if (box.clickedButton() == discard) return UnsavedAnswer::discard;
    return UnsavedAnswer::cancel;
}

bool QtDialogs::confirm(const QString& title, const QString& text, const QString& go_ahead) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent_);
    QPushButton* ahead = box.addButton(go_ahead, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton("Cancelar", QMessageBox::RejectRole);
    // The careful answer is the one Enter gives.
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == ahead;
}

std::optional<QString> QtDialogs::choose_folder(const QString& start) {
    const QString folder = QFileDialog::getExistingDirectory(parent_, {}, start);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::ask_text(const QString& title, const QString& label) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(parent_, title, label, QLineEdit::Normal, {}, &accepted);
    // The flag, not the text, tells a cancel from an empty line that was accepted.
    if (!accepted) return std::nullopt;
    return text;
}

std::optional<QStringList> QtDialogs::ask_fields(const QString& title, const QStringList& labels,
                                                 const QStringList& values) {
    FieldsDialog dialog(title, labels, values, parent_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

}  // namespace qz

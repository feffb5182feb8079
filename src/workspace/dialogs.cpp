/*
 * Puts Qt's modal dialogs behind plain answers: a path, an index, a text or an UnsavedAnswer, with
 * nullopt or UnsavedAnswer::cancel when the user backs out. The file dialogs open in the folder
 * last used for the same kind of file, which start_folder() reads from settings_ and
 * remember_folder() writes after a choice. Without settings_ they still work, but no folder is
 * remembered.
 */
#include "workspace/dialogs.h"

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

namespace qz {

namespace {

// Qt's filter syntax: label "PDF" with pattern "*.pdf" becomes "PDF (*.pdf)", and ";;" parts it
// from the next type.
QString filter_text(const std::vector<FileType>& types) {
    QStringList filters;
    for (const FileType& type : types) filters << type.label + " (" + type.pattern + ")";
    return filters.join(";;");
}

}  // namespace

// Looks for the dot in the file name alone, so a dotted folder does not count: "/v1.2/tune" with
// ".pdf" gives "/v1.2/tune.pdf". A dot that opens the name is no extension either: ".tune" becomes
// ".tune.pdf".
QString with_default_suffix(const QString& path, const QString& default_suffix) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const bool has_extension = dot > 0 && dot < name.size() - 1;
    return has_extension ? path : path + default_suffix;
}

// The first type's label is the key, so an open and a save dialog whose lists start with the same
// type share one folder. An empty answer leaves the folder to Qt.
QString QtDialogs::start_folder(const std::vector<FileType>& types) const {
    if (!settings_ || types.empty()) return {};
    return settings_->value("dialogs/folders/" + types.front().label).toString();
}

void QtDialogs::remember_folder(const std::vector<FileType>& types, const QString& chosen) {
    if (!settings_ || types.empty()) return;
    settings_->setValue("dialogs/folders/" + types.front().label, QFileInfo(chosen).absolutePath());
}

std::optional<QString> QtDialogs::open_file(const std::vector<FileType>& types) {
    const QString path =
        QFileDialog::getOpenFileName(parent_, {}, start_folder(types), filter_text(types));
    if (path.isEmpty()) return std::nullopt;
    remember_folder(types, path);
    return path;
}

std::optional<QString> QtDialogs::save_file(const QString& default_suffix,
                                            const std::vector<FileType>& types) {
    QFileDialog dialog(parent_, {}, start_folder(types), filter_text(types));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // default_suffix carries its dot, as with_default_suffix() needs, while Qt is given it
    // without: ".pdf" goes in as "pdf".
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
    QDialog dialog(parent_);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QListWidget(&dialog);
    list->addItems(items);
    list->setCurrentRow(selected);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    // currentRow() is -1 when no row is current, as with an empty list, so OK alone does not make
    // an answer.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return list->currentRow();
}

UnsavedAnswer QtDialogs::ask_unsaved(const QString& text) {
    QMessageBox box(QMessageBox::Question, "Cambios sin guardar", text, QMessageBox::NoButton,
                    parent_);
    QPushButton* save = box.addButton("Guardar", QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton("Descartar", QMessageBox::DestructiveRole);
    box.addButton("Cancelar", QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    // Esc or closing the box matches neither button and ends as cancel, like "Cancelar".
    if (box.clickedButton() == save) return UnsavedAnswer::save;
    if (box.clickedButton() == discard) return UnsavedAnswer::discard;
    return UnsavedAnswer::cancel;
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
    // The flag tells a cancel from an empty text that was accepted, which is returned as an
    // answer.
    if (!accepted) return std::nullopt;
    return text;
}

}  // namespace qz

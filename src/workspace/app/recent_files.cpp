/*
 * Keeps a menu in step with a list of file names stored in the settings. The settings hold the
 * only copy: files() reads it afresh, remember() and choose() write a changed list back, and
 * fill_menu() rebuilds the entries from it. Picking an entry hands choose() to guarded(), and
 * choose() either emits open_requested or drops the name.
 */
#include "workspace/app/recent_files.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/window_settings.h"

namespace qz {

RecentFiles::RecentFiles(QMenu& menu, QSettings* settings, Dialogs& dialogs, QObject* parent)
    : QObject(parent), menu_(menu), settings_(settings), dialogs_(dialogs) {
    fill_menu();
}

QStringList RecentFiles::files() const {
    return settings_ ? settings_->value(settings_key::RECENT).toStringList() : QStringList();
}

void RecentFiles::remember(const QString& file) {
    if (!settings_ || file.isEmpty()) return;
    QStringList recent = files();
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // Removing before prepending keeps each name once: with a, b, c kept, remembering c gives c,
    // a, b. Names are compared in absolute form, so a relative spelling of a kept file matches
    // too.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > MOST) recent.removeLast();
    settings_->setValue(settings_key::RECENT, recent);
    fill_menu();
}

void RecentFiles::fill_menu() {
    menu_.clear();
    const QStringList recent = files();
    for (const QString& file : recent) {
        QAction* entry = menu_.addAction(QFileInfo(file).fileName());
        entry->setToolTip(file);
        // The name is captured by value, since the loop's reference is gone by the time the entry
        // is clicked.
        connect(entry, &QAction::triggered, this,
                [this, file] { guarded(dialogs_, [&] { choose(file); }); });
    }
    menu_.setEnabled(!recent.isEmpty());
}

void RecentFiles::choose(const QString& file) {
    if (QFileInfo(file).isFile()) {
        emit open_requested(file);
        return;
    }
    // A file that is gone leaves the list; the menu is refilled once this entry's signal is done.
    QStringList kept = files();
    kept.removeAll(file);
    // settings_ is not null here: without settings files() is empty and there is no entry to
    // click.
    settings_->setValue(settings_key::RECENT, kept);
    QTimer::singleShot(0, this, [this] { fill_menu(); });
    dialogs_.show_error("Archivo no encontrado", "El archivo ya no existe: " + file);
}

}  // namespace qz

/*
 * Routes each file to the part of the program that handles its kind, as judged by file_kind().
 * Lists of files and drops on the window go through open_files(), while the definition dialog goes
 * straight to load_definition_file(), which open_files() also uses for definitions. Drops arrive
 * through an event filter on the window, so the window class needs no drag code of its own.
 */
#include "workspace/app/file_opening.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>

#include "text/errors.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/file_kind.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/logs/log_reviews.h"
#include "workspace/maps/map_editor_tab.h"
#include "workspace/session/definition_state.h"

namespace qz {

FileOpening::FileOpening(Targets targets, Dialogs& dialogs, QWidget& window)
    : QObject(&window), targets_(targets), dialogs_(dialogs) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

void FileOpening::open_files(const QStringList& files) {
    for (const QString& file : files) {
        switch (file_kind(file)) {
            case FileKind::map:
                targets_.maps.open_map_file(file);
                break;
            case FileKind::definition:
                load_definition_file(file);
                break;
            case FileKind::log:
                targets_.logs.open_log_file(file);
                break;
            case FileKind::dashboard:
                // The tab comes forward only if the dashboard was opened; otherwise the user stays
                // on the current tab.
                if (targets_.dashboards.open_path(file))
                    targets_.tabs.setCurrentWidget(&targets_.dashboards);
                break;
            // An unrecognised file is reported by name and the loop goes on with the next one.
            case FileKind::unknown:
                dialogs_.show_error("Archivo no reconocido", "No se reconoce el tipo de archivo: " +
                                                                 QFileInfo(file).fileName());
                break;
        }
    }
}

void FileOpening::choose_definition() {
    const std::optional<QString> chosen =
        dialogs_.open_file({{"Definición ECU", "*.ini"}, {"Todos", "*.*"}});
    if (chosen) load_definition_file(*chosen);
}

bool FileOpening::load_definition_file(const QString& file, bool quietly) {
    // Only Error is handled here; any other exception reaches the caller. On failure
    // definition_loaded is not emitted, and with `quietly` the false result is the only sign of
    // it.
    try {
        targets_.definition.load(file);
    } catch (const Error& e) {  // unreadable, or not a definition
        if (!quietly) dialogs_.show_error("Definición no válida", QString::fromUtf8(e.what()));
        return false;
    }
    emit definition_loaded();
    return true;
}

bool FileOpening::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // One local file is enough to accept the drag. If a file and a web link are dragged
        // together, the drop below opens the file and leaves out the link.
        for (const QUrl& url : enter->mimeData()->urls()) {
            if (url.isLocalFile()) {
                enter->acceptProposedAction();
                return true;
            }
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList files;
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile()) files << url.toLocalFile();
        // Accepted before the files are opened, so the answer to the drag does not depend on how
        // opening them goes.
        drop->acceptProposedAction();
        guarded(dialogs_, [&] { open_files(files); });
        return true;
    }
    // Other events, and drags without a local file, continue on their normal way to the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace qz

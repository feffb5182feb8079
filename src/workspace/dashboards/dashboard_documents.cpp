/*
 * Keeps the open dashboards as a list of heap-allocated documents with the index of the one shown,
 * and writes and reads that list in the settings. Documents, new or restored, are built by make,
 * which gives each an undo stack wired to names_changed. The index stays inside the list, or is -1
 * when the list is empty, so current() needs at least one document.
 */
#include "workspace/dashboards/dashboard_documents.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

#include "text/errors.h"
#include "text/qt/qt_path.h"

namespace qz {

QString DashboardDocument::name() const {
    QString name = path.isEmpty()
                       ? QString::fromStdString(dashboard.title.empty() ? std::string("Sin título")
                                                                        : dashboard.title)
                       : QFileInfo(path).fileName();
    // The undo stack decides the mark, so undoing back to the saved state removes it again:
    // "race.qzdash *" becomes "race.qzdash".
    if (!undo->isClean()) name += " *";
    return name;
}

DashboardDocuments::DashboardDocuments(QObject* parent) : QObject(parent) {}

DashboardDocuments::~DashboardDocuments() = default;

bool DashboardDocuments::set_current_index(int index) {
    if (index < 0 || index >= count()) return false;
    current_ = index;
    return true;
}

std::unique_ptr<DashboardDocument> DashboardDocuments::make(Dashboard dashboard, QString path,
                                                            bool is_default) {
    auto doc = std::make_unique<DashboardDocument>();
    doc->dashboard = std::move(dashboard);
    doc->path = std::move(path);
    doc->undo = std::make_unique<QUndoStack>();
    doc->is_default = is_default;
    // The stack reports only a change between clean and edited, so a second edit in a row raises
    // no further signal.
    connect(doc->undo.get(), &QUndoStack::cleanChanged, this, [this] { emit names_changed(); });
    return doc;
}

DashboardDocument& DashboardDocuments::add(Dashboard dashboard, QString path, bool is_default) {
    // The list holds pointers, so growing it moves no document and references to the others stay
    // valid.
    documents_.push_back(make(std::move(dashboard), std::move(path), is_default));
    current_ = count() - 1;
    return current();
}

// Needs an open document: with an empty list the index is -1 and there is nothing to erase.
void DashboardDocuments::close_current() {
    documents_.erase(documents_.begin() + current_);
    // Closing index 1 of 3 keeps index 1, now the following document; closing index 2 of 3 gives
    // min(2, 1) = 1, the new last one. Closing the only one gives -1.
    current_ = std::min(current_, count() - 1);
}

QStringList DashboardDocuments::names() const {
    QStringList names;
    for (const auto& doc : documents_) names << doc->name();
    return names;
}

// Writes into whatever group the caller has opened; restore must be called with the same group
// open.
void DashboardDocuments::save(QSettings& settings) const {
    settings.setValue("current", current_);
    settings.beginWriteArray("open", count());
    for (int i = 0; i < count(); ++i) {
        settings.setArrayIndex(i);
        const DashboardDocument& doc = at(i);
        settings.setValue("file", doc.path);
        // The program's own default is made again from what is loaded then.
        settings.setValue("default", doc.is_default);
        // A dashboard never saved, or changed since, is kept whole so nothing designed is lost.
        const bool keep_content = doc.path.isEmpty() || !doc.undo->isClean();
        // An empty content tells restore to read the file instead.
        settings.setValue("content", keep_content && !doc.is_default
                                         ? write_dashboard(doc.dashboard)
                                         : QByteArray());
    }
    settings.endArray();
}

DashboardDocuments::Restored DashboardDocuments::restore(
    QSettings& settings, const std::function<Dashboard()>& make_default) {
    const int count = settings.beginReadArray("open");
    std::vector<std::unique_ptr<DashboardDocument>> restored;
    Restored result;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString path = settings.value("file").toString();
        const QByteArray content = settings.value("content").toByteArray();
        // Built outside documents_, so the documents now open stay untouched until the whole list
        // has been read.
        auto doc = make({}, path, settings.value("default", false).toBool());
        try {
            // The order matters: stored content goes before the file because it can hold edits the
            // file lacks. An entry with neither is skipped without being reported as lost.
            if (doc->is_default)
                doc->dashboard = make_default();
            else if (!content.isEmpty())
                doc->dashboard = read_dashboard(content);
            else if (!path.isEmpty())
                doc->dashboard = load_dashboard(to_fs_path(path));
            else
                continue;
        } catch (const Error&) {
            // One unreadable dashboard costs only itself: its name is noted and the loop goes on
            // with the next entry.
            result.lost << (path.isEmpty() ? QStringLiteral("sin título")
                                           : QFileInfo(path).fileName());
            continue;
        }
        restored.push_back(std::move(doc));
    }
    settings.endArray();
    // Read after endArray, because save writes this key beside the array and not inside it.
    const int current = settings.value("current", 0).toInt();
    if (!restored.empty()) {
        documents_ = std::move(restored);
        // Fewer documents may come back than were saved: with 3 saved, index 2 shown and one lost,
        // the clamp gives 1. The local count is the saved number, hence this->count() for the new
        // one.
        current_ = std::clamp(current, 0, this->count() - 1);
        result.replaced = true;
    }
    return result;
}

}  // namespace qz

#pragma once
// The dashboards open in the DASHBOARDS tab: each with the file it came from, its undo history
// and whether it is the program's own default, and the one shown. Remembered across runs in the
// settings: the file of each, or the whole content of one never saved or changed since.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <vector>

#include "dashboards/dashboard.h"

class QSettings;

namespace qz {

struct DashboardDocument {
    Dashboard dashboard;
    QString path;  // the file it was opened from or saved to; empty for none
    std::unique_ptr<QUndoStack> undo;
    bool is_default = false;  // made by the program and not changed since

    // A stack says it is clean again while it is destroyed: nobody listens by then.
    ~DashboardDocument() {
        if (undo) undo->disconnect();
    }
    // The chooser's name: the file's, else the title ("Sin título" without one), with " *"
    // while there are unsaved edits.
    QString name() const;
};

class DashboardDocuments : public QObject {
    Q_OBJECT
public:
    explicit DashboardDocuments(QObject* parent = nullptr);
    ~DashboardDocuments() override;

    int count() const { return static_cast<int>(documents_.size()); }
    bool empty() const { return documents_.empty(); }
    DashboardDocument& at(int index) { return *documents_[static_cast<std::size_t>(index)]; }
    const DashboardDocument& at(int index) const {
        return *documents_[static_cast<std::size_t>(index)];
    }
    // The one shown; -1 before the first is added.
    int current_index() const { return current_; }
    // False (and nothing changes) for an index out of range.
    bool set_current_index(int index);
    DashboardDocument& current() { return at(current_); }
    const DashboardDocument& current() const { return at(current_); }

    // A new document, shown from now on.
    DashboardDocument& add(Dashboard dashboard, QString path, bool is_default);
    // The current one closes; the one after it (else the last) is shown. Nothing is left
    // shown when it was the only one.
    void close_current();
    QStringList names() const;

    void save(QSettings& settings) const;
    // The documents saved last time, made again (the defaults by `make_default`), in place of
    // these when at least one could be.
    struct Restored {
        bool replaced = false;  // the documents are the saved ones now
        QStringList lost;       // the names of those that could not be made again
    };
    Restored restore(QSettings& settings, const std::function<Dashboard()>& make_default);

signals:
    // A document's unsaved state changed: its name changes.
    void names_changed();

private:
    std::unique_ptr<DashboardDocument> make(Dashboard dashboard, QString path, bool is_default);

    std::vector<std::unique_ptr<DashboardDocument>> documents_;
    int current_ = -1;
};

}  // namespace qz

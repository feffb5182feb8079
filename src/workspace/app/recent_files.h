#pragma once
// The "Recientes" menu: the files last opened, newest first, kept in the settings. Choosing one
// asks for it to be opened; one that is gone leaves the list with a box that says so.

#include <QObject>
#include <QStringList>

class QMenu;
class QSettings;

namespace qz {

class Dialogs;

class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int MOST = 8;

    // Without settings nothing is remembered and the menu stays empty.
    RecentFiles(QMenu& menu, QSettings* settings, Dialogs& dialogs, QObject* parent = nullptr);

    // The list as kept, newest first, absolute names.
    QStringList files() const;

public slots:
    // `file` goes to the top of the list (once), which keeps the newest MOST.
    void remember(const QString& file);

signals:
    void open_requested(const QString& file);

private:
    void fill_menu();
    void choose(const QString& file);

    QMenu& menu_;
    QSettings* settings_;
    Dialogs& dialogs_;
};

}  // namespace qz

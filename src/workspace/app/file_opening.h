#pragma once
// Opens files as what they are, whichever way they come: "Cargar definición ECU (.ini)…", a file
// chosen in "Recientes", named on the command line or dropped on the window. A map or tune opens
// as map A, an INI as the definition, a log in a review tab and a dashboard in DASHBOARDS.

#include <QObject>
#include <QStringList>

class QTabWidget;
class QWidget;

namespace qz {

class DashboardsTab;
class DefinitionState;
class Dialogs;
class LogReviews;
class MapEditorTab;

class FileOpening : public QObject {
    Q_OBJECT
public:
    struct Targets {
        MapEditorTab& maps;
        DefinitionState& definition;
        LogReviews& logs;
        DashboardsTab& dashboards;
        QTabWidget& tabs;
    };
    // Local files dropped on `window` open too; `window` owns this object.
    FileOpening(Targets targets, Dialogs& dialogs, QWidget& window);

    void open_files(const QStringList& files);
    // Asks for a definition and loads it.
    void choose_definition();
    // Loads a named definition; `quietly`, a file that cannot be read is skipped without a box.
    bool load_definition_file(const QString& file, bool quietly = false);

signals:
    // The user loaded a definition (a restored one at start is not this).
    void definition_loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Targets targets_;
    Dialogs& dialogs_;
};

}  // namespace qz

#pragma once
// "Analizar VE…": the fuel analysis of map A over the samples in memory and the logs open for
// review, with map B as a target when it fits. An accepted proposal becomes one undoable change of
// map A, and the dialog then works on the corrected table.

#include <QObject>
#include <QPointer>
#include <vector>

#include "workspace/logs/log_reviews.h"

class QWidget;

namespace qz {

class Dialogs;
class FuelAnalysisDialog;
class MapEditorTab;
class StatusLines;
class TelemetrySession;
struct MapData;

class VeAnalysisLauncher : public QObject {
    Q_OBJECT
public:
    // The dialog opens over `window`, which also owns this object. `map_a` and `map_b` are the
    // window's maps; map A changes only through `editor`.
    VeAnalysisLauncher(MapEditorTab& editor, const MapData& map_a, const MapData& map_b,
                       TelemetrySession& session, StatusLines& lines, Dialogs& dialogs,
                       QWidget& window);

    // Opens the dialog, or raises the one already open. Map A without axes gives a box instead.
    void open(const std::vector<ReviewedLog>& logs);

private:
    MapEditorTab& editor_;
    const MapData& map_a_;
    const MapData& map_b_;
    TelemetrySession& session_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QWidget& window_;
    QPointer<FuelAnalysisDialog> dialog_;
};

}  // namespace qz

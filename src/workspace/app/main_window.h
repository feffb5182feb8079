#pragma once
// The main window: a thin shell that builds the menu bar, header, tabs and footer, owns what lives
// for the whole run (the two maps, the telemetry session, the loaded definition, the shared text
// lines) and wires the parts together.

#include <QMainWindow>
#include <QPointer>
#include <QSettings>
#include <memory>
#include <optional>

#include "definitions/ini_loader.h"
#include "maps/map_data.h"
#include "platform/platform_support.h"
#include "workspace/app/recent_files.h"
#include "workspace/app/splash.h"
#include "workspace/common/dialogs.h"

class QAction;
class QMenu;
class QTabWidget;

namespace qz {

class ChannelListView;
class ChannelRouter;
class CompareTab;
class ConnectionBar;
class DashboardsTab;
class DefinitionState;
class DiagnosisTab;
class FileOpening;
class LiveFullScreen;
class LivePanel;
class LogReviews;
class LogTab;
class ManualTab;
class MapEditorTab;
class ObdLinkParts;
class StatusLines;
class TelemetrySession;
class TuneTab;
class EcuTuneReading;
class TuneWorkbench;
class VeAnalysisLauncher;
class ReplaySession;
class SessionReportExport;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int SPLASH_MS = qz::SPLASH_MS;
    static constexpr int RECENT_FILES = RecentFiles::MOST;

    // `dialogs` answers every modal question; the real Qt dialogs when none is given. `settings`
    // is where the window remembers its state between runs; none: nothing is remembered.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr,
                        std::unique_ptr<QSettings> settings = nullptr);
    ~MainWindow() override;

    // The parts, for the commands that reach across tabs and for tests.
    TelemetrySession& session() { return *session_; }
    ReplaySession& replays() { return *replays_; }
    StatusLines& lines() { return *lines_; }
    DefinitionState& definitions() { return *definition_; }
    LogReviews& log_reviews() { return *log_reviews_; }
    const MapData& map_a() const { return map_a_; }
    const MapData& map_b() const { return map_b_; }
    const std::optional<EcuDefinition>& definition() const;
    // The splash while it shows, else null.
    QWidget* splash_window() const { return splash_.data(); }

    bool live_full_screen() const;

public slots:
    void load_definition();
    // Loads a named definition; `quietly`, a file that cannot be read is skipped without a box.
    bool load_definition_file(const QString& file, bool quietly = false);
    void show_about();
    void show_manual();
    // Opens each file as what it is: a map or tune as map A, an INI as the definition.
    void open_files(const QStringList& files);
    // The live panel alone, full screen; again (or Esc) to leave.
    void toggle_live_full_screen();
    // "Pantalla completa": the dashboard in front alone, else the live panel.
    void toggle_full_screen();
    // "Exportar informe…": the multi-page session report of the samples in the buffer.
    void export_report();
    // "Analizar VE…": the fuel analysis of map A, whose accepted proposal becomes one undoable
    // change of map A.
    void analyze_ve();
    // Writes what the window remembers; also done when the window closes.
    void save_settings();
    // "Abrir registro…": reads a log on a worker and opens its review in a tab of its own.
    void open_log();
    void open_log_file(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_menu();
    void build_body();
    void wire_parts();
    void add_shortcuts();
    void restore_settings();
    void definition_changed();

    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<QSettings> settings_;
    RuntimePlatform runtime_;
    MapData map_a_;
    MapData map_b_;
    StatusLines* lines_ = nullptr;
    TelemetrySession* session_ = nullptr;
    DefinitionState* definition_ = nullptr;
    ReplaySession* replays_ = nullptr;

    QPointer<QWidget> splash_;
    QTabWidget* tabs_ = nullptr;
    ConnectionBar* connection_ = nullptr;
    LivePanel* live_ = nullptr;
    MapEditorTab* map_editor_ = nullptr;
    LogTab* log_ = nullptr;
    CompareTab* compare_ = nullptr;
    ManualTab* manual_ = nullptr;
    ChannelListView* channels_ = nullptr;
    DashboardsTab* dashboards_ = nullptr;
    DiagnosisTab* diagnosis_ = nullptr;
    ObdLinkParts* obd_ = nullptr;
    TuneTab* tune_ = nullptr;
    TuneWorkbench* tune_commands_ = nullptr;
    EcuTuneReading* ecu_tune_ = nullptr;
    LogReviews* log_reviews_ = nullptr;
    VeAnalysisLauncher* analysis_ = nullptr;
    RecentFiles* recent_ = nullptr;
    ChannelRouter* channel_router_ = nullptr;
    FileOpening* files_ = nullptr;
    LiveFullScreen* full_screen_ = nullptr;
    std::unique_ptr<SessionReportExport> report_;

    QMenu* recent_menu_ = nullptr;
    QMenu* edit_menu_ = nullptr;
    QMenu* link_menu_ = nullptr;
    QAction* save_tune_action_ = nullptr;
    QWidget* header_ = nullptr;
};

}  // namespace qz

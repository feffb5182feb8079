#pragma once
// The main window: a thin shell that builds the menu bar, header, tabs and footer, owns what lives
// for the whole run (the two maps, the telemetry session, the loaded definition, the shared text
// lines) and wires the parts together.

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <memory>
#include <optional>

#include "definitions/ini_loader.h"
#include "maps/map_data.h"
#include "platform/platform_support.h"
#include "workspace/dialogs.h"

class QLabel;
class QTabWidget;

namespace qz {

class CompareTab;
class ConnectionBar;
class LivePanel;
class LogTab;
class ManualTab;
class MapEditorTab;
class StatusLines;
class TelemetrySession;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int SPLASH_MS = 1400;

    // `dialogs` answers every modal question; the real Qt dialogs when none is given.
    explicit MainWindow(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~MainWindow() override;

    // The parts, for the commands that reach across tabs and for tests.
    TelemetrySession& session() { return *session_; }
    StatusLines& lines() { return *lines_; }
    const MapData& map_a() const { return map_a_; }
    const MapData& map_b() const { return map_b_; }
    const std::optional<EcuDefinition>& definition() const { return definition_; }
    // The splash while it shows, else null.
    QWidget* splash_window() const { return splash_.data(); }

public slots:
    void load_definition();
    void show_about();
    void show_manual();

private:
    void show_splash();
    void close_splash();
    void configure_style();
    void build_menu();
    void build_header();
    void build_body();
    void wire_parts();

    std::unique_ptr<Dialogs> dialogs_;
    RuntimePlatform runtime_;
    MapData map_a_;
    MapData map_b_;
    std::optional<EcuDefinition> definition_;
    StatusLines* lines_ = nullptr;
    TelemetrySession* session_ = nullptr;

    QPointer<QWidget> splash_;
    QPixmap splash_image_;
    QTabWidget* tabs_ = nullptr;
    ConnectionBar* connection_ = nullptr;
    LivePanel* live_ = nullptr;
    MapEditorTab* map_editor_ = nullptr;
    LogTab* log_ = nullptr;
    CompareTab* compare_ = nullptr;
    ManualTab* manual_ = nullptr;
};

}  // namespace qz

#pragma once
// The main window: owns the maps, the sample buffer, the transport and every widget for the whole
// run, and hosts the commands behind the menu, the header and the five tabs.

#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "definitions/ini_loader.h"
#include "maps/map_data.h"
#include "platform/platform_support.h"
#include "telemetry/sample_buffer.h"
#include "telemetry/transport/ecu_transport.h"
#include "widgets/palette.h"
#include "workspace/dialogs.h"
#include "workspace/text_value.h"

class QComboBox;
class QHBoxLayout;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace qz {

class DifferenceModel;
class RoundGauge;
class SceneView;
class SurfaceCanvas;

class App : public QMainWindow {
    Q_OBJECT
public:
    // `dialogs` answers every modal question; the real Qt dialogs when none is given.
    explicit App(std::unique_ptr<Dialogs> dialogs = nullptr);
    ~App() override;

    // Long-lived state.
    RuntimePlatform runtime;
    MapData map_a;
    MapData map_b;
    SampleBuffer samples;
    std::unique_ptr<EcuTransport> transport;
    std::optional<EcuDefinition> definition;

    // Text values.
    TextValue* status_var = nullptr;
    TextValue* port_var = nullptr;
    TextValue* protocol_var = nullptr;
    TextValue* hover_var = nullptr;
    TextValue* displacement_var = nullptr;
    TextValue* ve_var = nullptr;
    TextValue* view_var = nullptr;
    TextValue* footer_var = nullptr;
    TextValue* rate_var = nullptr;

    // Shell.
    QTabWidget* notebook = nullptr;
    QWidget* live_tab = nullptr;
    QWidget* map_tab = nullptr;
    QWidget* log_tab = nullptr;
    QWidget* compare_tab = nullptr;
    QWidget* help_tab = nullptr;
    QLabel* connection_label = nullptr;
    QLabel* hover_label = nullptr;
    QLabel* footer_label = nullptr;
    QWidget* splash = nullptr;

    // Connection controls.
    QComboBox* protocol_combo = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_btn = nullptr;
    QPushButton* connect_btn = nullptr;

    // Live tab.
    std::vector<std::pair<std::string, QLabel*>> metric_labels;
    RoundGauge* tacho_gauge = nullptr;
    RoundGauge* speed_gauge = nullptr;
    QWidget* gauge_frame = nullptr;
    QLabel* rate_label = nullptr;
    SceneView* live_canvas = nullptr;
    QLabel* hp_value_label = nullptr;
    QPlainTextEdit* quick_status = nullptr;

    // Log tab.
    QTableWidget* log_tree = nullptr;
    QLabel* log_summary = nullptr;

    // Map editor tab.
    SurfaceCanvas* surface = nullptr;
    TextValue* map_name_var = nullptr;
    QWidget* map_panel = nullptr;
    QLabel* map_name_label = nullptr;
    QLabel* map_format_label = nullptr;
    QPushButton* open_map_btn = nullptr;
    QPushButton* save_map_btn = nullptr;
    QPushButton* duplicate_btn = nullptr;
    QRadioButton* view_3d_radio = nullptr;
    QRadioButton* view_2d_radio = nullptr;

    // Comparison tab.
    QPushButton* load_b_btn = nullptr;
    QPushButton* compare_btn = nullptr;
    QLabel* diff_summary = nullptr;
    QTableView* diff_tree = nullptr;
    DifferenceModel* diff_rows = nullptr;

    // Manual tab.
    QLabel* manual_heading = nullptr;
    QPlainTextEdit* manual_text = nullptr;

    // Commands.
    void refresh_ports();
    void toggle_connection();
    void refresh_live_ui();
    void clear_log();
    void export_csv();
    void export_pdf();
    void open_map();
    void save_map();
    void load_definition();
    void show_about();
    void show_manual();
    void duplicate_map();
    void load_map_b();
    void compare_maps();
    // The view choice: "3d" or "2d" into view_var, and map A drawn in that mode.
    void set_view(const QString& mode);
    // Pointer motion over the map view, in pixels from its top-left corner.
    void on_map_hover(double x, double y);

    // Runs on the reader thread: appends to the sample buffer and nothing else.
    void receive_sample(const Sample& sample);

    // Replaces the whole text of the quick-status box.
    void _set_quick(const QString& text);
    // A titled panel in the grid of `parent`, stretched over its cell with 8 px margins.
    QFrame* _card(QWidget* parent, const QString& title, int row, int col, int col_span = 1);

    Color status_colour() const;

    static constexpr int TICK_MS = 400;
    static constexpr int SPLASH_MS = 1400;
    static constexpr int LOG_ROWS = 120;

private:
    void _show_splash();
    void _close_splash();
    void _configure_style();
    void _build_menu();
    void _build_header();
    void _build_body();
    void _build_live();
    void _build_map();
    void _build_log();
    void _build_compare();
    void _build_help();
    void _set_status_colour(const Color& colour);
    // A button in `row`, 4 px either side, that runs `command` inside the command guard.
    QPushButton* _command_button(QHBoxLayout* row, const QString& text, const char* name,
                                 void (App::*command)());
    void _show_lost_link();
    void _draw_live_graph();
    void _log_step(const Sample& newest, std::uint64_t total);
    void _set_power_text(const Sample& newest);
    // Asks for a map file and reads it, for map A or map B: an XML tune's table (asking which one
    // when it holds several), else our JSON or binary map. A file that cannot be read shows
    // "Mapa no válido". Nothing when the user cancels or the file failed; `tune_status` gets the
    // import text when the map came from a tune.
    std::optional<MapData> _ask_map_file(QString& tune_status);

    std::unique_ptr<Dialogs> dialogs_;
    QTimer tick_timer_;
    QPixmap _splash_image;
    Color status_colour_;
    std::uint64_t logged_total_ = 0;  // running total of the newest sample that has a log row
};

}  // namespace qz

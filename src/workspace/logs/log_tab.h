#pragma once
// The log tab: the table of the newest samples (one row per new sample, at most LOG_ROWS), its
// summary, clearing, the CSV and PDF exports of the sample buffer, and continuous logging to disk
// of every sample that arrives.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "logs/log_recorder.h"
#include "telemetry/sample_buffer.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSettings;
class QTableWidget;

namespace qz {

// The label of the logs' file type in the file dialogs: its remembered folder is the logs'.
inline constexpr const char* LOG_FILE_TYPE_LABEL = "Registros";

class Dialogs;
class StatusLines;
class TelemetrySession;

class LogTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int LOG_ROWS = 120;

    // Shows and logs what each of `session`'s ticks brings.
    LogTab(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs,
           QWidget* parent = nullptr);

public slots:
    void show_snapshot(const SampleBuffer::Snapshot& snapshot);
    void clear_log();
    void export_csv();
    void export_pdf();
    // "Iniciar registro" / "Detener registro".
    void toggle_recording();
    void start_recording();
    void stop_recording();
    // "Opciones de registro…".
    void show_log_options();

public:
    // The Archivo menu's log commands: the CSV, PDF and report exports, "Abrir registro…" and
    // "Iniciar registro" (whose text follows the logging), each run guarded.
    void add_file_actions(QMenu& file);
    // Where the logging settings are kept (none: only for this run); reads them now.
    void use_settings(QSettings* settings);
    void set_recorder_settings(const LogRecorderSettings& settings);
    const LogRecorder& recorder() const { return recorder_; }
    // The definition link's (or a replayed log's) own channel names, in the order of
    // Sample::extra.
    void set_extra_names(std::vector<std::string> names);

signals:
    // "Exportar informe…": the window has what the report needs (profile, maps, definition).
    void report_requested();
    // "Abrir registro…": the window reads the file and opens its review.
    void open_log_requested();

private:
    // "REGISTRO GUARDADO · {file} · en {folder}", and the folder for "Abrir registro…".
    void show_saved();

    void add_row(const Sample& newest);
    // Hands the samples that arrived since the last tick to the recorder.
    void feed_recorder();
    void show_recording_state();

    TelemetrySession& session_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    std::uint64_t logged_total_ = 0;   // running total of the newest sample that has a row
    std::uint64_t shown_session_ = 0;  // the buffer's session the rows belong to
    bool shown_replay_ = false;        // … a replay's
    double replay_now_ = 0.0;          // the newest replayed sample's time
    LogRecorder recorder_;
    std::uint64_t fed_total_ = 0;  // running total of the newest sample the recorder has seen
    bool file_open_ = false;       // as of the last tick
    QPushButton* record_button_ = nullptr;
    QAction* record_action_ = nullptr;  // the menu's, once added
    QSettings* settings_ = nullptr;
    std::vector<std::string> extra_names_;
};

}  // namespace qz

#pragma once
// The log tab: the table of the newest samples (one row per new sample, at most LOG_ROWS), its
// summary, clearing, and the CSV and PDF exports of the sample buffer.

#include <QWidget>
#include <cstdint>

#include "telemetry/sample_buffer.h"

class QLabel;
class QTableWidget;

namespace qz {

class Dialogs;
class StatusLines;
class TelemetrySession;

class LogTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int LOG_ROWS = 120;

    LogTab(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs,
           QWidget* parent = nullptr);

public slots:
    void show_snapshot(const SampleBuffer::Snapshot& snapshot);
    void clear_log();
    void export_csv();
    void export_pdf();

private:
    void add_row(const Sample& newest);

    TelemetrySession& session_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QTableWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    std::uint64_t logged_total_ = 0;  // running total of the newest sample that has a row
};

}  // namespace qz

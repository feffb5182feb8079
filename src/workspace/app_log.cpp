// The log tab: the table of recent samples, its summary, clearing, and the CSV and PDF exports.
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <ctime>

#include "reports/csv_export.h"
#include "reports/pdf_summary.h"
#include "reports/simple_pdf.h"
#include "text/errors.h"
#include "text/local_time.h"
#include "widgets/palette.h"
#include "workspace/app.h"
#include "workspace/command_guard.h"
#include "workspace/live_values.h"
#include "workspace/qt_path.h"
#include "workspace/style_helpers.h"

namespace qz {

namespace {

// Seven headings for six fields: the first column is the clock time, so heading i + 1 belongs to
// LOG_FIELDS[i]. "Voltaje", heading 6, shows LOG_FIELDS[5], "battery". Change both arrays
// together, along with the column count of 7 in _build_log().
const char* const LOG_HEADINGS[] = {"Hora", "RPM", "MAP", "TPS", "CLT", "AFR", "Voltaje"};
const char* const LOG_FIELDS[] = {"rpm", "map", "tps", "clt", "afr", "battery"};

}  // namespace

// Creates the table that _log_step() fills and the summary label that refresh_live_ui() rewrites,
// so it has to run before the first tick that finds a sample.
void App::_build_log() {
    auto* grid = new QGridLayout(log_tab);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    log_tree = new QTableWidget(0, 7);
    QStringList headings;
    for (const char* heading : LOG_HEADINGS) headings << heading;
    log_tree->setHorizontalHeaderLabels(headings);
    log_tree->verticalHeader()->setVisible(false);
    log_tree->verticalHeader()->setDefaultSectionSize(26);
    log_tree->horizontalHeader()->setDefaultSectionSize(105);
    // Fixed columns of 105 px give a table content 7 × 105 = 735 px wide. The user cannot drag
    // them, and the last one does not stretch to fill the rest.
    log_tree->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    log_tree->horizontalHeader()->setStretchLastSection(false);
    log_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    log_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    log_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    log_tree->setShowGrid(false);
    log_tree->setAutoScroll(false);
    auto* table_holder = new QWidget;
    auto* table_layout = new QVBoxLayout(table_holder);
    table_layout->setContentsMargins(8, 8, 8, 8);
    table_layout->addWidget(log_tree);
    grid->addWidget(table_holder, 0, 0);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    // The second string is the command's name and the last argument the method run on a click.
    _command_button(row, "Exportar CSV", "export_csv", &App::export_csv);
    _command_button(row, "Exportar PDF", "export_pdf", &App::export_pdf);
    _command_button(row, "Limpiar registro", "clear_log", &App::clear_log);
    row->addStretch(1);
    log_summary = styled_label("0 muestras · espera conexión", COLORS.muted, COLORS.bg);
    log_summary->setContentsMargins(8, 0, 8, 0);
    row->addWidget(log_summary);
    grid->addWidget(strip, 1, 0);
}

// Adds at most one row per call. `total` is compared with the total at the last row: if that was
// 40 and the tick now brings 47, one row is added for the newest sample and logged_total_ becomes
// 47. A further tick with 47 returns at once. The table is thus a sampling of the buffer, while
// the exports read the buffer itself.
void App::_log_step(const Sample& newest, std::uint64_t total) {
    // A row only for a sample that has none yet: an idle or closed link adds nothing.
    if (total <= logged_total_) return;
    logged_total_ = total;
    const int row = log_tree->rowCount();
    log_tree->insertRow(row);
    QStringList cells;
    cells << QString::fromStdString(text::local_clock_text(newest.timestamp));
    for (const char* field : LOG_FIELDS)
        cells << QString::fromStdString(sample_field_text(newest, field));
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        // The table takes ownership of the item and deletes it with its row.
        log_tree->setItem(row, column, item);
    }
    // Rows are appended at the bottom, so row 0 is the oldest. One removal is enough to keep the
    // limit because each call inserts just one row.
    if (log_tree->rowCount() > LOG_ROWS) log_tree->removeRow(0);
}

// Empties the buffer and the table together, so that the exports and the screen agree.
// logged_total_ is left as it is, and _log_step() goes on comparing with it. The summary text set
// here lasts until the next tick that finds a sample.
void App::clear_log() {
    samples.clear();
    log_tree->setRowCount(0);
    log_summary->setText("0 muestras · registro vacío");
}

// Checks for data before asking for a file name, so the user is not sent through the dialog for
// nothing. Cancelling the dialog ends the command without a message.
void App::export_csv() {
    if (samples.size() == 0) {
        dialogs_->show_info("Sin datos", "Conecta el simulador o una ECU para registrar datos.");
        return;
    }
    const auto chosen = dialogs_->save_file(".csv", {{"CSV", "*.csv"}});
    if (!chosen) return;
    // Taken after the dialog closes, so samples that came in while it was open are included.
    // Writing works on this copy, and the buffer can go on filling meanwhile.
    const std::vector<Sample> copy = samples.all();
    try {
        write_log_csv(to_fs_path(*chosen), copy);
    } catch (const FileError& e) {
        // Just FileError gets a box here; another exception leaves the method and is left to the
        // caller.
        dialogs_->show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    status_var->set("CSV EXPORTADO · " + QFileInfo(*chosen).fileName());
}

void App::export_pdf() {
    const SampleBuffer::Newest newest = samples.newest();
    if (!newest.sample) {
        dialogs_->show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    const auto chosen = dialogs_->save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!chosen) return;
    // The summary describes the buffer as it is when the dialog closes.
    const SampleBuffer::Newest now = samples.newest();
    // If the buffer was emptied while the dialog was open, the sample seen before it stands in, so
    // `s` refers to a real sample either way. Both snapshots are locals that outlive the
    // reference.
    const Sample& s = now.sample ? *now.sample : *newest.sample;
    const std::vector<std::string> lines = summary_lines(s, now.count, std::time(nullptr));
    try {
        _write_simple_pdf(to_fs_path(*chosen), lines);
    } catch (const FileError& e) {
        dialogs_->show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    status_var->set("PDF EXPORTADO · " + QFileInfo(*chosen).fileName());
}

}  // namespace qz

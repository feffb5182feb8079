/*
 * Shows recent samples as table rows and writes the session's sample buffer to CSV or PDF. A
 * snapshot handed to show_snapshot adds at most one row through add_row, which also keeps the
 * table within LOG_ROWS. The exports read the buffer and not the table, so rows dropped from view
 * do not limit them, while clear_log empties both. The three buttons run their commands inside
 * guarded(), and a finished export is announced on the status line.
 */
#include "workspace/log_tab.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <ctime>

#include "reports/csv_export.h"
#include "reports/pdf_summary.h"
#include "reports/simple_pdf.h"
#include "telemetry/channels.h"
#include "text/errors.h"
#include "text/local_time.h"
#include "text/number_format.h"
#include "widgets/palette.h"
#include "workspace/command_guard.h"
#include "workspace/dialogs.h"
#include "workspace/qt_path.h"
#include "workspace/status_lines.h"
#include "workspace/style_helpers.h"
#include "workspace/telemetry_session.h"

namespace qz {

namespace {

// The log's columns after the time: the CSV's channels, the last one headed "Voltaje".
QStringList log_headings() {
    // The order here must match the cells built in add_row. Both start with the time, then walk
    // channel_table() with the same in_csv filter, so a change to one needs the same change in the
    // other.
    QStringList headings{"Hora"};
    for (const ChannelInfo& info : channel_table()) {
        if (!info.in_csv) continue;
        // The title is passed with its length, so it need not end in a null character.
        headings << (info.id == Channel::battery
                         ? QString("Voltaje")
                         : QString::fromUtf8(info.title.data(),
                                             static_cast<qsizetype>(info.title.size())));
    }
    return headings;
}

}  // namespace

LogTab::LogTab(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), session_(session), lines_(lines), dialogs_(dialogs) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    const QStringList headings = log_headings();
    table_ = new QTableWidget(0, static_cast<int>(headings.size()));
    table_->setObjectName("log_table");
    table_->setHorizontalHeaderLabels(headings);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->horizontalHeader()->setDefaultSectionSize(105);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A hidden scroll bar still keeps its value and range, which add_row reads to learn where the
    // view stands.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setShowGrid(false);
    // Stops Qt from scrolling by itself when a drag nears the edge, which would disturb the
    // position add_row holds.
    table_->setAutoScroll(false);
    auto* table_holder = new QWidget;
    auto* table_layout = new QVBoxLayout(table_holder);
    table_layout->setContentsMargins(8, 8, 8, 8);
    table_layout->addWidget(table_);
    grid->addWidget(table_holder, 0, 0);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(0);
    // The helper captures the constructor's locals by reference and is only called here. The click
    // handler outlives the constructor, so it copies `this` and the member pointer instead.
    auto button = [&](const QString& text, const char* name, void (LogTab::*command)()) {
        auto* b = new QPushButton(text);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this,
                [this, command] { guarded(dialogs_, [&] { (this->*command)(); }); });
        row->addSpacing(4);
        row->addWidget(b);
        row->addSpacing(4);
    };
    button("Exportar CSV", "export_csv_button", &LogTab::export_csv);
    button("Exportar PDF", "export_pdf_button", &LogTab::export_pdf);
    button("Limpiar registro", "clear_log_button", &LogTab::clear_log);
    row->addStretch(1);
    summary_ = styled_label("0 muestras · espera conexión", COLORS.muted, COLORS.bg);
    summary_->setObjectName("log_summary");
    summary_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(summary_);
    grid->addWidget(strip, 1, 0);
}

// An empty snapshot returns before the summary is touched, so the text set by the constructor or
// by clear_log stays until a sample arrives.
void LogTab::show_snapshot(const SampleBuffer::Snapshot& snapshot) {
    const Sample* newest = snapshot.newest();
    if (!newest) return;
    // A row only for a sample that has none yet: an idle or closed link adds nothing.
    if (snapshot.total > logged_total_) {
        // Only the newest sample gets a row, however many came since the last snapshot. With
        // logged_total_ at 10 and a total of 13, one row is added and 13 is remembered; a second
        // snapshot at 13 adds none.
        logged_total_ = snapshot.total;
        add_row(*newest);
    }
    // The count is the number of samples in the snapshot, which can differ from the number of rows
    // in the table.
    summary_->setText(
        QString::fromStdString(text::integer(static_cast<std::int64_t>(snapshot.count))) +
        " muestras · registro activo");
}

void LogTab::add_row(const Sample& newest) {
    // The view follows the newest row unless the user has scrolled away from the bottom.
    QScrollBar* bar = table_->verticalScrollBar();
    // Must be read before the insert: a new row can raise the maximum, and a view at the bottom
    // would then look scrolled away.
    const bool following = bar->value() >= bar->maximum();
    const int row = table_->rowCount();
    table_->insertRow(row);
    QStringList cells;
    cells << QString::fromStdString(text::local_clock_text(newest.timestamp));
    for (const ChannelInfo& info : channel_table())
        if (info.in_csv) cells << QString::fromStdString(channel_text(newest, info.id));
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, column, item);
    }
    // With LOG_ROWS at 120, the 121st row triggers this and the table goes back to 120. One
    // removal is enough because each call adds one row.
    if (table_->rowCount() > LOG_ROWS) {
        // Dropping the oldest row moves what the user looks at up by one row: keep it still.
        const int held = bar->value();
        table_->removeRow(0);
        // A view already at the top asks for -1 here, which Qt clamps to the bar's minimum.
        if (!following) bar->setValue(held - 1);
    }
    if (following) table_->scrollToBottom();
}

void LogTab::clear_log() {
    session_.clear_samples();
    table_->setRowCount(0);
    summary_->setText("0 muestras · registro vacío");
}

void LogTab::export_csv() {
    if (session_.samples().size() == 0) {
        dialogs_.show_info("Sin datos", "Conecta el simulador o una ECU para registrar datos.");
        return;
    }
    const auto chosen = dialogs_.save_file(".csv", {{"CSV", "*.csv"}});
    if (!chosen) return;
    // Copied after the dialog closes, so the file holds the buffer as it is at that moment, and
    // the writer works on its own vector.
    const std::vector<Sample> copy = session_.samples().all();
    try {
        write_log_csv(to_fs_path(*chosen), copy);
    } catch (const FileError& e) {
        dialogs_.show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    lines_.set_status_text("CSV EXPORTADO · " + QFileInfo(*chosen).fileName());
}

void LogTab::export_pdf() {
    // This first read decides whether there is anything to export, and its sample also serves as
    // the fallback below.
    const SampleBuffer::Newest newest = session_.samples().newest();
    if (!newest.sample) {
        dialogs_.show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    const auto chosen = dialogs_.save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!chosen) return;
    // The summary describes the buffer as it is when the dialog closes.
    const SampleBuffer::Newest now = session_.samples().newest();
    // If the buffer has been emptied since the first read, the earlier sample is used, so there is
    // one to describe in either case.
    const Sample& s = now.sample ? *now.sample : *newest.sample;
    const std::vector<std::string> lines = summary_lines(s, now.count, std::time(nullptr));
    try {
        _write_simple_pdf(to_fs_path(*chosen), lines);
    } catch (const FileError& e) {
        dialogs_.show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    lines_.set_status_text("PDF EXPORTADO · " + QFileInfo(*chosen).fileName());
}

}  // namespace qz

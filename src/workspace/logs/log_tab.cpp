/*
 * Shows arriving samples as table rows, exports them and feeds the recorder that writes log files.
 * On each session tick show_snapshot() first passes the new samples to the recorder and then adds
 * at most one row, so files can hold more than the table does. Two running totals, fed_total_ and
 * logged_total_, mark how far the recorder and the table have come. The user's commands reach the
 * same methods from the button strip and the file menu. Recorder settings come from QSettings once
 * use_settings() is called.
 */
#include "workspace/logs/log_tab.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <ctime>
#include <functional>

#include "reports/csv_export.h"
#include "reports/pdf_summary.h"
#include "reports/simple_pdf.h"
#include "telemetry/channels.h"
#include "text/errors.h"
#include "text/local_time.h"
#include "text/number_format.h"
#include "text/qt/qt_path.h"
#include "widgets/palette.h"
#include "workspace/common/command_guard.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/common/style_helpers.h"
#include "workspace/logs/log_options_dialog.h"
#include "workspace/logs/log_settings.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

namespace {

// The log's columns after the time: the CSV's channels, the last one headed "Voltaje".
QStringList log_headings() {
    QStringList headings{"Hora"};
    // add_row() walks the same table with the same in_csv test, which is what keeps cells under
    // their headings. A change to the filter here belongs there too.
    for (const ChannelInfo& info : channel_table()) {
        if (!info.in_csv) continue;
        // The title is read by pointer and length, so it need not end in a zero byte.
        headings << (info.id == Channel::battery
                         ? QString("Voltaje")
                         : QString::fromUtf8(info.title.data(),
                                             static_cast<qsizetype>(info.title.size())));
    }
    return headings;
}

// Seconds since the epoch with the milliseconds as the fraction: 1500 ms gives 1.5.
double wall_now() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

// Until use_settings() is called the recorder writes to the documents folder with default
// conditions and profile.
LogTab::LogTab(TelemetrySession& session, StatusLines& lines, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      session_(session),
      lines_(lines),
      dialogs_(dialogs),
      recorder_(LogRecorderSettings{documents_log_folder(), {}, {}}) {
    setObjectName("log_tab");
    connect(&session_, &TelemetrySession::ticked, this, &LogTab::show_snapshot);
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
    // Hidden, but the bar still exists and holds the scroll position: add_row() reads and sets it.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setShowGrid(false);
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
    auto add = [row](QPushButton* b) {
        row->addSpacing(4);
        row->addWidget(b);
        row->addSpacing(4);
        return b;
    };
    // Binds a button to a member function of this tab. The button is returned so that the
    // recording one can be kept and relabelled.
    auto button = [&](const QString& text, const char* name, void (LogTab::*command)()) {
        return add(command_button(text, name, dialogs_, [this, command] { (this->*command)(); }));
    };
    button("Exportar CSV", "export_csv_button", &LogTab::export_csv);
    button("Exportar PDF", "export_pdf_button", &LogTab::export_pdf);
    add(command_button("Exportar informe…", "export_report", dialogs_,
                       [this] { emit report_requested(); }));
    button("Limpiar registro", "clear_log_button", &LogTab::clear_log);
    row->addSpacing(16);
    // Kept because show_recording_state() changes its text, as it does for the menu action.
    record_button_ = button("Iniciar registro", "record_button", &LogTab::toggle_recording);
    button("Opciones de registro…", "log_options_button", &LogTab::show_log_options);
    add(command_button("Abrir registro…", "open_log_button", dialogs_,
                       [this] { emit open_log_requested(); }));
    row->addStretch(1);
    summary_ = styled_label("0 muestras · espera conexión", COLORS.muted, COLORS.bg);
    summary_->setObjectName("log_summary");
    summary_->setContentsMargins(8, 0, 8, 0);
    row->addWidget(summary_);
    grid->addWidget(strip, 1, 0);
}

void LogTab::add_file_actions(QMenu& file) {
    // The command is captured by value, since the action lives on after this function returns. It
    // runs guarded, with the tab's dialogs for reporting.
    auto add = [this, &file](const QString& text, std::function<void()> command) {
        return file.addAction(text, this, [this, command] { guarded(dialogs_, command); });
    };
    add("Exportar log CSV…", [this] { export_csv(); });
    add("Exportar resumen PDF…", [this] { export_pdf(); });
    add("Exportar informe…", [this] { emit report_requested(); });
    file.addSeparator();
    QAction* open_log = add("Abrir registro…", [this] { emit open_log_requested(); });
    open_log->setObjectName("open_log_action");
    open_log->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    // Null until this method has run, so show_recording_state() tests it before use.
    record_action_ = add("Iniciar registro", [this] { toggle_recording(); });
    record_action_->setObjectName("record_action");
    record_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
}

void LogTab::show_snapshot(const SampleBuffer::Snapshot& snapshot) {
    // Comes before the early return below, because the recorder's time conditions have to be
    // checked even on a tick without samples.
    feed_recorder();
    const Sample* newest = snapshot.newest();
    if (snapshot.session != shown_session_) {
        // A new source's samples: the rows of the last one go with it.
        shown_session_ = snapshot.session;
        // Decides how add_row() writes the time for the rows of this session.
        shown_replay_ = session_.samples().source().kind == SampleSource::Kind::replay;
        table_->setRowCount(0);
    }
    if (!newest) return;
    // A row only for a sample that has none yet: an idle or closed link adds nothing.
    if (snapshot.total > logged_total_) {
        // One row per tick, however many samples came: if the total goes from 10 to 14, just the
        // newest gets a row, while the recorder was given all the new ones the buffer returned.
        logged_total_ = snapshot.total;
        add_row(*newest);
    }
    summary_->setText(
        QString::fromStdString(text::integer(static_cast<std::int64_t>(snapshot.count))) +
        " muestras · registro activo");
}

void LogTab::add_row(const Sample& newest) {
    // The view follows the newest row unless the user has scrolled away from the bottom.
    QScrollBar* bar = table_->verticalScrollBar();
    // Read before the row goes in: insertion can raise the maximum, and a view at the bottom would
    // then look as if the user had scrolled away.
    const bool following = bar->value() >= bar->maximum();
    const int row = table_->rowCount();
    table_->insertRow(row);
    QStringList cells;
    // A replay's rows are the log's own, often a few hundredths apart: their milliseconds show.
    cells << QString::fromStdString(shown_replay_ ? text::local_clock_millis_text(newest.timestamp)
                                                  : text::local_clock_text(newest.timestamp));
    for (const ChannelInfo& info : channel_table())
        if (info.in_csv) cells << QString::fromStdString(channel_text(newest, info.id));
    for (int column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        table_->setItem(row, column, item);
    }
    if (table_->rowCount() > LOG_ROWS) {
        // Dropping the oldest row moves what the user looks at up by one row: keep it still.
        const int held = bar->value();
        table_->removeRow(0);
        // A view held at 40 goes to 39. At 0 the bar limits -1 to its minimum, so the view stays
        // at the top.
        if (!following) bar->setValue(held - 1);
    }
    if (following) table_->scrollToBottom();
}

// Empties the session's sample buffer as well as the table, so a later export has nothing from
// before. It gives the recorder no command: a log being written stays open.
void LogTab::clear_log() {
    session_.clear_samples();
    table_->setRowCount(0);
    summary_->setText("0 muestras · registro vacío");
}

void LogTab::export_csv() {
    // Checked before the file dialog, so nobody picks a name for an empty export.
    if (session_.samples().size() == 0) {
        dialogs_.show_info("Sin datos", "Conecta el simulador o una ECU para registrar datos.");
        return;
    }
    dialogs_.propose_name(dated_file_name("qz_log", ".csv"));
    const auto chosen = dialogs_.save_file(".csv", {{"CSV", "*.csv"}});
    if (!chosen) return;
    // Taken after the dialog closes, so samples that came in meanwhile are included. Samples and
    // source come from one copy and belong together even if the session changes during the write.
    const SampleBuffer::Session copy = session_.samples().session();
    try {
        write_log_csv(to_fs_path(*chosen), copy.samples, copy.source);
    } catch (const FileError& e) {
        dialogs_.show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    lines_.set_status_text("CSV EXPORTADO · " + QFileInfo(*chosen).fileName());
}

void LogTab::export_pdf() {
    const SampleBuffer::Newest newest = session_.samples().newest();
    if (!newest.sample) {
        dialogs_.show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    dialogs_.propose_name(dated_file_name("qz_resumen", ".pdf"));
    const auto chosen = dialogs_.save_file(".pdf", {{"PDF", "*.pdf"}});
    if (!chosen) return;
    // The summary describes the buffer as it is when the dialog closes.
    const SampleBuffer::Newest now = session_.samples().newest();
    // If the buffer was emptied while the dialog was open, the sample seen before it stands in.
    const Sample& s = now.sample ? *now.sample : *newest.sample;
    const std::vector<std::string> lines = summary_lines(s, now.count, std::time(nullptr));
    try {
        write_simple_pdf(to_fs_path(*chosen), lines);
    } catch (const FileError& e) {
        dialogs_.show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    lines_.set_status_text("PDF EXPORTADO · " + QFileInfo(*chosen).fileName());
}

void LogTab::feed_recorder() {
    const SampleBuffer::Fresh fresh = session_.samples().since(fed_total_);
    // Advanced before the recorder runs, so samples whose write fails are not offered again on the
    // next tick.
    fed_total_ = fresh.total;
    // A replay runs on the log's own clock: the conditions' quiet time counts in it, and a file
    // it opens is named by the log's time.
    double now = wall_now();
    if (session_.samples().source().kind == SampleSource::Kind::replay) {
        // With no fresh samples the last replay time is used again: a paused replay's clock stands
        // still and no quiet time builds up. Wall time would make an old log look as if it had
        // been silent for ages.
        if (!fresh.samples.empty()) replay_now_ = fresh.samples.back().timestamp;
        now = replay_now_;
    }
    try {
        recorder_.on_tick(fresh.samples, now);
    } catch (const FileError& e) {
        // Updated before the error box opens, so the buttons and file_open_ already match the
        // recorder while the box waits for the user.
        show_recording_state();
        lines_.set_status("REGISTRO DETENIDO · " + from_fs_path(recorder_.file().filename()),
                          COLORS.red);
        dialogs_.show_error("Registro detenido", QString::fromUtf8(e.what()) +
                                                     "\n\nLo escrito hasta ahora sigue legible.");
        return;
    }
    // Only a tick that wrote rows speaks: a lost link's message is not overwritten. A file the
    // conditions closed says so once.
    if (const auto text = recorder_.status_text()) {
        if (!fresh.samples.empty()) lines_.set_status_text(QString::fromStdString(*text));
    } else if (file_open_) {
        // file_open_ still holds the state from before this tick, so open then and no status now
        // means the file was closed by the conditions. The refresh below has to stay after this
        // test or the message would be lost.
        show_saved();
    }
    show_recording_state();
}

// Used after the file has closed, so it relies on the recorder still giving that file's path.
void LogTab::show_saved() {
    const QString folder = from_fs_path(recorder_.file().parent_path());
    lines_.set_status_text("REGISTRO GUARDADO · " + from_fs_path(recorder_.file().filename()) +
                           " · en " + folder);
    // "Abrir registro…" starts where the logs are written.
    if (settings_) settings_->setValue(folder_setting_key(LOG_FILE_TYPE_LABEL), folder);
}

void LogTab::show_recording_state() {
    // Two different states: logging is on from start to stop, even while the conditions hold no
    // file open, and recording means a file is open. The button text follows logging, the "saved"
    // message follows the file.
    file_open_ = recorder_.recording();
    const bool logging = recorder_.logging();
    const QString record_text = logging ? "Detener registro" : "Iniciar registro";
    record_button_->setText(record_text);
    if (record_action_) record_action_->setText(record_text);
}

void LogTab::toggle_recording() {
    if (recorder_.logging())
        stop_recording();
    else
        start_recording();
}

void LogTab::start_recording() {
    if (recorder_.logging()) return;
    // Logging starts with what arrives from now on; the file opens at once when there is a sample
    // to take its channels from.
    const SampleBuffer::Newest newest = session_.samples().newest();
    // Skips what is already in the buffer. With a total of 500, feed_recorder() continues with the
    // samples after the 500th.
    fed_total_ = newest.total;
    try {
        const bool replay = session_.samples().source().kind == SampleSource::Kind::replay;
        // A null sample is passed when nothing has arrived yet. The time is the sample's own
        // during a replay, matching the clock feed_recorder() uses.
        recorder_.start(newest.sample ? &*newest.sample : nullptr,
                        replay && newest.sample ? newest.sample->timestamp : wall_now());
    } catch (const FileError& e) {
        show_recording_state();
        dialogs_.show_error("No se pudo registrar", QString::fromUtf8(e.what()));
        return;
    }
    if (const auto text = recorder_.status_text())
        lines_.set_status_text(QString::fromStdString(*text));
    show_recording_state();
}

void LogTab::stop_recording() {
    if (!recorder_.logging()) return;
    // Asked before stop(), which closes the file. Logging that was still waiting for its
    // conditions has no file, and so no "saved" message.
    const bool had_file = recorder_.recording();
    try {
        recorder_.stop();
    } catch (const FileError& e) {
        // An error while closing also skips show_saved(), so an incomplete file is not announced
        // as saved.
        show_recording_state();
        dialogs_.show_error("Registro incompleto", QString::fromUtf8(e.what()));
        return;
    }
    if (had_file) show_saved();
    show_recording_state();
}

// The settings object is not owned and has to outlive its use here. With null the recorder keeps
// the settings it has, and later choices last just for this run.
void LogTab::use_settings(QSettings* settings) {
    settings_ = settings;
    if (!settings_) return;
    set_recorder_settings(load_log_settings(*settings_));
    // Until a log is opened from elsewhere, "Abrir registro…" starts in the logs folder.
    const QString key = folder_setting_key(LOG_FILE_TYPE_LABEL);
    // Writes the folder as loaded, which is the default one when none was kept. An existing entry
    // is respected.
    if (!settings_->contains(key))
        settings_->setValue(key, from_fs_path(load_log_settings(*settings_).folder));
}

// Changes the running recorder without storing anything; show_log_options() does the saving.
void LogTab::set_recorder_settings(const LogRecorderSettings& settings) {
    recorder_.set_settings(settings);
}

void LogTab::set_extra_names(std::vector<std::string> names) {
    // Copied first, then moved into the recorder. The copy here supplies the channel list of the
    // options dialog.
    extra_names_ = names;
    recorder_.set_extra_names(std::move(names));
}

void LogTab::show_log_options() {
    // Fixed channel keys come first, then the extra names, the order the dialog expects.
    QStringList channels;
    for (const ChannelInfo& info : channel_table())
        channels << QString::fromUtf8(info.key.data(), static_cast<qsizetype>(info.key.size()));
    for (const std::string& name : extra_names_) channels << QString::fromStdString(name);
    LogOptionsDialog dialog(
        recorder_.settings(),
        settings_ ? load_log_profiles(*settings_) : std::map<QString, QStringList>{}, channels,
        dialogs_, this);
    // Profiles edited in the dialog live in its own map, so cancelling also drops profiles saved
    // or removed there.
    if (dialog.exec() != QDialog::Accepted) return;
    set_recorder_settings(dialog.chosen());
    if (settings_) {
        // The profiles are stored along with the settings because the latter keep just the chosen
        // profile's name, which the next load looks up in this map.
        save_log_profiles(*settings_, dialog.profiles());
        save_log_settings(*settings_, recorder_.settings());
    }
}

}  // namespace qz

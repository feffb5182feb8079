/*
 * Opens log files in closable review tabs and reports replays on the shared status lines. A file
 * goes from open_log() or open_log_file() to a loader with its own progress box, and the loader's
 * signals lead either to show_review() or to an error message. Replay signals are wired once, in
 * the constructor; they clear the live log, publish the extra channels and write the status texts.
 * Closing a tab first ends the replay of its log, if there is one.
 */
#include "workspace/logs/log_reviews.h"

#include <QFileInfo>
#include <QProgressDialog>
#include <QTabBar>
#include <QTabWidget>

#include "logs/log_naming.h"
#include "logs/log_replay.h"
#include "widgets/log_review_view.h"
#include "widgets/palette.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/logs/log_loader.h"
#include "workspace/logs/log_review_tab.h"
#include "workspace/logs/log_tab.h"
#include "workspace/session/replay_session.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

LogReviews::LogReviews(QTabWidget& tabs, TelemetrySession& session, ReplaySession& replays,
                       LogTab& log_tab, StatusLines& lines, Dialogs& dialogs, QWidget& window)
    : QObject(&window),
      tabs_(tabs),
      session_(session),
      replays_(replays),
      log_tab_(log_tab),
      lines_(lines),
      dialogs_(dialogs),
      window_(window) {
    // Must come before the loop: it gives the existing tabs their close buttons, which the loop
    // then takes away. Tabs added later keep theirs, so a permanent tab has to be in place before
    // this object is built.
    tabs_.setTabsClosable(true);
    // Only the review tabs close.
    for (int i = 0; i < tabs_.count(); ++i)
        tabs_.tabBar()->setTabButton(i, QTabBar::RightSide, nullptr);
    connect(&tabs_, &QTabWidget::tabCloseRequested, this, &LogReviews::close_tab);
    show_replay_state();
}

std::vector<ReviewedLog> LogReviews::open_logs() const {
    std::vector<ReviewedLog> logs;
    // The search is recursive, since the pages are children of the tab widget's inner stack rather
    // than of the tab widget itself. Tabs of other kinds do not match the type.
    for (LogReviewTab* tab : tabs_.findChildren<LogReviewTab*>())
        if (std::shared_ptr<const LogData> log = tab->view()->log())
            logs.push_back({tab->file(), std::move(log)});
    return logs;
}

void LogReviews::open_log() {
    const std::optional<QString> chosen =
        dialogs_.open_file({{"Registros", "*.csv *.msl *.log *.txt *.tsv"}, {"Todos", "*.*"}});
    if (chosen) open_log_file(*chosen);
}

void LogReviews::open_log_file(const QString& file) {
    // Each call makes its own loader and box, so one read does not disturb another. The loader is
    // a child of this object and the box of the window, which covers a shutdown in the middle of a
    // read.
    auto* loader = new LogLoader(file, this);
    auto* progress = new QProgressDialog("Leyendo " + QFileInfo(file).fileName() + "…", "Cancelar",
                                         0, 1000, &window_);
    progress->setObjectName("log_progress");
    progress->setWindowTitle("Abrir registro");
    // A quick read finishes without the box flashing up.
    progress->setMinimumDuration(400);
    // Left on, these two would reset and hide the box as soon as the value reached 1000, before
    // the loader has reported its result. The box goes away in done instead.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    connect(loader, &LogLoader::progress, progress, &QProgressDialog::setValue);
    connect(progress, &QProgressDialog::canceled, loader, &LogLoader::cancel);
    // Shared by the three outcomes. It runs inside a signal of the loader, so both objects are
    // deleted later from the event loop rather than under the running call. The pointers are
    // captured by value because the handlers outlive this function.
    auto done = [loader, progress] {
        progress->deleteLater();
        loader->deleteLater();
    };
    connect(loader, &LogLoader::loaded, this,
            [this, done](std::shared_ptr<const LogData> log, const QString& name) {
                done();
                show_review(std::move(log), name);
                emit log_opened(name);
            });
    connect(loader, &LogLoader::failed, this,
            [this, done](const QString& name, const QString& message) {
                done();
                dialogs_.show_error("Registro no válido",
                                    QFileInfo(name).fileName() + ": " + message);
            });
    connect(loader, &LogLoader::cancelled, this, done);
    // Started last, when the handlers for each outcome are in place.
    loader->start();
}

void LogReviews::show_review(std::shared_ptr<const LogData> log, const QString& file) {
    auto* page = new LogReviewTab(std::move(log), file, session_, replays_, dialogs_);
    const int index = tabs_.addTab(page, QFileInfo(file).fileName());
    // The tab shows the bare file name; the full path in the tooltip tells apart logs of the same
    // name from different folders.
    tabs_.setTabToolTip(index, file);
    tabs_.setCurrentIndex(index);
}

void LogReviews::close_tab(int index) {
    auto* page = qobject_cast<LogReviewTab*>(tabs_.widget(index));
    // The cast fails for tabs that are not reviews, and for an index without a page, so those
    // requests are ignored.
    if (!page) return;
    // Stopped while the page still exists, since the page is what knows whether the replay is of
    // its log.
    if (page->replaying_here()) replays_.stop();
    tabs_.removeTab(index);
    // removeTab() takes the page out without deleting it. Deletion waits for the event loop.
    page->deleteLater();
}

// Makes the connections rather than showing anything at once. A second call would run each handler
// twice per signal.
void LogReviews::show_replay_state() {
    connect(&replays_, &ReplaySession::started, this, [this](const QString& name) {
        // Rows and samples of the previous source go before those of the replay are shown.
        log_tab_.clear_log();
        const LogReplay* replay = replays_.replay();
        std::vector<std::string> units;
        for (const std::string& extra : replay->extra_names()) {
            const auto column = replay->log().find_column(extra);
            // A name without a column still adds an empty unit, so that names and units keep the
            // same length and units[i] belongs to name i.
            units.push_back(column ? replay->log().columns[*column].unit : std::string());
        }
        emit replay_channels(replay->extra_names(), units);
        lines_.set_status(QString::fromStdString(replay_status_text(name.toStdString())),
                          COLORS.amber);
        lines_.set_quick("Reproduciendo " + name +
                         ".\n\nLos valores del panel vienen del registro, no de una ECU."
                         "\n\nConectar a un puerto detiene la reproducción.");
    });
    connect(&replays_, &ReplaySession::finished, this, [this](const QString& name) {
        lines_.set_status("REPRODUCCIÓN TERMINADA · " + name, COLORS.muted);
        lines_.set_quick("Reproducción terminada: " + name +
                         ".\n\nEl panel muestra, atenuados, los últimos valores del registro."
                         "\n\nNo se generan datos sintéticos.");
    });
    // The same texts as at the start, but the rows and channels already shown stay.
    connect(&replays_, &ReplaySession::resumed, this, [this](const QString& name) {
        lines_.set_status(QString::fromStdString(replay_status_text(name.toStdString())),
                          COLORS.amber);
        lines_.set_quick("Reproduciendo " + name +
                         ".\n\nLos valores del panel vienen del registro, no de una ECU."
                         "\n\nConectar a un puerto detiene la reproducción.");
    });
    connect(&replays_, &ReplaySession::stopped, this, [this](const QString& name) {
        // Emitted before the early return, so listeners drop the replay's channels even when a
        // port connection is what ended it.
        emit replay_stopped();
        // A port being opened says so itself.
        if (session_.connected() || session_.opening()) return;
        lines_.set_status("REPRODUCCIÓN DETENIDA · modo seguro", COLORS.muted);
        lines_.set_quick("Reproducción detenida: " + name +
                         ".\n\nEl panel muestra, atenuados, los últimos valores del registro."
                         "\n\nNo se generan datos sintéticos.");
    });
}

}  // namespace qz

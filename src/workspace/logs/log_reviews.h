#pragma once
// Logs opened for review: "Abrir registro…" reads a log on a worker behind a progress box and
// opens it in a tab of its own, which closes again (stopping its replay); a replay's state shows
// on the shared lines.

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "logs/log_file.h"

class QTabWidget;
class QWidget;

namespace qz {

class Dialogs;
class LogTab;
class StatusLines;
class ReplaySession;
class TelemetrySession;

// One log open for review, as it was read.
struct ReviewedLog {
    QString file;
    std::shared_ptr<const LogData> log;
};

class LogReviews : public QObject {
    Q_OBJECT
public:
    // Review tabs are added to `tabs`; the tabs already there never close. Boxes open over
    // `window`, which also owns this object.
    LogReviews(QTabWidget& tabs, TelemetrySession& session, ReplaySession& replays, LogTab& log_tab,
               StatusLines& lines, Dialogs& dialogs, QWidget& window);

    std::vector<ReviewedLog> open_logs() const;

public slots:
    // "Abrir registro…": asks for the file, then as open_log_file.
    void open_log();
    void open_log_file(const QString& file);
    void close_tab(int index);

signals:
    // A log was read and its review shown.
    void log_opened(const QString& file);
    // A replay began: the channel list and the logged names follow its extra columns …
    void replay_channels(const std::vector<std::string>& names,
                         const std::vector<std::string>& units);
    // … until it stops.
    void replay_stopped();

private:
    void show_review(std::shared_ptr<const LogData> log, const QString& file);
    void show_replay_state();

    QTabWidget& tabs_;
    TelemetrySession& session_;
    ReplaySession& replays_;
    LogTab& log_tab_;
    StatusLines& lines_;
    Dialogs& dialogs_;
    QWidget& window_;
};

}  // namespace qz

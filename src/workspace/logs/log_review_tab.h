#pragma once
// The tab of one opened log: its review, and the controls that play it through the live panel
// ("Reproducir" / "Pausa", "Detener", the speed and the position).

#include <QWidget>
#include <memory>

#include "logs/log_file.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace qz {

class Dialogs;
class LogReplay;
class LogReviewView;
class TelemetrySession;
class ReplaySession;

class LogReviewTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int SLIDER_STEPS = 1000;

    LogReviewTab(std::shared_ptr<const LogData> log, const QString& file, TelemetrySession& session,
                 ReplaySession& replays, Dialogs& dialogs, QWidget* parent = nullptr);

    LogReviewView* view() const { return view_; }
    const QString& file() const { return file_; }
    // Whether the session plays this tab's log.
    bool replaying_here() const;

public slots:
    // "Reproducir": starts the replay of this log (refused while connected), or plays or pauses
    // the one running.
    void play_pause();
    void stop();
    // Follows the session: button texts, slider and the cursor at the replay position.
    void refresh();

private:
    LogReplay* own_replay() const;
    double chosen_speed() const;

    std::shared_ptr<const LogData> log_;
    QString file_;
    TelemetrySession& session_;
    ReplaySession& replays_;
    Dialogs& dialogs_;
    LogReviewView* view_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    QComboBox* speed_ = nullptr;
    QSlider* position_ = nullptr;
    QLabel* clock_ = nullptr;
};

}  // namespace qz

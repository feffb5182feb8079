#pragma once
// A log played into the window's sample buffer as if it arrived now, beside the live link: its
// own timer hands on the rows as they fall due, and it says when it starts, ends, resumes and
// stops. A replay and a live link never mix: it refuses to start while a port is open.
//
// A replay is a source of its own: it starts a new session of samples named by its file and the
// time the log was recorded, and its samples carry the log's own times. Played back over rows it
// already gave (a seek back, played again after its end) it starts a new session too, so a
// session's times never run backwards.

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "logs/log_replay.h"
#include "telemetry/sample_buffer.h"
#include "telemetry/sample_channels.h"

namespace qz {

class ReplaySession : public QObject {
    Q_OBJECT
public:
    // How often a replay hands on the rows now due.
    static constexpr int REPLAY_TICK_MS = 50;

    // `link_busy` tells whether a live link is open or being opened.
    ReplaySession(SampleBuffer& samples, std::function<bool()> link_busy,
                  QObject* parent = nullptr);

    // Plays `log`, read from `file`, into a new session of the buffer: older data does not mix
    // in. Replaces a replay already running. ConnectionError while a live link is busy.
    void start(std::shared_ptr<const LogData> log, const QString& file);
    bool replaying() const { return replay_ != nullptr; }
    LogReplay* replay() { return replay_.get(); }
    const QString& name() const { return name_; }
    // What the replay's samples call their channels (the log's columns beyond the standard
    // ones); each replay is a source of its own. Null before the first replay.
    const std::shared_ptr<const SampleChannels>& channels() const { return channels_; }
    // Hands on the rows now due; the replay timer runs it every REPLAY_TICK_MS.
    void run();

public slots:
    void stop();

signals:
    void started(const QString& name);
    // The replay reached the log's end (it stays loaded, to be played again).
    void finished(const QString& name);
    // Played again after a pause or its end.
    void resumed(const QString& name);
    // By stop, a new replay or a port being opened.
    void stopped(const QString& name);
    // Playing or not, after every change: a paused or finished replay sends nothing new.
    void playing_changed(bool playing);

private:
    SampleBuffer& samples_;
    std::function<bool()> link_busy_;
    std::unique_ptr<LogReplay> replay_;
    QString name_;
    SampleSource source_;
    std::shared_ptr<const SampleChannels> channels_;
    std::uint64_t replays_started_ = 0;
    double last_stamp_ = 0.0;  // of the newest sample this replay gave
    QTimer timer_;
    bool was_playing_ = false;
};

}  // namespace qz

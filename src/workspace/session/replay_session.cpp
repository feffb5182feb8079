/*
 * Feeds a log's rows into the shared sample buffer from a timer on the object's own thread. A
 * start drops the previous replay, opens a buffer session and builds the new replay, whose
 * callback stamps each sample with its channels before appending it. Each tick then compares the
 * playing state with the one remembered from the last tick and signals the difference, so a pause
 * or resume made on the replay itself is noticed at the next tick.
 */
#include "workspace/session/replay_session.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>
#include <limits>

#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

ReplaySession::ReplaySession(SampleBuffer& samples, std::function<bool()> link_busy,
                             QObject* parent)
    : QObject(parent), samples_(samples), link_busy_(std::move(link_busy)) {
    connect(&timer_, &QTimer::timeout, this, &ReplaySession::run);
}

void ReplaySession::start(std::shared_ptr<const LogData> log, const QString& file) {
    if (link_busy_ && link_busy_())
        throw ConnectionError("Desconecta la ECU antes de reproducir un registro.");
    // Comes after the busy check, so a refused start leaves the running replay untouched.
    stop();
    // The log is dereferenced below, so a null one is played as an empty log.
    if (!log) log = std::make_shared<const LogData>();
    const QFileInfo info(file);
    const QString name = info.fileName();
    std::optional<double> modified;
    if (info.exists())
        modified = static_cast<double>(info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    const std::optional<RecordedStart> start = recorded_start(*log, name.toStdString(), modified);
    source_ = SampleSource{};
    source_.kind = SampleSource::Kind::replay;
    source_.file = name.toStdString();
    if (start) {
        source_.recorded_start = start->seconds;
        source_.start_from_file_date = start->from_file_date;
    }
    samples_.start_session(source_);
    // Below any time, so the first row never opens a second session, even if its time is negative.
    last_stamp_ = -std::numeric_limits<double>::infinity();
    // The replay runs on this thread: its samples reach the buffer as the reader's do.
    replay_ = std::make_unique<LogReplay>(
        std::move(log),
        [this](const Sample& s) {
            // Rows with equal times stay together; a row at 5 s after one at 12 s opens a new
            // session.
            if (s.timestamp < last_stamp_) samples_.start_session(source_);
            last_stamp_ = s.timestamp;
            Sample named = s;
            // Read from the member at each call, because the channels are built only after the
            // replay, which supplies their names.
            named.channels = channels_;
            samples_.append(named);
        },
        steady_seconds, start ? start->seconds : 0.0);
    // A log keeps the numbers as they were written: shown in their shortest form.
    channels_ = std::make_shared<const SampleChannels>(
        "registro " + text::integer(static_cast<std::int64_t>(++replays_started_)) + " · " +
            source_.file,
        replay_->extra_names(), std::vector<std::optional<int>>{},
        std::array<std::optional<int>, CHANNEL_COUNT>{});
    name_ = name;
    was_playing_ = true;  // the start says it already
    timer_.start(REPLAY_TICK_MS);
    emit started(name);
    emit playing_changed(true);
}

void ReplaySession::stop() {
    if (!replay_) return;
    timer_.stop();
    replay_.reset();
    // The state is cleared before the signals go out, so a slot that asks finds no replay; the
    // copy keeps the name for them.
    const QString old = name_;
    name_.clear();
    was_playing_ = false;
    emit stopped(old);
    emit playing_changed(false);
}

void ReplaySession::run() {
    if (!replay_) return;
    // Played again after its end (or after a pause): the status line says so once more.
    if (replay_->playing() && !was_playing_) {
        emit resumed(name_);
        emit playing_changed(true);
    }
    replay_->tick();
    if (was_playing_ && !replay_->playing()) {
        // A pause also ends up here, but only reaching the end counts as finished.
        if (replay_->finished()) emit finished(name_);
        emit playing_changed(false);
    }
    was_playing_ = replay_->playing();
}

}  // namespace qz

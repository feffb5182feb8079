/*
 * Runs the window's live data: samples from the transport's reader or from a log replay go through
 * receive_sample into one buffer, and run_tick hands a snapshot of it to the listeners. Three
 * timers drive it, one for the refresh tick, one for the attempts to reopen a lost port and one
 * for the replay. A link and a replay exclude each other: connect_port stops the replay first, and
 * start_replay refuses while a port is open or being reopened. After the construction, start must
 * be called once, since each tick arms only the next.
 */
#include "workspace/telemetry_session.h"

#include <QDateTime>

#include "text/errors.h"
#include "workspace/command_guard.h"

namespace qz {

TelemetrySession::TelemetrySession(QObject* parent)
    : QObject(parent),
      transport_(std::make_unique<EcuTransport>([this](const Sample& s) { receive_sample(s); })) {
    // Single shot because run_tick arms it again itself; the other two timers repeat until they
    // are stopped.
    tick_timer_.setSingleShot(true);
    connect(&tick_timer_, &QTimer::timeout, this, &TelemetrySession::run_tick);
    connect(&reconnect_timer_, &QTimer::timeout, this, &TelemetrySession::try_reconnect);
    connect(&replay_timer_, &QTimer::timeout, this, &TelemetrySession::run_replay);
}

TelemetrySession::~TelemetrySession() {
    tick_timer_.stop();
    // samples_ is declared before transport_, so it is destroyed after it and the transport's
    // callback never outlives the buffer it appends to.
    if (transport_->connected()) transport_->disconnect();
}

void TelemetrySession::set_definition(std::shared_ptr<const OutputChannelDefinition> definition) {
    transport_->set_definition(std::move(definition));
}

std::vector<std::string> TelemetrySession::available_ports() const {
    return transport_->available_ports();
}

void TelemetrySession::connect_port(const std::string& protocol, const std::string& port) {
    stop_reconnecting();
    stop_replay();
    // The profile and the poll rate must be set before connect, because the reader takes the rate
    // when the port opens.
    transport_->set_protocol(protocol);
    transport_->set_poll_rate(poll_rate_hz_);
    transport_->connect(port);
}

void TelemetrySession::disconnect_port() {
    stop_reconnecting();
    if (transport_->connected()) transport_->disconnect();
}

void TelemetrySession::set_auto_reconnect(bool on) {
    auto_reconnect_ = on;
    // Switching it off ends running attempts without reconnect_gave_up; switching it on does not
    // start attempts for a link lost earlier.
    if (!on) stop_reconnecting();
}

void TelemetrySession::set_reconnect_timing(int every_ms, int for_ms) {
    // Both values are read when a link is lost, so attempts already running keep their old period
    // and deadline.
    reconnect_every_ms_ = every_ms;
    reconnect_for_ms_ = for_ms;
}

void TelemetrySession::stop_reconnecting() {
    reconnect_timer_.stop();
    reconnect_port_.clear();
}

// The device may come back under the same name (a USB adapter plugged in again); the profile
// chosen for the lost link is still the transport's.
void TelemetrySession::try_reconnect() {
    if (transport_->connected()) return stop_reconnecting();
    // Copied first: stop_reconnecting clears reconnect_port_ before the signals below carry the
    // name.
    const QString port = QString::fromStdString(reconnect_port_);
    try {
        transport_->connect(reconnect_port_);
    } catch (const ConnectionError&) {
        // The deadline is checked only after a failed attempt, so at least one is made. With the
        // defaults, 600000 ms at one per 1000 ms gives about 600 attempts at most. The reason
        // given at the end is that of the lost link, not of the last attempt.
        if (QDateTime::currentMSecsSinceEpoch() < reconnect_deadline_) return;
        stop_reconnecting();
        emit reconnect_gave_up(port, lost_reason_);
        return;
    }
    stop_reconnecting();
    emit reconnected(port);
}

bool TelemetrySession::connected() const {
    return transport_->connected();
}

std::string TelemetrySession::port() const {
    return transport_->port();
}

void TelemetrySession::start() {
    tick_timer_.start(TICK_MS);
}

void TelemetrySession::clear_samples() {
    samples_.clear();
}

void TelemetrySession::receive_sample(const Sample& sample) {
    samples_.append(sample);
}

void TelemetrySession::start_replay(std::shared_ptr<const LogData> log, const QString& name) {
    if (transport_->connected() || reconnecting())
        throw ConnectionError("Desconecta la ECU antes de reproducir un registro.");
    // Comes after the check, so a refused start leaves a running replay and the buffer as they
    // were.
    stop_replay();
    samples_.clear();
    // The replay runs on this thread: its samples reach the buffer as the reader's do.
    replay_ =
        std::make_unique<LogReplay>(std::move(log), [this](const Sample& s) { receive_sample(s); });
    replay_name_ = name;
    replay_was_playing_ = true;  // the start says it already
    replay_timer_.start(REPLAY_TICK_MS);
    emit replay_started(name);
}

void TelemetrySession::stop_replay() {
    if (!replay_) return;
    // The replay is gone and its name cleared before the signal, so a listener already sees
    // replaying() as false.
    replay_timer_.stop();
    replay_.reset();
    const QString name = replay_name_;
    replay_name_.clear();
    emit replay_stopped(name);
}

void TelemetrySession::run_replay() {
    if (!replay_) return;
    // Played again after its end (or after a pause): the status line says so once more.
    if (replay_->playing() && !replay_was_playing_) emit replay_resumed(replay_name_);
    replay_->tick();
    // A pause also ends playing; finished() tells the log's end from it.
    if (replay_was_playing_ && !replay_->playing() && replay_->finished())
        emit replay_finished(replay_name_);
    replay_was_playing_ = replay_->playing();
}

void TelemetrySession::run_tick() {
    // Armed first, so that nothing in this tick can stop the next one.
    tick_timer_.start(TICK_MS);
    try {
        if (transport_->connected() && transport_->reader_failure()) {
            // Port and reason are copied before disconnect, and the signal goes out after it, so
            // listeners find the port closed.
            const QString port = QString::fromStdString(transport_->port());
            const QString reason =
                QString::fromStdString(transport_->reader_failure().value_or(""));
            transport_->disconnect();
            emit link_lost(port, reason);
            // Read after link_lost, so a listener that switches reconnection off there still
            // prevents the attempts.
            if (auto_reconnect_) {
                reconnect_port_ = port.toStdString();
                lost_reason_ = reason;
                reconnect_deadline_ = QDateTime::currentMSecsSinceEpoch() + reconnect_for_ms_;
                reconnect_timer_.start(reconnect_every_ms_);
                emit reconnecting_started(port);
            }
        }
        const SampleBuffer::Snapshot snapshot = samples_.snapshot(SNAPSHOT_SAMPLES);
        if (snapshot.newest()) emit ticked(snapshot);
        // Forgotten after a good tick, so the same failure is reported again if it returns later.
        last_failure_.clear();
    } catch (...) {
        const QString message = current_exception_text();
        if (message != last_failure_) emit tick_failed(message);
        last_failure_ = message;
    }
}

}  // namespace qz

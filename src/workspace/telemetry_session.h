#pragma once
// The live data of the window: the transport (or a log replay beside it), the sample buffer, the
// refresh tick and the lost-link watch. Every tick takes one snapshot of the buffer under one short
// hold of its lock and hands it to the parts that show live data, so cards, log row and graph never
// disagree.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "logs/log_replay.h"
#include "telemetry/sample_buffer.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/ecu_transport.h"

namespace qz {

class TelemetrySession : public QObject {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 400;
    // The samples each snapshot carries: what the live graph draws.
    static constexpr std::size_t SNAPSHOT_SAMPLES = 100;
    // After a lost link: one attempt to open the same port again each second, for ten minutes.
    static constexpr int RECONNECT_EVERY_MS = 1000;
    static constexpr int RECONNECT_FOR_MS = 10 * 60 * 1000;
    // How often a replay hands on the rows now due.
    static constexpr int REPLAY_TICK_MS = 50;

    explicit TelemetrySession(QObject* parent = nullptr);
    ~TelemetrySession() override;

    SampleBuffer& samples() { return samples_; }
    const SampleBuffer& samples() const { return samples_; }
    const EcuTransport& transport() const { return *transport_; }
    // The definition whose output channels the definition profile polls; none: that profile
    // refuses to connect.
    void set_definition(std::shared_ptr<const OutputChannelDefinition> definition);

    std::vector<std::string> available_ports() const;
    // Selects the profile and opens the port; ConnectionError (or DataError for an unknown
    // profile) leaves the session disconnected. Stops any reconnection attempts.
    void connect_port(const std::string& protocol, const std::string& port);
    // Closes the port and stops any reconnection attempts.
    void disconnect_port();

    // Whether a lost link is followed by attempts to open the same port again (on by default).
    void set_auto_reconnect(bool on);
    bool auto_reconnect() const { return auto_reconnect_; }
    bool reconnecting() const { return reconnect_timer_.isActive(); }
    // The attempts' period and length, shorter in tests.
    void set_reconnect_timing(int every_ms, int for_ms);
    bool connected() const;
    std::string port() const;

    // Arms the first tick, TICK_MS from now.
    void start();
    // Empties the buffer; the running total goes on.
    void clear_samples();

    // Runs on the reader thread: appends to the sample buffer and nothing else.
    void receive_sample(const Sample& sample);

    // Plays `log` into the sample buffer as if it arrived now, paused at its start; the buffer is
    // emptied first so older data does not mix in. Replaces a replay already running.
    // ConnectionError while a port is open: a replay and a live link never mix.
    // How often the definition profile asks the ECU for its realtime data; from the next
    // connection on (the reader thread takes it when the port opens).
    void set_poll_rate(double hz) { poll_rate_hz_ = hz; }
    double poll_rate() const { return poll_rate_hz_; }

    void start_replay(std::shared_ptr<const LogData> log, const QString& name);
    void stop_replay();
    bool replaying() const { return replay_ != nullptr; }
    LogReplay* replay() { return replay_.get(); }
    const QString& replay_name() const { return replay_name_; }
    // Hands on the rows now due; the replay timer runs it every REPLAY_TICK_MS.
    void run_replay();

public slots:
    // One refresh: the lost-link watch, then one snapshot handed to every listener. The next tick
    // is armed whatever happens in this one.
    void run_tick();

signals:
    // Only when the buffer holds at least one sample.
    void ticked(const SampleBuffer::Snapshot& snapshot);
    // The reader ended on a read error; the port is already closed and the samples kept.
    void link_lost(const QString& port, const QString& reason);
    // A tick failed; said once for each new message, the ticks go on.
    void tick_failed(const QString& message);
    // After link_lost, when reconnection is on: attempts to open `port` have started.
    void reconnecting_started(const QString& port);
    // An attempt opened the port again; samples flow as before.
    void reconnected(const QString& port);
    // No attempt succeeded in time; the link stays lost.
    void reconnect_gave_up(const QString& port, const QString& reason);
    void replay_started(const QString& name);
    // The replay reached the log's end (it stays loaded, to be played again).
    void replay_finished(const QString& name);
    // Played again after a pause or its end.
    void replay_resumed(const QString& name);
    // By stop_replay, a new replay or a port being opened.
    void replay_stopped(const QString& name);

private:
    SampleBuffer samples_;
    std::unique_ptr<EcuTransport> transport_;
    void try_reconnect();
    void stop_reconnecting();

    QTimer tick_timer_;
    QString last_failure_;
    bool auto_reconnect_ = true;
    QTimer reconnect_timer_;
    int reconnect_every_ms_ = RECONNECT_EVERY_MS;
    int reconnect_for_ms_ = RECONNECT_FOR_MS;
    qint64 reconnect_deadline_ = 0;  // monotonic milliseconds
    std::string reconnect_port_;
    QString lost_reason_;
    std::unique_ptr<LogReplay> replay_;
    QString replay_name_;
    QTimer replay_timer_;
    double poll_rate_hz_ = DEFAULT_POLL_RATE_HZ;
    bool replay_was_playing_ = false;
};

}  // namespace qz

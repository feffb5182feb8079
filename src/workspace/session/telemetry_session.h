#pragma once
// The live link of the window: the transport with its reconnection, the sample buffer, the refresh
// tick and the lost-link watch. Every tick takes one snapshot of the buffer under one short hold
// of its lock and hands it to the parts that show live data, so cards, log row and graph never
// disagree. A log replay (ReplaySession) feeds the same buffer from beside it.
//
// The device is never waited on here: opening a port, the signature check and every
// reconnection attempt run on the transport's thread and come back as signals.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/sample_buffer.h"
#include "telemetry/sample_channels.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/port_identity.h"

namespace qz {

class TelemetrySession : public QObject {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 400;
    // The samples each snapshot carries: what the live graph draws.
    static constexpr std::size_t SNAPSHOT_SAMPLES = 100;
    // After a lost link: one attempt to open the port again each second, for ten minutes.
    static constexpr int RECONNECT_EVERY_MS = 1000;
    static constexpr int RECONNECT_FOR_MS = 10 * 60 * 1000;
    // A connected link that has given no valid sample for this long is said to be silent.
    static constexpr int NO_DATA_MS = 5000;

    explicit TelemetrySession(QObject* parent = nullptr);
    ~TelemetrySession() override;

    SampleBuffer& samples() { return samples_; }
    const SampleBuffer& samples() const { return samples_; }
    const EcuTransport& transport() const { return *transport_; }
    // The definition whose output channels the definition profile polls; none: that profile
    // refuses to connect, saying `unusable_reason` when a definition was loaded but cannot serve.
    // `source` names the loaded definition among others (its samples' channels come from it) and
    // `display_decimals` gives each output channel's resolution (its gauge's digits, else its
    // own).
    void set_definition(std::shared_ptr<const OutputChannelDefinition> definition,
                        std::string unusable_reason = {}, std::string source = {},
                        std::vector<int> display_decimals = {});
    // What the current (or last) connection's samples call their channels; a line profile's
    // before any.
    std::shared_ptr<const SampleChannels> link_channels() const;

    std::vector<std::string> available_ports() const;
    // Selects the profile and starts opening the port; returns at once. The link's first sample
    // starts a new session of the buffer. ConnectionError (or
    // DataError for an unknown profile) for what is refused without the device; the rest comes
    // as `opened` or `open_failed`. Stops any reconnection attempts.
    void connect_port(const std::string& protocol, const std::string& port);
    // Closes the port (or abandons an open in progress) and stops any reconnection attempts.
    void disconnect_port();
    // A connect_port is waiting for its outcome.
    bool opening() const { return opening_; }

    // Whether a lost link is followed by attempts to open the same device again (on by default).
    void set_auto_reconnect(bool on);
    bool auto_reconnect() const { return auto_reconnect_; }
    bool reconnecting() const { return reconnect_timer_.isActive(); }
    // The attempts' period and length, shorter in tests.
    void set_reconnect_timing(int every_ms, int for_ms);
    // How long a connected link may give no valid sample before `no_data` (shorter in tests).
    void set_no_data_ms(int ms) { no_data_ms_ = ms; }
    int no_data_ms() const { return no_data_ms_; }
    // Where the ports' identities come from (the system's list by default; tests fake it).
    void set_port_lister(PortLister lister) { port_lister_ = std::move(lister); }
    bool connected() const;
    std::string port() const;

    // How often the definition profile asks the ECU for its realtime data; from the next
    // connection on (the reader thread takes it when the port opens).
    void set_poll_rate(double hz) { poll_rate_hz_ = hz; }
    double poll_rate() const { return poll_rate_hz_; }

    // The channel keys the "ELM327" profile polls ("rpm", "PID_10"); taken between two rounds.
    void set_obd_channels(std::vector<std::string> keys);
    // Asks the adapter being polled for the car's diagnosis; it comes back on this object's
    // thread as diagnosis_read or diagnosis_failed. False when no adapter is being polled.
    bool request_diagnosis();

    // Reads the whole tune out of the ECU polled through the definition, between two realtime
    // requests; it comes back on this object's thread as tune_read_progress and, exactly once,
    // tune_read_done. False when no ECU is being polled through a definition now.
    bool request_tune_read(std::shared_ptr<const TunePageLayout> layout);
    // Stops the read under way between two pieces; tune_read_done follows, cancelled.
    void cancel_tune_read();
    bool reading_tune() const { return tune_cancel_ != nullptr; }

    // Arms the first tick, TICK_MS from now.
    void start();
    // Empties the buffer; the running total goes on.
    void clear_samples();

    // Runs on the reader thread: appends to the sample buffer and nothing else.
    void receive_sample(const Sample& sample);

public slots:
    // One refresh: the lost-link watch, then one snapshot handed to every listener. The next tick
    // is armed whatever happens in this one.
    void run_tick();

signals:
    // Only when the buffer holds at least one sample.
    void ticked(const SampleBuffer::Snapshot& snapshot);
    // After every tick, samples or not: for what follows the link itself (its counters).
    void tick_ran();
    // disconnect_port closed the link (or abandoned its opening).
    void closed();
    // A port is about to be opened: a replay must give way.
    void link_opening();
    // connect_port's outcome.
    void opened(const QString& port);
    void open_failed(const QString& port, const QString& reason);
    // The reader ended on a read error; the port is already closed and the samples kept.
    void link_lost(const QString& port, const QString& reason);
    // The connected link has given no valid sample for no_data_ms (since it opened or since its
    // last one); said once until samples come again, then `data_resumed`.
    void no_data();
    void data_resumed();
    // A tick failed; said once for each new message, the ticks go on.
    void tick_failed(const QString& message);
    // After link_lost, when reconnection is on: attempts to open the device again have started.
    void reconnecting_started(const QString& port);
    // Something an attempt found that the user should know ("… es ahora otro dispositivo").
    void reconnect_note(const QString& port, const QString& note);
    // An attempt opened the device again (under `port`, maybe a new name); samples flow.
    void reconnected(const QString& port);
    // No attempt succeeded in time; the link stays lost.
    void reconnect_gave_up(const QString& port, const QString& reason);
    // request_diagnosis's outcome.
    void diagnosis_read(const obd::Diagnosis& diagnosis);
    void diagnosis_failed(const QString& reason);
    // request_tune_read's progress and outcome.
    void tune_read_progress(const TuneReadProgress& progress);
    void tune_read_done(const TuneReadOutcome& outcome);

private:
    // What the link about to be opened calls its samples' channels (SampleChannels).
    void name_link_channels();
    void try_reconnect();
    void stop_reconnecting();
    void attempt_finished(std::uint64_t generation, const std::optional<std::string>& failure);
    void watch_data();
    void start_data_watch();

    SampleBuffer samples_;
    // Set on the UI thread when a connection starts, read by the reader thread for each sample.
    mutable std::mutex channels_mutex_;
    std::shared_ptr<const SampleChannels> link_channels_ = line_sample_channels();
    std::string definition_source_;
    std::vector<int> display_decimals_;
    std::unique_ptr<EcuTransport> transport_;
    QTimer tick_timer_;
    QString last_failure_;
    double poll_rate_hz_ = DEFAULT_POLL_RATE_HZ;

    bool opening_ = false;
    // Each open (first or reconnection) has its number: an outcome that arrives after the user
    // moved on belongs to an older one and is ignored.
    std::uint64_t generation_ = 0;
    bool attempt_is_reconnection_ = false;

    bool auto_reconnect_ = true;
    QTimer reconnect_timer_;
    int reconnect_every_ms_ = RECONNECT_EVERY_MS;
    int reconnect_for_ms_ = RECONNECT_FOR_MS;
    QElapsedTimer reconnect_clock_;  // monotonic: a clock change does not move the limit
    PortLister port_lister_ = system_port_identities;
    PortIdentity device_;          // what the link was first made with
    std::string first_signature_;  // the ECU's answer then (definition profile)
    QString lost_port_;
    QString lost_reason_;
    QString last_note_;

    // The read under way: its stop switch, shared with the reader thread.
    std::shared_ptr<std::atomic<bool>> tune_cancel_;

    int no_data_ms_ = NO_DATA_MS;
    QElapsedTimer since_data_;  // since the link opened or its last valid sample
    std::uint64_t seen_total_ = 0;
    bool silent_ = false;
};

}  // namespace qz

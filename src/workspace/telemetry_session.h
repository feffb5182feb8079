#pragma once
// The live data of the window: the transport, the sample buffer, the refresh tick and the
// lost-link watch. Every tick takes one snapshot of the buffer under one short hold of its lock
// and hands it to the parts that show live data, so cards, log row and graph never disagree.

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "telemetry/sample_buffer.h"
#include "telemetry/transport/ecu_transport.h"

namespace qz {

class TelemetrySession : public QObject {
    Q_OBJECT
public:
    static constexpr int TICK_MS = 400;
    // The samples each snapshot carries: what the live graph draws.
    static constexpr std::size_t SNAPSHOT_SAMPLES = 100;

    explicit TelemetrySession(QObject* parent = nullptr);
    ~TelemetrySession() override;

    SampleBuffer& samples() { return samples_; }
    const SampleBuffer& samples() const { return samples_; }
    const EcuTransport& transport() const { return *transport_; }

    std::vector<std::string> available_ports() const;
    // Selects the profile and opens the port; ConnectionError (or DataError for an unknown
    // profile) leaves the session disconnected.
    void connect_port(const std::string& protocol, const std::string& port);
    void disconnect_port();
    bool connected() const;
    std::string port() const;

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
    // The reader ended on a read error; the port is already closed and the samples kept.
    void link_lost(const QString& port, const QString& reason);
    // A tick failed; said once for each new message, the ticks go on.
    void tick_failed(const QString& message);

private:
    SampleBuffer samples_;
    std::unique_ptr<EcuTransport> transport_;
    QTimer tick_timer_;
    QString last_failure_;
};

}  // namespace qz

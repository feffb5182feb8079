#include "workspace/telemetry_session.h"

#include "workspace/command_guard.h"

namespace qz {

TelemetrySession::TelemetrySession(QObject* parent)
    : QObject(parent),
      transport_(std::make_unique<EcuTransport>([this](const Sample& s) { receive_sample(s); })) {
    tick_timer_.setSingleShot(true);
    connect(&tick_timer_, &QTimer::timeout, this, &TelemetrySession::run_tick);
}

TelemetrySession::~TelemetrySession() {
    tick_timer_.stop();
    if (transport_->connected()) transport_->disconnect();
}

std::vector<std::string> TelemetrySession::available_ports() const {
    return transport_->available_ports();
}

void TelemetrySession::connect_port(const std::string& protocol, const std::string& port) {
    transport_->set_protocol(protocol);
    transport_->connect(port);
}

void TelemetrySession::disconnect_port() {
    if (transport_->connected()) transport_->disconnect();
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

void TelemetrySession::run_tick() {
    // Armed first, so that nothing in this tick can stop the next one.
    tick_timer_.start(TICK_MS);
    try {
        if (transport_->connected() && transport_->reader_failure()) {
            const QString port = QString::fromStdString(transport_->port());
            const QString reason =
                QString::fromStdString(transport_->reader_failure().value_or(""));
            transport_->disconnect();
            emit link_lost(port, reason);
        }
        const SampleBuffer::Snapshot snapshot = samples_.snapshot(SNAPSHOT_SAMPLES);
        if (snapshot.newest()) emit ticked(snapshot);
        last_failure_.clear();
    } catch (...) {
        const QString message = current_exception_text();
        if (message != last_failure_) emit tick_failed(message);
        last_failure_ = message;
    }
}

}  // namespace qz

#include "workspace/session/telemetry_session.h"

#include <QMetaObject>

#include "text/errors.h"
#include "workspace/common/command_guard.h"

namespace qz {

TelemetrySession::TelemetrySession(QObject* parent)
    : QObject(parent),
      transport_(std::make_unique<EcuTransport>([this](const Sample& s) { receive_sample(s); })) {
    tick_timer_.setSingleShot(true);
    connect(&tick_timer_, &QTimer::timeout, this, &TelemetrySession::run_tick);
    connect(&reconnect_timer_, &QTimer::timeout, this, &TelemetrySession::try_reconnect);
}

TelemetrySession::~TelemetrySession() {
    tick_timer_.stop();
    transport_->disconnect();  // joins the reader: no outcome is posted after this
}

void TelemetrySession::set_definition(std::shared_ptr<const OutputChannelDefinition> definition,
                                      std::string unusable_reason, std::string source,
                                      std::vector<int> display_decimals) {
    transport_->set_definition(std::move(definition), std::move(unusable_reason));
    definition_source_ = std::move(source);
    display_decimals_ = std::move(display_decimals);
}

std::shared_ptr<const SampleChannels> TelemetrySession::link_channels() const {
    std::lock_guard lock(channels_mutex_);
    return link_channels_;
}

void TelemetrySession::set_obd_channels(std::vector<std::string> keys) {
    transport_->set_obd_channels(std::move(keys));
}

bool TelemetrySession::request_diagnosis() {
    return transport_->request_diagnosis(
        [this](std::optional<obd::Diagnosis> reading, const std::string& failure) {
            // On the reader thread: handed to this object's thread. A session being destroyed
            // drops what is still queued for it.
            QMetaObject::invokeMethod(
                this,
                [this, reading = std::move(reading), failure] {
                    if (reading)
                        emit diagnosis_read(*reading);
                    else
                        emit diagnosis_failed(QString::fromStdString(failure));
                },
                Qt::QueuedConnection);
        });
}

bool TelemetrySession::request_tune_read(std::shared_ptr<const TunePageLayout> layout) {
    if (tune_cancel_) return false;
    EcuTransport::TuneReadJob job;
    job.layout = std::move(layout);
    // On the reader thread: handed to this object's thread, as the diagnosis is.
    job.progress = [this](const TuneReadProgress& progress) {
        QMetaObject::invokeMethod(
            this, [this, progress] { emit tune_read_progress(progress); }, Qt::QueuedConnection);
    };
    const auto cancel = job.cancel;
    job.done = [this, cancel](TuneReadOutcome outcome) {
        QMetaObject::invokeMethod(
            this,
            [this, cancel, outcome = std::move(outcome)] {
                if (tune_cancel_ == cancel) tune_cancel_.reset();
                emit tune_read_done(outcome);
            },
            Qt::QueuedConnection);
    };
    if (!transport_->request_tune_read(std::move(job))) return false;
    tune_cancel_ = cancel;
    return true;
}

void TelemetrySession::cancel_tune_read() {
    if (tune_cancel_) tune_cancel_->store(true);
}

std::vector<std::string> TelemetrySession::available_ports() const {
    return transport_->available_ports();
}

void TelemetrySession::connect_port(const std::string& protocol, const std::string& port) {
    stop_reconnecting();
    emit link_opening();
    transport_->set_protocol(protocol);
    transport_->set_poll_rate(poll_rate_hz_);
    name_link_channels();
    const std::uint64_t generation = ++generation_;
    attempt_is_reconnection_ = false;
    opening_ = true;
    // A new connection is a new session, from its first sample on: until then the last one
    // (a replay's, say) stays whole and can still be exported.
    SampleSource source;
    source.kind = SampleSource::Kind::live;
    source.profile = protocol;
    source.port = port;
    samples_.start_session_on_next_sample(std::move(source));
    try {
        transport_->connect_async(port, [this, generation](const std::optional<std::string>& f) {
            // On the reader thread: the outcome is handled on this object's thread.
            QMetaObject::invokeMethod(
                this, [this, generation, f] { attempt_finished(generation, f); },
                Qt::QueuedConnection);
        });
    } catch (...) {
        opening_ = false;
        throw;
    }
}

void TelemetrySession::name_link_channels() {
    // Fixed for the connection's life: a definition loaded meanwhile is read from the next one.
    std::shared_ptr<const SampleChannels> channels = line_sample_channels();
    if (transport_->definition_profile() && transport_->definition())
        channels = definition_sample_channels(definition_source_, *transport_->definition(),
                                              display_decimals_);
    else if (transport_->obd_profile())
        channels = obd_sample_channels();
    std::lock_guard lock(channels_mutex_);
    link_channels_ = std::move(channels);
}

void TelemetrySession::disconnect_port() {
    stop_reconnecting();
    ++generation_;
    opening_ = false;
    transport_->disconnect();
    emit closed();
}

void TelemetrySession::attempt_finished(std::uint64_t generation,
                                        const std::optional<std::string>& failure) {
    if (generation != generation_) return;  // the user moved on meanwhile
    const QString port = QString::fromStdString(transport_->port());
    if (!attempt_is_reconnection_) {
        opening_ = false;
        if (failure) {
            transport_->disconnect();  // the reader has ended; this joins it
            emit open_failed(port, QString::fromStdString(*failure));
            return;
        }
        // What the link was made with: reconnection looks for this device and this answer.
        device_ = identity_of(transport_->port(), port_lister_());
        first_signature_ = transport_->signature_answer();
        start_data_watch();
        emit opened(port);
        return;
    }
    if (!failure) {
        stop_reconnecting();
        start_data_watch();
        emit reconnected(port);
        return;
    }
    // Released between attempts: the port and its lock go back to the system.
    transport_->disconnect();
    if (reconnect_clock_.elapsed() >= reconnect_for_ms_) {
        stop_reconnecting();
        emit reconnect_gave_up(lost_port_, lost_reason_);
    }
}

void TelemetrySession::start_data_watch() {
    since_data_.start();
    seen_total_ = samples_.total_appended();
    silent_ = false;
}

void TelemetrySession::watch_data() {
    if (!connected() || !since_data_.isValid()) return;
    // A tune read holds the port: no realtime data is asked for meanwhile, so none is missed.
    if (tune_cancel_) since_data_.start();
    const std::uint64_t total = samples_.total_appended();
    if (total != seen_total_) {
        seen_total_ = total;
        since_data_.start();
        if (silent_) {
            silent_ = false;
            emit data_resumed();
        }
        return;
    }
    if (!silent_ && since_data_.elapsed() >= no_data_ms_) {
        silent_ = true;
        emit no_data();
    }
}

void TelemetrySession::set_auto_reconnect(bool on) {
    auto_reconnect_ = on;
    if (!on) stop_reconnecting();
}

void TelemetrySession::set_reconnect_timing(int every_ms, int for_ms) {
    reconnect_every_ms_ = every_ms;
    reconnect_for_ms_ = for_ms;
}

void TelemetrySession::stop_reconnecting() {
    if (reconnect_timer_.isActive() && transport_->opening()) {
        ++generation_;
        transport_->disconnect();  // an attempt in progress is abandoned
    }
    reconnect_timer_.stop();
    last_note_.clear();
}

// Returns at once: the attempt runs on the transport's thread and ends in attempt_finished.
void TelemetrySession::try_reconnect() {
    // The last attempt is still trying, or its success is on its way here.
    if (transport_->connected() || transport_->opening()) return;
    if (reconnect_clock_.elapsed() >= reconnect_for_ms_) {
        stop_reconnecting();
        emit reconnect_gave_up(lost_port_, lost_reason_);
        return;
    }
    // Only the device the link was made with is spoken to, wherever it is now.
    const ReconnectTarget target = reconnect_target(device_, port_lister_());
    if (target.other_device) {
        const QString note =
            QString::fromStdString(device_.location) + " es ahora otro dispositivo";
        if (note != last_note_) emit reconnect_note(lost_port_, note);
        last_note_ = note;
    }
    if (!target.location) return;
    const std::uint64_t generation = ++generation_;
    attempt_is_reconnection_ = true;
    // The reader is stopped between attempts: the definition it will poll is the one now.
    name_link_channels();
    try {
        transport_->connect_async(
            *target.location,
            [this, generation](const std::optional<std::string>& f) {
                QMetaObject::invokeMethod(
                    this, [this, generation, f] { attempt_finished(generation, f); },
                    Qt::QueuedConnection);
            },
            // A device without an identity must answer as it did the first time.
            device_.identified || first_signature_.empty()
                ? std::nullopt
                : std::optional<std::string>(first_signature_));
    } catch (const Error&) {
        // Refused without the device (the definition was unloaded meanwhile): try no more.
        stop_reconnecting();
        emit reconnect_gave_up(lost_port_, lost_reason_);
    }
}

bool TelemetrySession::connected() const {
    // Up once the outcome reached this thread, so that whoever sees it has seen the signal too.
    return transport_->connected() && !opening_ && !reconnect_timer_.isActive();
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
    Sample named = sample;
    if (!named.channels) {
        // Lines (an adapter that turned out to send them too) carry no named values.
        std::lock_guard lock(channels_mutex_);
        named.channels = named.extra ? link_channels_ : line_sample_channels();
    }
    samples_.append(named);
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
            if (auto_reconnect_) {
                lost_port_ = port;
                lost_reason_ = reason;
                last_note_.clear();
                reconnect_clock_.start();
                reconnect_timer_.start(reconnect_every_ms_);
                emit reconnecting_started(port);
            }
        }
        watch_data();
        const SampleBuffer::Snapshot snapshot = samples_.snapshot(SNAPSHOT_SAMPLES);
        if (snapshot.newest()) emit ticked(snapshot);
        emit tick_ran();
        last_failure_.clear();
    } catch (...) {
        const QString message = current_exception_text();
        if (message != last_failure_) emit tick_failed(message);
        last_failure_ = message;
    }
}

}  // namespace qz

/*
 * Owns the serial link to the ECU and the reader thread that serves it. connect_async starts the
 * thread, which opens the port and then feeds on_sample_ from one of three loops: text lines,
 * definition polling or OBD polling. Other threads do not touch the port: they leave tune reads,
 * diagnoses and channel changes in members guarded by a mutex, and the polling loops take them
 * between two rounds. A lost link leaves its text in failure_ and rests on the stop flag until
 * disconnect sets it and joins the thread. Protocol and definition must be chosen before
 * connecting.
 */
#include "telemetry/transport/ecu_transport.h"

#include <QByteArray>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <future>

#include "definitions/output_channels.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/obd_poller.h"
#include "telemetry/transport/port_errors.h"
#include "telemetry/transport/port_registry.h"
#include "telemetry/transport/serial_byte_link.h"
#include "text/errors.h"

namespace qz {

// DEFAULT_PROTOCOL must name a registered protocol, since the entry found is used directly.
EcuTransport::EcuTransport(SampleCallback on_sample)
    : on_sample_(std::move(on_sample)),
      protocol_(find_protocol(DEFAULT_PROTOCOL)->make()),
      obd_state_(std::make_unique<ObdLinkState>()) {}

// The reader thread works on this object's members, so it must have ended before they are
// destroyed.
EcuTransport::~EcuTransport() {
    disconnect();
}

// The definition profile returns early and keeps the previous protocol_, whose baud rate
// connect_async still uses. An unknown name throws and leaves protocol_ as it was.
void EcuTransport::set_protocol(const std::string& protocol_name) {
    if (connected_) throw ConnectionError("Desconecta antes de cambiar el protocolo");
    definition_profile_ = protocol_name == DEFINITION_PROFILE;
    obd_profile_ = false;
    if (definition_profile_) return;
    const ProtocolEntry* entry = find_protocol(protocol_name);
    if (!entry) throw DataError("Protocolo no soportado: " + protocol_name);
    protocol_ = entry->make();
    obd_profile_ = protocol_name == OBD_PROFILE;
}

// During definition polling the new definition is also left for the reader thread, which offers it
// to use_channels before its next request. Two calls before that leave only the later one, and
// null leaves nothing to take.
void EcuTransport::set_definition(std::shared_ptr<const OutputChannelDefinition> definition,
                                  std::string unusable_reason) {
    definition_ = std::move(definition);
    unusable_reason_ = std::move(unusable_reason);
    std::lock_guard lock(tune_mutex_);
    if (definition_polling_) next_channels_ = definition_;
}

// The rate is read when a poller is set up, so a change takes effect with the next connection.
// 0.05 Hz becomes 0.1, while zero or less means the default.
void EcuTransport::set_poll_rate(double hz) {
    poll_rate_hz_ = hz > 0.0 ? std::clamp(hz, 0.1, MAX_POLL_RATE_HZ) : DEFAULT_POLL_RATE_HZ;
}

// An equal list is ignored, so that the poller is not set up again for nothing. Without a
// connection the list simply waits: poll_obd takes it when it starts.
void EcuTransport::set_obd_channels(std::vector<std::string> keys) {
    std::lock_guard lock(obd_mutex_);
    if (keys == obd_channels_) return;
    obd_channels_ = std::move(keys);
    obd_channels_changed_ = true;
}

std::vector<std::string> EcuTransport::obd_channels() const {
    std::lock_guard lock(obd_mutex_);
    return obd_channels_;
}

// False means that done was not kept and will not be called. Once accepted, done is called on the
// reader thread, either with a reading or with the reason there is none.
bool EcuTransport::request_diagnosis(DiagnosisCallback done) {
    std::lock_guard lock(obd_mutex_);
    if (!obd_polling_) return false;
    diagnosis_requests_.push_back(std::move(done));
    return true;
}

bool EcuTransport::obd_polling() const {
    std::lock_guard lock(obd_mutex_);
    return obd_polling_;
}

std::vector<std::string> EcuTransport::available_ports() const {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        // The form each system opens a port by: a short name such as COM3 on Windows, a full path
        // such as /dev/ttyUSB0 elsewhere.
        names.push_back(info.portName().toStdString());
#else
        names.push_back(info.systemLocation().toStdString());
#endif
    }
    // Then the pseudo-terminals of running bench simulators, which no enumeration lists.
    for (const std::string& device : registered_simulator_ports()) {
        // A simulator that the enumeration did list after all is not shown twice; the names must
        // match exactly.
        if (std::find(names.begin(), names.end(), device) == names.end()) names.push_back(device);
    }
    return names;
}

void EcuTransport::check_can_connect(const std::string& port) const {
    if (port.empty()) throw ConnectionError("No hay un puerto ECU real seleccionado");
    if (definition_profile_ && !definition_) {
        if (!unusable_reason_.empty()) {
            throw ConnectionError("La definición cargada no sirve para pedir datos a la ECU: " +
                                  unusable_reason_);
        }
        throw ConnectionError(
            "Carga primero una definición ECU con canales de salida ([OutputChannels]) desde "
            "«Cargar definición ECU (.ini)…»: el perfil «Definición ECU (solo lectura)» pregunta "
            "a la ECU con los comandos de esa definición.");
    }
}

// Blocks until the reader thread reports, so it must not be called on that thread. The promise is
// shared because a callback stored in a std::function must be copyable and a promise is not.
void EcuTransport::connect(const std::string& port) {
    check_can_connect(port);
    auto opened = std::make_shared<std::promise<std::optional<std::string>>>();
    std::future<std::optional<std::string>> result = opened->get_future();
    connect_async(
        port, [opened](const std::optional<std::string>& failure) { opened->set_value(failure); });
    if (const std::optional<std::string> failure = result.get()) {
        disconnect();  // the thread has ended already; this joins it
        throw ConnectionError(*failure);
    }
}

// Returns as soon as the thread is started; done later runs on the reader thread with the failure,
// or with nothing when the link is up. same_signature_as lets a reconnection insist on the ECU of
// the first one.
void EcuTransport::connect_async(const std::string& port, OpenedCallback done,
                                 std::optional<std::string> same_signature_as) {
    // Checked before disconnect, so that a refused call leaves a running link as it was.
    check_can_connect(port);
    disconnect();
    port_ = port;
    {
        std::lock_guard lock(failure_mutex_);
        failure_.reset();
    }
    // disconnect has just set this flag. It must be cleared before the thread starts, or each loop
    // would end at its first check.
    stop_.clear();
    // Half a line from the previous connection must not be joined to the first line of this one.
    partial_line_.clear();
    counters_.reset();
    opening_ = true;

    // The port is created, opened, read and closed on the reader thread (a Qt object lives in one
    // thread). With a definition, the signature is checked there before any realtime request: a
    // wrong ECU is refused before it is asked for data.
    const int baudrate = protocol_->baudrate();
    // The thread gets its own reference, so set_definition can replace definition_ while the old
    // one is still in use.
    const auto definition = definition_profile_ ? definition_ : nullptr;
    const bool obd = obd_profile_ && !definition;
    if (obd) obd_state_->update([](ObdLinkInfo& i) { i = {}; });  // a new connection learns afresh
    thread_.reset(QThread::create([this, port, baudrate, definition, obd, done = std::move(done),
                                   same = std::move(same_signature_as)] {
        // Each path through the thread calls this once; connect relies on it, since a promise
        // takes only one value. The flags are set before done, so the callback sees the final
        // state. done must not call disconnect, which would wait for the thread it runs on.
        const auto finish = [&](std::optional<std::string> failure) {
            if (!failure) connected_ = true;
            opening_ = false;
            done(failure);
        };
        QSerialPort serial;
        serial.setPortName(QString::fromStdString(port));
        serial.setBaudRate(baudrate);
        // Line devices are only listened to; the two polling profiles also have to write their
        // requests.
        if (!serial.open(definition || obd ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
            finish("No se pudo abrir " + port + ": " +
                   port_error_text(serial.error(), serial.errorString().toStdString()));
            return;
        }
        if (obd) {
            ObdPoller poller(serial, stop_, *obd_state_);
            std::string error;
            const ObdPoller::Start start = poller.start(error);
            if (start == ObdPoller::Start::NoAdapter || start == ObdPoller::Start::NoVehicle) {
                serial.close();
                finish(std::move(error));
                return;
            }
            finish(std::nullopt);
            // The adapter check found a device that sends lines by itself, so it is read as one,
            // with the protocol's baud rate set again.
            if (start == ObdPoller::Start::LineDevice) {
                serial.setBaudRate(baudrate);
                read_lines(serial);
            } else if (start == ObdPoller::Start::Ready) {
                poller.set_rate(poll_rate_hz_);
                poll_obd(poller);
            }
        } else if (definition) {
            DefinitionPoller poller(serial, definition, stop_, counters_, poll_rate_hz_);
            std::optional<std::string> refusal = poller.check_signature();
            // Compared byte for byte, padding included, unlike the check against the definition.
            // Without an earlier signature there is nothing to compare.
            if (!refusal && same && poller.signature_answer() != *same) {
                refusal = "La ECU en " + port + " se identifica como «" +
                          signature_text(poller.signature_answer()) +
                          "», no como la de la primera conexión: no se le pidieron datos.";
            }
            if (refusal) {
                serial.close();
                finish(std::move(refusal));
                return;
            }
            {
                std::lock_guard lock(failure_mutex_);
                signature_answer_ = poller.signature_answer();
            }
            {
                // Before the connection is reported: a tune read asked for as soon as it is up
                // must find the link taking requests.
                std::lock_guard lock(tune_mutex_);
                definition_polling_ = true;
                next_channels_.reset();
            }
            finish(std::nullopt);
            poll_definition(poller, serial, *definition);
        } else {
            {
                std::lock_guard lock(failure_mutex_);
                // A line device gives no signature, and one from an earlier connection must not be
                // taken for its own.
                signature_answer_.clear();
            }
            finish(std::nullopt);
            read_lines(serial);
        }
        serial.close();
    }));
    thread_->start();
}

// The stop flag must be set before the wait, or the thread would never end; the wait must come
// before the reset, since a QThread may not be destroyed while it runs. Without a thread the call
// does no harm, which connect_async and the destructor rely on.
void EcuTransport::disconnect() {
    connected_ = false;
    stop_.set();
    if (thread_) {
        thread_->wait();  // the thread closes the port on its way out
        thread_.reset();
    }
    opening_ = false;
}

std::string EcuTransport::signature_answer() const {
    std::lock_guard lock(failure_mutex_);
    return signature_answer_;
}

// Holds only what ended a link that was already up; a failed opening goes to the connect callback
// instead. The next connect_async clears it.
std::optional<std::string> EcuTransport::reader_failure() const {
    std::lock_guard lock(failure_mutex_);
    return failure_;
}

// False means that the job was not queued and its done will not be called. An accepted job is
// answered by serve_tune_reads, or by drop_tune_reads when polling ends.
bool EcuTransport::request_tune_read(TuneReadJob job) {
    std::lock_guard lock(tune_mutex_);
    if (!definition_polling_ || !job.layout || !job.done) return false;
    tune_reads_.push_back(std::move(job));
    return true;
}

bool EcuTransport::definition_polling() const {
    std::lock_guard lock(tune_mutex_);
    return definition_polling_;
}

// Returns true if it used the port, which run needs to restart its silence count.
bool EcuTransport::serve_tune_reads(QSerialPort& serial,
                                    const OutputChannelDefinition& definition) {
    std::vector<TuneReadJob> jobs;
    {
        std::lock_guard lock(tune_mutex_);
        // The queue is emptied under the lock and served outside it: a read takes long, and a done
        // callback may ask for another read without blocking itself. Such a request waits for the
        // next round.
        jobs.swap(tune_reads_);
    }
    if (jobs.empty()) return false;
    for (TuneReadJob& job : jobs) {
        TuneReadRequest request;
        request.layout = job.layout.get();
        request.query_command = definition.query_command();
        request.signature = definition.signature();
        SerialByteLink link(serial);
        // The callback's result turns false when the link is stopping or the job is cancelled.
        TuneReadOutcome outcome = read_tune(request, link, [&](const TuneReadProgress& progress) {
            if (job.progress) job.progress(progress);
            return !stop_.is_set() && !job.cancel->load();
        });
        job.done(std::move(outcome));
    }
    return true;
}

// The flag is cleared and the queue emptied under one lock, so no job can slip in after the last
// sweep and wait for an answer that never comes.
void EcuTransport::drop_tune_reads(const std::string& why) {
    std::vector<TuneReadJob> jobs;
    {
        std::lock_guard lock(tune_mutex_);
        definition_polling_ = false;
        next_channels_.reset();
        jobs.swap(tune_reads_);
    }
    for (TuneReadJob& job : jobs) {
        TuneReadOutcome outcome;
        outcome.error = why;
        job.done(std::move(outcome));
    }
}

void EcuTransport::poll_definition(DefinitionPoller& poller, QSerialPort& serial,
                                   const OutputChannelDefinition& definition) {
    const auto between_rounds = [&] {
        std::shared_ptr<const OutputChannelDefinition> channels;
        {
            std::lock_guard lock(tune_mutex_);
            channels.swap(next_channels_);
        }
        // A definition for another block is refused by use_channels, and polling goes on with the
        // old channels. The result is not needed here: the value returned below speaks only of
        // tune reads.
        if (channels) poller.use_channels(std::move(channels));
        return serve_tune_reads(serial, definition);
    };
    const std::optional<std::string> lost = poller.run(on_sample_, between_rounds);
    // Done before the wait at the end, so that waiting jobs are answered as soon as the link is
    // lost and new ones are turned away.
    drop_tune_reads(lost ? "Se perdió la conexión antes de leer el tune"
                         : "La conexión se cerró antes de leer el tune");
    if (!lost) return;
    std::fprintf(stderr, "Enlace perdido en %s: %s\n", port_.c_str(), lost->c_str());
    {
        // connected_ stays true while the thread rests here, so reader_failure is what tells a
        // lost link from a live one.
        std::lock_guard lock(failure_mutex_);
        failure_ = *lost;
    }
    // Stalled, as the line reader stalls: the port stays open until disconnect closes it.
    stop_.wait();
}

// Like poll_definition, it serves requests between rounds, answers the leftovers when polling ends
// and rests if the link was lost.
void EcuTransport::poll_obd(ObdPoller& poller) {
    const auto take_channels = [&] {
        std::vector<std::string> keys;
        {
            std::lock_guard lock(obd_mutex_);
            // The list is copied and the flag cleared under one lock: a change that comes later
            // sets the flag again and is taken in the next round.
            keys = obd_channels_;
            obd_channels_changed_ = false;
        }
        // With no channels chosen, a basic set is asked for so that the link still gives data.
        if (keys.empty())
            keys = {"rpm", "map", "tps", "speed", "clt", "iat", "advance", "battery", "afr"};
        poller.set_wanted(keys);
    };
    take_channels();
    {
        std::lock_guard lock(obd_mutex_);
        obd_polling_ = true;
    }
    // Between two rounds the port is free: new channels are taken and a diagnosis is read.
    const auto between_rounds = [&] {
        std::vector<DiagnosisCallback> requests;
        bool channels_changed = false;
        {
            std::lock_guard lock(obd_mutex_);
            requests.swap(diagnosis_requests_);
            channels_changed = obd_channels_changed_;
        }
        // Called after the lock above is released, because take_channels locks obd_mutex_ itself.
        if (channels_changed) take_channels();
        if (requests.empty()) return;
        // One reading answers all the requests taken in this round: three waiting callbacks cause
        // one diagnosis and three calls.
        std::optional<obd::Diagnosis> reading = poller.diagnose();
        std::string failure;
        // A stop may have cut the diagnosis short, so whatever was read is thrown away and the
        // callers get the reason instead.
        if (stop_.is_set()) {
            reading.reset();
            failure = "La conexión se cerró antes de terminar de leer el diagnóstico.";
        }
        for (const DiagnosisCallback& done : requests) done(reading, failure);
    };
    // Rounds where nothing answered give no sample: the window's no-data watch tells the user.
    const std::optional<std::string> lost = poller.run(
        [this](const Sample& s) {
            if (s.valid) on_sample_(s);
        },
        between_rounds);
    std::vector<DiagnosisCallback> unserved;
    {
        std::lock_guard lock(obd_mutex_);
        // Cleared together with the swap, so request_diagnosis cannot add a callback that nobody
        // would call.
        obd_polling_ = false;
        unserved.swap(diagnosis_requests_);
    }
    for (const DiagnosisCallback& done : unserved) {
        done(std::nullopt, lost ? *lost : "La conexión se cerró antes de leer el diagnóstico.");
    }
    if (!lost) return;
    std::fprintf(stderr, "Enlace perdido en %s: %s\n", port_.c_str(), lost->c_str());
    {
        std::lock_guard lock(failure_mutex_);
        failure_ = *lost;
    }
    stop_.wait();
}

void EcuTransport::read_lines(QSerialPort& serial) {
    // Rest on the stop flag only when the port had nothing complete to give; while lines are
    // waiting, read the next one at once so that the reader keeps up with the device.
    bool rest_first = true;
    for (;;) {
        if (rest_first ? stop_.wait_for(IDLE_WAIT) : stop_.is_set()) return;
        ReadResult result = read_serial_sample(serial);
        if (result.failed) {
            std::fprintf(stderr, "Lectura interrumpida en %s: %s\n", port_.c_str(),
                         result.error.c_str());
            {
                std::lock_guard lock(failure_mutex_);
                failure_ = result.error;
            }
            // Stalled: no more reads, but the port stays open until disconnect closes it.
            stop_.wait();
            return;
        }
        // An unreadable line gives no sample but still counts as complete, so the next line is
        // read without a rest.
        if (result.sample.valid) on_sample_(result.sample);
        rest_first = !result.complete_line;
    }
}

// Three outcomes: a port failure, a complete line whose sample may be invalid, or no complete line
// yet, with its start kept in partial_line_.
EcuTransport::ReadResult EcuTransport::read_serial_sample(QSerialPort& serial) {
    ReadResult result;
    const auto deadline = std::chrono::steady_clock::now() + READ_TIMEOUT;
    // Bytes of a line that the last read window cut short come first; together with what waits
    // in the port they still obey the length bound.
    const long long room = MAX_LINE_BYTES - static_cast<long long>(partial_line_.size());
    while (!serial.canReadLine() && serial.bytesAvailable() < room) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // False may also mean that the wait timed out; the loop then checks the deadline and the
        // port again.
        if (!serial.waitForReadyRead(static_cast<int>(left.count()))) {
            const QSerialPort::SerialPortError error = serial.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                result.failed = true;
                // A read that fails on an open port means the device went away, whatever
                // the system calls it: said as such, its own words in brackets.
                result.error =
                    failure_text(SystemFailure::DeviceRemoved, serial.errorString().toStdString());
                return result;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
        }
    }
    QByteArray bytes;
    if (serial.canReadLine()) {
        bytes = serial.readLine(room + 1);
        result.complete_line = true;
    } else if (serial.bytesAvailable() >= room) {
        bytes = serial.read(room);
        result.complete_line = true;
    } else {
        // The window closed inside a line: keep its start for the next read.
        const QByteArray piece = serial.readAll();
        // Fewer than room bytes were waiting, so partial_line_ stays below the bound and the next
        // call has room for at least one byte.
        partial_line_.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        result.sample = invalid_reading();
        return result;
    }
    partial_line_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string line = decode_telemetry_bytes(partial_line_);
    // Cleared whether or not the line can be parsed, so that a bad line does not spoil the next
    // one.
    partial_line_.clear();
    if (auto frame = protocol_->parse_line(line)) {
        result.sample = sample_from_frame(*frame);
    } else {
        result.sample = invalid_reading();
    }
    return result;
}

}  // namespace qz

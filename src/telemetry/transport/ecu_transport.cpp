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
#include "telemetry/transport/port_registry.h"
#include "text/errors.h"

namespace qz {

EcuTransport::EcuTransport(SampleCallback on_sample)
    : on_sample_(std::move(on_sample)),
      protocol_(find_protocol(DEFAULT_PROTOCOL)->make()),
      obd_state_(std::make_unique<ObdLinkState>()) {}

EcuTransport::~EcuTransport() {
    disconnect();
}

void EcuTransport::set_protocol(const std::string& protocol_name) {
    if (connected_) throw ConnectionError("Desconecta antes de cambiar el protocolo");
    definition_profile_ = protocol_name == DEFINITION_PROFILE;
    obd_profile_ = false;
    if (definition_profile_) return;
    const ProtocolEntry* entry = find_protocol(protocol_name);
    if (!entry) throw DataError("Protocolo no soportado: " + protocol_name);
    protocol_ = entry->make();
    obd_profile_ = protocol_name == "ELM327";
}

void EcuTransport::set_definition(std::shared_ptr<const OutputChannelDefinition> definition) {
    definition_ = std::move(definition);
}

void EcuTransport::set_poll_rate(double hz) {
    poll_rate_hz_ = hz > 0.0 ? std::clamp(hz, 0.1, MAX_POLL_RATE_HZ) : DEFAULT_POLL_RATE_HZ;
}

std::vector<std::string> EcuTransport::available_ports() const {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef _WIN32
        names.push_back(info.portName().toStdString());
#else
        names.push_back(info.systemLocation().toStdString());
#endif
    }
    // Then the pseudo-terminals of running bench simulators, which no enumeration lists.
    for (const std::string& device : registered_simulator_ports()) {
        if (std::find(names.begin(), names.end(), device) == names.end()) names.push_back(device);
    }
    return names;
}

void EcuTransport::connect(const std::string& port) {
    if (port.empty()) throw ConnectionError("No hay un puerto ECU real seleccionado");
    if (definition_profile_ && !definition_) {
        throw ConnectionError(
            "Carga primero una definición ECU con canales de salida ([OutputChannels]) desde "
            "«Cargar definición ECU (.ini)…»: el perfil «Definición ECU (solo lectura)» pregunta "
            "a la ECU con los comandos de esa definición.");
    }
    if (connected_) disconnect();
    port_ = port;
    {
        std::lock_guard lock(failure_mutex_);
        failure_.reset();
    }
    stop_.clear();
    partial_line_.clear();

    // The port is created, opened, read and closed on the reader thread (a Qt object lives in one
    // thread); the open result comes back here so that a failure is still this call's error.
    // With a definition, the signature is checked before connect returns: a wrong ECU is refused
    // here, before any realtime request.
    struct Opened {
        std::string open_error;
        std::optional<std::string> refusal;
    };
    std::promise<Opened> opened;
    std::future<Opened> open_result = opened.get_future();
    const int baudrate = protocol_->baudrate();
    const auto definition = definition_profile_ ? definition_ : nullptr;
    counters_.reset();
    const bool obd = obd_profile_ && !definition;
    if (obd) obd_state_->update([](ObdLinkInfo& i) { i = {}; });  // a new connection learns afresh
    thread_.reset(QThread::create([this, port, baudrate, definition, obd, &opened] {
        QSerialPort serial;
        serial.setPortName(QString::fromStdString(port));
        serial.setBaudRate(baudrate);
        if (!serial.open(definition || obd ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
            opened.set_value({serial.errorString().toStdString(), std::nullopt});
            return;
        }
        if (obd) {
            ObdPoller poller(serial, stop_, *obd_state_);
            std::string error;
            const ObdPoller::Start start = poller.start(error);
            if (start == ObdPoller::Start::NoAdapter || start == ObdPoller::Start::NoVehicle) {
                opened.set_value({{}, std::move(error)});
                serial.close();
                return;
            }
            opened.set_value({});
            if (start == ObdPoller::Start::LineDevice) {
                serial.setBaudRate(baudrate);
                _loop(serial);
            } else if (start == ObdPoller::Start::Ready) {
                poller.set_wanted(obd_channels_.empty()
                                      ? std::vector<std::string>{"rpm", "map", "tps", "speed",
                                                                 "clt", "iat", "advance", "battery",
                                                                 "afr"}
                                      : obd_channels_);
                poller.set_rate(poll_rate_hz_);
                _poll_obd(poller);
            }
        } else if (definition) {
            DefinitionPoller poller(serial, definition, stop_, counters_, poll_rate_hz_);
            if (auto refusal = poller.check_signature()) {
                opened.set_value({{}, std::move(refusal)});
                serial.close();
                return;
            }
            opened.set_value({});
            _poll(poller);
        } else {
            opened.set_value({});
            _loop(serial);
        }
        serial.close();
    }));
    thread_->start();
    const Opened result = open_result.get();
    if (!result.open_error.empty() || result.refusal) {
        thread_->wait();
        thread_.reset();
        if (result.refusal) throw ConnectionError(*result.refusal);
        throw ConnectionError("No se pudo abrir " + port + ": " + result.open_error);
    }
    connected_ = true;
}

void EcuTransport::disconnect() {
    connected_ = false;
    stop_.set();
    if (thread_) {
        thread_->wait();  // the thread closes the port on its way out
        thread_.reset();
    }
}

std::optional<std::string> EcuTransport::reader_failure() const {
    std::lock_guard lock(failure_mutex_);
    return failure_;
}

void EcuTransport::_poll(DefinitionPoller& poller) {
    const std::optional<std::string> lost = poller.run(on_sample_);
    if (!lost) return;
    std::fprintf(stderr, "Enlace perdido en %s: %s\n", port_.c_str(), lost->c_str());
    {
        std::lock_guard lock(failure_mutex_);
        failure_ = *lost;
    }
    // Stalled, as the line reader stalls: the port stays open until disconnect closes it.
    stop_.wait();
}

void EcuTransport::_poll_obd(ObdPoller& poller) {
    const std::optional<std::string> lost = poller.run(on_sample_);
    if (!lost) return;
    std::fprintf(stderr, "Enlace perdido en %s: %s\n", port_.c_str(), lost->c_str());
    {
        std::lock_guard lock(failure_mutex_);
        failure_ = *lost;
    }
    stop_.wait();
}

void EcuTransport::_loop(QSerialPort& serial) {
    // Rest on the stop flag only when the port had nothing complete to give; while lines are
    // waiting, read the next one at once so that the reader keeps up with the device.
    bool rest_first = true;
    for (;;) {
        if (rest_first ? stop_.wait_for(IDLE_WAIT) : stop_.is_set()) return;
        ReadResult result = _read_serial_sample(serial);
        if (result.failed) {
            std::fprintf(stderr, "Lectura interrumpida en %s: %s\n", port_.c_str(),
                         result.error.c_str());
            {
                // The system words its reason in English: it follows a sentence the user reads.
                std::lock_guard lock(failure_mutex_);
                failure_ = std::string(LOST_LINK_SENTENCE) +
                           (result.error.empty() ? "." : " (" + result.error + ").");
            }
            // Stalled: no more reads, but the port stays open until disconnect closes it.
            stop_.wait();
            return;
        }
        if (result.sample.valid) on_sample_(result.sample);
        rest_first = !result.complete_line;
    }
}

EcuTransport::ReadResult EcuTransport::_read_serial_sample(QSerialPort& serial) {
    ReadResult result;
    const auto deadline = std::chrono::steady_clock::now() + READ_TIMEOUT;
    // Bytes of a line that the last read window cut short come first; together with what waits
    // in the port they still obey the length bound.
    const long long room = MAX_LINE_BYTES - static_cast<long long>(partial_line_.size());
    while (!serial.canReadLine() && serial.bytesAvailable() < room) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (!serial.waitForReadyRead(static_cast<int>(left.count()))) {
            const QSerialPort::SerialPortError error = serial.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                result.failed = true;
                result.error = serial.errorString().toStdString();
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
        partial_line_.append(piece.constData(), static_cast<std::size_t>(piece.size()));
        result.sample = invalid_reading();
        return result;
    }
    partial_line_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string line = decode_telemetry_bytes(partial_line_);
    partial_line_.clear();
    if (auto frame = protocol_->parse_line(line)) {
        result.sample = sample_from_frame(*frame);
    } else {
        result.sample = invalid_reading();
    }
    return result;
}

}  // namespace qz

/*
 * Gives a QSerialPort the send, receive, clock and pause calls that read_tune works with, using
 * Qt's blocking waits. The port is only borrowed: it must outlive the link and be open, for which
 * open_serial_port is the helper.
 */
#include "telemetry/transport/serial_byte_link.h"

#include <QThread>

#include "telemetry/transport/port_errors.h"

namespace qz {

bool SerialByteLink::send(std::string_view bytes) {
    if (port_.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) return false;
    // The wait also returns false when nothing is left to write, so an empty buffer counts as
    // sent.
    return port_.waitForBytesWritten(1000) || port_.bytesToWrite() == 0;
}

std::string SerialByteLink::receive(std::size_t at_most, std::chrono::milliseconds wait) {
    if (at_most == 0) return {};
    // Bytes already buffered are returned without waiting, even if fewer than at_most.
    if (port_.bytesAvailable() == 0 && !port_.waitForReadyRead(int(wait.count()))) return {};
    const QByteArray got = port_.read(qint64(at_most));
    return std::string(got.constData(), std::size_t(got.size()));
}

std::chrono::steady_clock::time_point SerialByteLink::now() {
    return std::chrono::steady_clock::now();
}

void SerialByteLink::pause(std::chrono::milliseconds how_long) {
    QThread::msleep(static_cast<unsigned long>(how_long.count()));
}

std::optional<std::string> open_serial_port(QSerialPort& port, const std::string& name, int baud) {
    port.setPortName(QString::fromStdString(name));
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (port.open(QIODevice::ReadWrite)) return std::nullopt;
    return "No se pudo abrir " + name + ": " +
           port_error_text(port.error(), port.errorString().toStdString());
}

}  // namespace qz

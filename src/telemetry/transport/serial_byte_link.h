#pragma once
// A serial port as the byte link a tune read talks to, for a caller that owns the port on its
// own thread (the command-line tools). The window's link reads through its worker instead.

#include <QSerialPort>

#include <chrono>
#include <optional>
#include <string>

#include "telemetry/tune_read.h"

namespace qz {

class SerialByteLink : public ByteLink {
public:
    explicit SerialByteLink(QSerialPort& port) : port_(port) {}

    bool send(std::string_view bytes) override;
    std::string receive(std::size_t at_most, std::chrono::milliseconds wait) override;
    std::chrono::steady_clock::time_point now() override;
    void pause(std::chrono::milliseconds how_long) override;

private:
    QSerialPort& port_;
};

// Opens `name` at `baud`, 8N1, no flow control. The Spanish reason when it cannot be opened.
std::optional<std::string> open_serial_port(QSerialPort& port, const std::string& name, int baud);

}  // namespace qz

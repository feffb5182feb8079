#pragma once
// The system's errors as the user reads them: a Spanish sentence first, the system's own words
// (often English) after it in parentheses. One table for the serial port's errors and the common
// errno values, so every box and message says the same thing for the same fault.

#include <QSerialPort>

#include <string>
#include <string_view>

namespace qz {

enum class SystemFailure {
    DeviceRemoved,
    PermissionDenied,
    Busy,
    NotFound,
    InputOutput,
    Timeout,
    AlreadyOpen,
    Unsupported,
    Other,
};

// The Spanish sentence for a kind of failure, without a final full stop.
std::string_view failure_sentence(SystemFailure failure);

// The kind of an errno value (ENOENT, EACCES, EBUSY, EIO, ENODEV, ENXIO, ENOTTY, ETIMEDOUT …).
SystemFailure failure_of_errno(int code);
// The kind of a serial port error; `system_text` tells a busy port from a forbidden one, which
// the port reports alike.
SystemFailure failure_of_port_error(QSerialPort::SerialPortError error,
                                    std::string_view system_text);

// "Sentence (system text)." — or "Sentence." when the system gave no text.
std::string failure_text(SystemFailure failure, std::string_view system_text);
std::string port_error_text(QSerialPort::SerialPortError error, std::string_view system_text);
// From errno, with the system's own text for it.
std::string errno_text(int code);

}  // namespace qz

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
    NoSpace,
    Other,
};

// What failed: the port (or the device behind it) or a file the tools read or write.
enum class SystemSubject { Port, File };

// The Spanish sentence for a kind of failure, without a final full stop.
std::string_view failure_sentence(SystemFailure failure,
                                  SystemSubject subject = SystemSubject::Port);

// The kind of an errno value (ENOENT, EACCES, EBUSY, EIO, ENODEV, ENXIO, ENOTTY, ETIMEDOUT …).
SystemFailure failure_of_errno(int code);
// The kind of a serial port error; `system_text` tells a busy port from a forbidden one, which
// the port reports alike.
SystemFailure failure_of_port_error(QSerialPort::SerialPortError error,
                                    std::string_view system_text);

// "Sentence (system text)." — or "Sentence." when the system gave no text.
std::string failure_text(SystemFailure failure, std::string_view system_text,
                         SystemSubject subject = SystemSubject::Port);
std::string port_error_text(QSerialPort::SerialPortError error, std::string_view system_text);
// From errno, with the system's own text for it.
std::string errno_text(int code, SystemSubject subject = SystemSubject::Port);
// A file failure's message as the program's FileError carries it ("[Errno 2] No such file or
// directory: 'a.msq'"), with the Spanish sentence first; other texts are left as they are.
std::string file_error_text(std::string_view message);

}  // namespace qz

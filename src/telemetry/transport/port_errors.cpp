/*
 * Brings errno values and QSerialPort errors down to one SystemFailure kind, then words that kind
 * for a port or for a file. The two failure_of functions choose the kind, failure_sentence chooses
 * the Spanish sentence, and failure_text joins it to the system's own words. The remaining text
 * functions are short routes through that chain. file_error_text first has to recover the errno
 * number from a message that is already formatted.
 */
#include "telemetry/transport/port_errors.h"

#include <cerrno>
#include <cstring>

namespace qz {

namespace {

// Finds word anywhere inside text, even within a longer word. Only text is lowered, and only its
// ASCII letters, so word must be given in lower case; an empty word matches at once.
bool mentions(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        bool same = true;
        // The same flag ends the comparison at the first differing character, and the outer loop
        // then tries the next start.
        for (std::size_t k = 0; k < word.size() && same; ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == word[k];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace

namespace {

std::string_view file_sentence(SystemFailure failure) {
    switch (failure) {
        case SystemFailure::DeviceRemoved:
            return "El dispositivo donde está el archivo no está disponible";
        case SystemFailure::PermissionDenied:
            return "No hay permiso para usar ese archivo o su carpeta";
        case SystemFailure::Busy:
            return "El archivo está ocupado por otro programa";
        case SystemFailure::NotFound:
            return "El archivo o su carpeta no existe";
        case SystemFailure::InputOutput:
            return "Error de entrada/salida en el disco";
        case SystemFailure::Timeout:
            return "El sistema de archivos no respondió a tiempo";
        case SystemFailure::AlreadyOpen:
            return "El archivo ya está abierto";
        case SystemFailure::Unsupported:
            return "El sistema de archivos no admite esta operación";
        case SystemFailure::NoSpace:
            return "No queda espacio en el disco";
        case SystemFailure::Other:
            break;
    }
    return "Error del sistema de archivos";
}

}  // namespace

std::string_view failure_sentence(SystemFailure failure, SystemSubject subject) {
    // File failures leave here, so the sentences below speak of the port. A new kind needs a case
    // in both switches, or it gets the general sentence of each.
    if (subject == SystemSubject::File) return file_sentence(failure);
    switch (failure) {
        case SystemFailure::DeviceRemoved:
            return "El dispositivo se desconectó o dejó de responder";
        case SystemFailure::PermissionDenied:
            return "No hay permiso para usar el puerto (en Linux, el usuario debe estar en el "
                   "grupo «dialout»)";
        case SystemFailure::Busy:
            return "El puerto está ocupado por otro programa";
        case SystemFailure::NotFound:
            return "El puerto no existe o el dispositivo no está conectado";
        case SystemFailure::InputOutput:
            return "Error de entrada/salida en el puerto";
        case SystemFailure::Timeout:
            return "El dispositivo no respondió a tiempo";
        case SystemFailure::AlreadyOpen:
            return "El puerto ya está abierto";
        case SystemFailure::Unsupported:
            return "El puerto no admite esta operación";
        // Serial port errors never map to this kind, but ENOSPC does, and errno_text uses the port
        // subject unless told otherwise.
        case SystemFailure::NoSpace:
            return "No queda espacio en el disco";
        case SystemFailure::Other:
            break;
    }
    return "Error del puerto serie";
}

SystemFailure failure_of_errno(int code) {
    switch (code) {
        case ENOENT:
            return SystemFailure::NotFound;
        case EACCES:
        case EPERM:
            return SystemFailure::PermissionDenied;
        case EBUSY:
            return SystemFailure::Busy;
        case EIO:
            return SystemFailure::InputOutput;
        // The kind is chosen without knowing the subject, so for a file these codes read as its
        // device being unavailable.
        case ENODEV:
        case ENXIO:
        case ENOTTY:
        case EPIPE:
            return SystemFailure::DeviceRemoved;
        case ETIMEDOUT:
            return SystemFailure::Timeout;
        case ENOSPC:
            return SystemFailure::NoSpace;
        // A read-only file system is told as missing permission, the nearest kind there is.
        case EROFS:
            return SystemFailure::PermissionDenied;
        default:
            return SystemFailure::Other;
    }
}

SystemFailure failure_of_port_error(QSerialPort::SerialPortError error,
                                    std::string_view system_text) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return SystemFailure::NotFound;
        case QSerialPort::PermissionError:
            // A port another program holds (or locks) is reported as a permission error too.
            return mentions(system_text, "busy") || mentions(system_text, "lock")
                       ? SystemFailure::Busy
                       : SystemFailure::PermissionDenied;
        // Qt reports this when the same port object is opened twice, unlike Busy, where another
        // program holds the port.
        case QSerialPort::OpenError:
            return SystemFailure::AlreadyOpen;
        case QSerialPort::ResourceError:
            return SystemFailure::DeviceRemoved;
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            return SystemFailure::InputOutput;
        case QSerialPort::TimeoutError:
            return SystemFailure::Timeout;
        case QSerialPort::UnsupportedOperationError:
            return SystemFailure::Unsupported;
        // NoError lands here too and would still be worded as a failure, so ask only after a real
        // error.
        default:
            return SystemFailure::Other;
    }
}

std::string failure_text(SystemFailure failure, std::string_view system_text,
                         SystemSubject subject) {
    std::string out(failure_sentence(failure, subject));
    // Empty system text leaves out the parentheses altogether; the full stop is added here because
    // the sentences come without one.
    if (!system_text.empty()) {
        out += " (";
        out += system_text;
        out += ")";
    }
    return out + ".";
}

// The system text serves twice: it helps to choose the kind and is then shown. PermissionError
// with "Device or resource busy" gives "El puerto está ocupado por otro programa (Device or
// resource busy)."
std::string port_error_text(QSerialPort::SerialPortError error, std::string_view system_text) {
    return failure_text(failure_of_port_error(error, system_text), system_text);
}

std::string file_error_text(std::string_view message) {
    constexpr std::string_view PREFIX = "[Errno ";
    if (!message.starts_with(PREFIX)) return std::string(message);
    int code = 0;
    std::size_t at = PREFIX.size();
    // The bound on code keeps it at 999999 or less, so the int cannot overflow. For "[Errno
    // 1234567]" the loop stops before the 7, the bracket test below fails and the message is
    // returned unchanged.
    for (; at < message.size() && message[at] >= '0' && message[at] <= '9' && code < 100000; ++at)
        code = code * 10 + (message[at] - '0');
    // Rejects a prefix with no digits, a message that ends inside the number, and a number not
    // closed by a bracket.
    if (at == PREFIX.size() || at >= message.size() || message[at] != ']')
        return std::string(message);
    // The whole message, prefix included, goes into the parentheses. "[Errno 2] No such file or
    // directory: 'a.msq'" gives code 2, ENOENT on Linux, and so "El archivo o su carpeta no
    // existe" before it.
    return failure_text(failure_of_errno(code), message, SystemSubject::File);
}

std::string errno_text(int code, SystemSubject subject) {
    // The code comes in as a parameter, so the caller must save errno before another call changes
    // it. strerror may reuse its buffer, but failure_text copies the words into its own string at
    // once.
    return failure_text(failure_of_errno(code), std::strerror(code), subject);
}

}  // namespace qz

#include "line_sinks.h"

#include <QSerialPort>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include "telemetry/transport/port_errors.h"
#include "text/errors.h"

namespace qz::sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

#ifndef _WIN32

std::string system_message(int error) {
    return errno_text(error);
}

class PtySink : public LineSink {
public:
    PtySink(int master, int device_side, std::string device)
        : master_(master), device_side_(device_side), device_(std::move(device)) {
        last_empty_ = Clock::now();
    }
    ~PtySink() override {
        ::close(master_);
        ::close(device_side_);
    }

    const std::string& device() const override { return device_; }

    bool write(std::string_view bytes, const Stopping& stopping) override {
        drop_stale_lines();
        Clock::time_point full_since{};
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                full_since = {};
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                throw SinkError("no se pudo escribir en " + device_ + ": " + system_message(errno));
            }
            // The queue is full. A reader that is merely slow gets a moment to catch up; if it
            // does not, nobody is reading and what waits is dropped.
            if (stopping()) return false;
            const auto now = Clock::now();
            if (full_since == Clock::time_point{}) full_since = now;
            if (now - full_since > FULL_GRACE) {
                drop_queue();
                full_since = {};
                continue;
            }
            pollfd fd{master_, POLLOUT, 0};
            ::poll(&fd, 1, 20);
        }
        return true;
    }

    void finish(const Stopping& stopping) override {
        // Written bytes reach the device side's queue a moment later, and closing the master
        // hangs the device up and discards what is still queued: wait until a reader has taken
        // it all (the queue seen empty twice, a little apart), but not for a queue that nobody
        // drains.
        const auto give_up = Clock::now() + 1s;
        int previous = queued_bytes();
        int empty_checks = 0;
        int stuck_checks = 0;
        while (empty_checks < 2 && stuck_checks < 5 && Clock::now() < give_up && !stopping()) {
            std::this_thread::sleep_for(20ms);
            const int queued = queued_bytes();
            empty_checks = queued == 0 ? empty_checks + 1 : 0;
            stuck_checks = queued > 0 && queued >= previous ? stuck_checks + 1 : 0;
            previous = queued;
        }
    }

    std::string take_warning() override { return std::exchange(warning_, {}); }

    std::string read_some(std::chrono::milliseconds wait) override {
        pollfd fd{master_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return {};
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != EIO) {
            throw SinkError("no se pudo leer de " + device_ + ": " + system_message(errno));
        }
        if (n < 0 && errno == EIO) {
            // No workstation has the device open: nothing to read, and poll would not wait.
            ::poll(nullptr, 0, static_cast<int>(wait.count()));
        }
        return {};
    }

private:
    int queued_bytes() const {
        int queued = 0;
        if (::ioctl(device_side_, FIONREAD, &queued) != 0) return 0;
        return queued;
    }

    // A real device's bytes are gone when nobody listens; a pseudo-terminal keeps them. A queue
    // that has not been empty for two seconds has no reader, and what waits in it is dropped, so
    // that a workstation connecting later sees the engine as it is now rather than a fast replay
    // of the past. (A reader that keeps up empties the queue many times a second.)
    void drop_stale_lines() {
        const auto now = Clock::now();
        if (queued_bytes() == 0) {
            last_empty_ = now;
        } else if (now - last_empty_ > ABANDONED) {
            drop_queue();
        }
    }

    void drop_queue() {
        ::tcflush(device_side_, TCIFLUSH);
        last_empty_ = Clock::now();
        if (!warned_) {
            warned_ = true;
            warning_ = "nadie lee " + device_ +
                       " todavía: las líneas que nadie lee se descartan, como en un puerto real";
        }
    }

    static constexpr auto ABANDONED = 2s;
    static constexpr auto FULL_GRACE = 100ms;
    int master_;
    int device_side_;
    std::string device_;
    Clock::time_point last_empty_;
    bool warned_ = false;
    std::string warning_;
};

#endif

class SerialSink : public LineSink {
public:
    SerialSink(const std::string& name, bool answers) : device_(name) {
        port_.setPortName(QString::fromStdString(name));
        port_.setBaudRate(115200);
        if (!port_.open(answers ? QIODevice::ReadWrite : QIODevice::WriteOnly)) {
            throw ConnectionError(
                "No se pudo abrir " + name + ": " +
                port_error_text(port_.error(), port_.errorString().toStdString()));
        }
    }
    ~SerialSink() override { port_.close(); }

    const std::string& device() const override { return device_; }

    bool write(std::string_view bytes, const Stopping& stopping) override {
        if (port_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            throw_port_error();
        }
        // Wait until the line is on its way: a rate the baud rate cannot carry then slows the
        // run down instead of piling bytes up in memory.
        while (port_.bytesToWrite() > 0) {
            if (stopping()) return false;
            if (!port_.waitForBytesWritten(50)) {
                const auto error = port_.error();
                if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                    throw_port_error();
                port_.clearError();
            }
        }
        return true;
    }

    std::string read_some(std::chrono::milliseconds wait) override {
        if (port_.bytesAvailable() == 0 &&
            !port_.waitForReadyRead(static_cast<int>(wait.count()))) {
            const auto error = port_.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                throw_port_error();
            return {};
        }
        const QByteArray bytes = port_.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    void finish(const Stopping& stopping) override {
        const auto give_up = Clock::now() + 1s;
        while (port_.bytesToWrite() > 0 && Clock::now() < give_up && !stopping()) {
            port_.waitForBytesWritten(50);
        }
    }

private:
    [[noreturn]] void throw_port_error() {
        throw SinkError("no se pudo escribir en " + device_ + ": " +
                        port_error_text(port_.error(), port_.errorString().toStdString()));
    }

    std::string device_;
    QSerialPort port_;
};

}  // namespace

#ifndef _WIN32
std::unique_ptr<LineSink> open_pty_sink() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    auto fail = [&](int error) -> std::unique_ptr<LineSink> {
        if (master >= 0) ::close(master);
        throw ConnectionError("No se pudo crear el pseudoterminal: " + system_message(error));
    };
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return fail(errno);
    const char* name = ::ptsname(master);
    if (!name) return fail(errno);
    const std::string device = name;
    const int device_side = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device_side < 0) return fail(errno);
    // Raw: bytes pass unchanged, no echo, no line editing, CR is not turned into LF.
    termios attrs{};
    if (::tcgetattr(device_side, &attrs) != 0) {
        const int error = errno;
        ::close(device_side);
        return fail(error);
    }
    ::cfmakeraw(&attrs);
    ::tcsetattr(device_side, TCSANOW, &attrs);
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    return std::make_unique<PtySink>(master, device_side, device);
}
#endif

std::unique_ptr<LineSink> open_serial_sink(const std::string& port, bool answers) {
    return std::make_unique<SerialSink>(port, answers);
}

}  // namespace qz::sim

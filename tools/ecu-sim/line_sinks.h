#pragma once
// Where the simulator's bytes go: a pseudo-terminal it makes itself, or a real serial port.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qz::sim {

// The port failed while the simulator wrote to it; the message is the Spanish text.
class SinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LineSink {
public:
    using Stopping = std::function<bool()>;

    virtual ~LineSink() = default;
    // The device name a workstation connects to.
    virtual const std::string& device() const = 0;
    // Writes all of `bytes`, waiting while the port is full; false when `stopping` turned true
    // first. SinkError when the port fails.
    virtual bool write(std::string_view bytes, const Stopping& stopping) = 0;
    // Lets a connected reader take what is still queued before the port closes.
    virtual void finish(const Stopping& stopping) = 0;
    // A warning to show once, or empty; taken by the caller.
    virtual std::string take_warning() { return {}; }
    // What the workstation wrote, waiting up to `wait` for the first byte; empty when nothing
    // came. SinkError when the port fails.
    virtual std::string read_some(std::chrono::milliseconds wait) = 0;
};

#ifndef _WIN32
// A new pseudo-terminal pair in raw mode. The simulator keeps a descriptor of the device side
// open for its whole run, so writing never fails before a workstation connects and after it
// disconnects. ConnectionError when no pseudo-terminal can be had.
std::unique_ptr<LineSink> open_pty_sink();
#endif

// A serial port opened at 115200 baud, for writing (and reading, when the simulator `answers`
// requests). ConnectionError "No se pudo abrir …" when it cannot be opened.
std::unique_ptr<LineSink> open_serial_sink(const std::string& port, bool answers = false);

}  // namespace qz::sim

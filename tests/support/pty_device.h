#pragma once
// The thread shell of a device played on a pty's master side in tests: it waits for the bytes
// the program writes and hands each read to the device, until stopped.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/pty_pair.h"

namespace qz::test {

class PtyDevice {
public:
    // Gets the bytes of one read and the seconds since the device started.
    using OnBytes = std::function<void(const std::string& bytes, double seconds)>;

    // Declare the PtyDevice after everything `on_bytes` uses: it starts at once.
    PtyDevice(PtyPair& pty, OnBytes on_bytes) : pty_(pty), on_bytes_(std::move(on_bytes)) {
        thread_ = std::thread([this] { loop(); });
    }
    ~PtyDevice() { stop(); }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    // The device falls silent; after this its master side may be closed (an unplug) without the
    // thread still using it.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd fd{pty_.master_fd(), POLLIN, 0};
            if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
            char buffer[512];
            const ssize_t n = ::read(pty_.master_fd(), buffer, sizeof buffer);
            if (n <= 0) continue;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            on_bytes_(std::string(buffer, static_cast<std::size_t>(n)), seconds);
        }
    }

    PtyPair& pty_;
    OnBytes on_bytes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace qz::test

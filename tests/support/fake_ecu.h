#pragma once
// A polled ECU on a pty's master side for tests, answering as the bench simulator does.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "definitions/output_channels.h"
#include "simulator/sim_definition_responder.h"
#include "support/pty_pair.h"

namespace qz::test {

// Plays the ECU on the pty's master side: every byte the program writes is recorded, and the
// simulator's answers go back through `shape`, which gets the answer's number (0 = the signature)
// and may damage, cut or drop it.
class FakeEcu {
public:
    using Shape = std::function<std::string(int index, std::string answer)>;
    // Runs on the responder before the ECU answers anything (pages to serve, say).
    using Prepare = std::function<void(sim::DefinitionResponder&)>;

    FakeEcu(PtyPair& pty, std::shared_ptr<const OutputChannelDefinition> d, Shape shape = {},
            std::optional<std::uint8_t> realtime_status = std::nullopt, Prepare prepare = {})
        : pty_(pty), responder_(std::move(d), 7, 0.0, realtime_status), shape_(std::move(shape)) {
        if (prepare) prepare(responder_);
        thread_ = std::thread([this] { loop(); });
    }
    ~FakeEcu() { stop(); }
    // The ECU falls silent; after this its master side may be closed (an unplug) without this
    // thread still using it.
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void loop() {
        int answers = 0;
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            pollfd fd{pty_.master_fd(), POLLIN, 0};
            if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
            char buffer[512];
            const ssize_t n = ::read(pty_.master_fd(), buffer, sizeof buffer);
            if (n <= 0) continue;
            const std::string bytes(buffer, static_cast<std::size_t>(n));
            {
                std::lock_guard lock(mutex_);
                received_ += bytes;
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::string answer = responder_.feed(bytes, seconds);
            if (answer.empty()) continue;
            if (shape_) answer = shape_(answers, std::move(answer));
            ++answers;
            if (!answer.empty()) pty_.write(answer);
        }
    }

    PtyPair& pty_;
    sim::DefinitionResponder responder_;
    Shape shape_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

}  // namespace qz::test

#pragma once
// Plays an ELM327 adapter and its car on a pty's master side with the simulator's logic, and
// keeps every byte the program writes. A script may answer some requests itself: the shapes of
// real cars' answers the simulator does not make.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "simulator/sim_elm327.h"
#include "support/pty_device.h"
#include "support/pty_pair.h"

namespace qz::test {

class FakeAdapter {
public:
    // The answer lines for a request (as sent, without an answer count), or nothing to let the
    // simulator answer.
    using Script = std::function<std::optional<std::string>(const std::string& request)>;

    FakeAdapter(PtyPair& pty, sim::ObdProtocol protocol, sim::Elm327Faults faults = {},
                sim::Elm327Quirks quirks = {}, Script script = {})
        : pty_(pty), sim_(11, protocol, faults, quirks), script_(std::move(script)) {
        device_ = std::make_unique<PtyDevice>(
            pty, [this](const std::string& bytes, double seconds) { answer(bytes, seconds); });
    }
    ~FakeAdapter() { stop(); }
    // The adapter falls silent; after this the master side may be closed (an unplug) without the
    // adapter's thread still using it.
    void stop() { device_->stop(); }
    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // How often a request came, as sent (answer count included).
    int count(const std::string& command) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(commands_.begin(), commands_.end(), command));
    }
    std::uint64_t faults() {
        std::lock_guard lock(mutex_);
        return sim_.counts().faults;
    }

private:
    void answer(const std::string& bytes, double seconds) {
        std::vector<sim::Elm327Reply> replies;
        std::vector<std::string> commands;
        {
            std::lock_guard lock(mutex_);
            received_ += bytes;
            const std::size_t before = sim_.commands().size();
            replies = sim_.feed(bytes, seconds);
            commands.assign(sim_.commands().begin() + static_cast<long>(before),
                            sim_.commands().end());
            commands_.insert(commands_.end(), commands.begin(), commands.end());
        }
        for (std::size_t i = 0; i < replies.size(); ++i) {
            sim::Elm327Reply& reply = replies[i];
            if (script_ && i < commands.size()) {
                std::string request = commands[i];
                const bool hex = !request.starts_with("AT");
                if (hex && request.size() % 2 == 1) request.pop_back();  // the answer count
                if (const std::optional<std::string> lines = script_(request))
                    reply.text = *lines + "\r\r>";
            }
            // Slow answers wait, but not so long that a test drags.
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::min(reply.delay_seconds, 1.2)));
            pty_.write(reply.text);
        }
    }

    PtyPair& pty_;
    sim::Elm327Simulator sim_;
    Script script_;
    std::mutex mutex_;
    std::string received_;
    std::vector<std::string> commands_;
    std::unique_ptr<PtyDevice> device_;  // last: its thread uses all of the above
};

}  // namespace qz::test

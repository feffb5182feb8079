#pragma once
// A polled ECU on a pty's master side for tests, answering as the bench simulator does.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "definitions/output_channels.h"
#include "simulator/sim_definition_responder.h"
#include "support/pty_device.h"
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
        device_ = std::make_unique<PtyDevice>(
            pty, [this](const std::string& bytes, double seconds) { answer(bytes, seconds); });
    }
    ~FakeEcu() { stop(); }
    // The ECU falls silent; after this its master side may be closed (an unplug) without its
    // thread still using it.
    void stop() { device_->stop(); }

    std::string received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void answer(const std::string& bytes, double seconds) {
        {
            std::lock_guard lock(mutex_);
            received_ += bytes;
        }
        std::string reply = responder_.feed(bytes, seconds);
        if (reply.empty()) return;
        if (shape_) reply = shape_(answers_, std::move(reply));
        ++answers_;
        if (!reply.empty()) pty_.write(reply);
    }

    PtyPair& pty_;
    sim::DefinitionResponder responder_;
    Shape shape_;
    int answers_ = 0;  // only the device's thread counts
    std::mutex mutex_;
    std::string received_;
    std::unique_ptr<PtyDevice> device_;  // last: its thread uses all of the above
};

}  // namespace qz::test

/*
 * Passes sent bytes straight to the responder and queues its answers until they are received,
 * while a counter of seconds stands in for real time.
 */
#include "simulator/sim_byte_link.h"

#include <algorithm>

namespace qz::sim {

// Ten bits a byte: 10000 baud gives 0.001 s each. A rate of zero or less makes transfers take no
// time.
SimByteLink::SimByteLink(DefinitionResponder& responder, double baud)
    : responder_(responder), byte_seconds_(baud > 0 ? 10.0 / baud : 0.0) {}

bool SimByteLink::send(std::string_view bytes) {
    sent_.emplace_back(bytes);
    advance(byte_seconds_ * double(bytes.size()));
    std::string answer = responder_.feed(bytes, seconds_);
    // The responder has already processed the request here, so its state and counts move on even
    // though the answer is dropped.
    if (silent_ > 0) {
        --silent_;
        return true;
    }
    incoming_ += answer;
    return true;
}

std::string SimByteLink::receive(std::size_t at_most, std::chrono::milliseconds wait) {
    if (incoming_.empty() || at_most == 0) {
        advance(std::chrono::duration<double>(wait).count());
        return {};
    }
    const std::size_t n = std::min(at_most, incoming_.size());
    std::string out = incoming_.substr(0, n);
    incoming_.erase(0, n);
    advance(byte_seconds_ * double(n));
    return out;
}

std::chrono::steady_clock::time_point SimByteLink::now() {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds_)));
}

void SimByteLink::pause(std::chrono::milliseconds how_long) {
    advance(std::chrono::duration<double>(how_long).count());
}

}  // namespace qz::sim

#pragma once
// A definition-answering simulator seen through a serial line, without a port or a thread: bytes
// sent reach the responder at once, its answers come back in the order sent, and a virtual clock
// advances by the wire time of every byte (ten bits a byte at the given baud rate) and by every
// wait that finds nothing. Tests and benchmarks read whole tunes through it in microseconds of
// real time while the clock says what a real line would have taken.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/sim_definition_responder.h"
#include "telemetry/tune_read.h"

namespace qz::sim {

class SimByteLink : public ByteLink {
public:
    SimByteLink(DefinitionResponder& responder, double baud);

    bool send(std::string_view bytes) override;
    std::string receive(std::size_t at_most, std::chrono::milliseconds wait) override;
    std::chrono::steady_clock::time_point now() override;
    void pause(std::chrono::milliseconds how_long) override;

    // Every send, in order, as sent.
    const std::vector<std::string>& sent() const { return sent_; }
    // Seconds on the virtual clock since the link was made.
    double seconds() const { return seconds_; }
    // The next `count` sends reach the responder but are never answered (a silent ECU).
    void go_silent(std::size_t count) { silent_ = count; }

private:
    void advance(double seconds) { seconds_ += seconds; }

    DefinitionResponder& responder_;
    double byte_seconds_;
    double seconds_ = 0.0;
    std::string incoming_;
    std::vector<std::string> sent_;
    std::size_t silent_ = 0;
};

}  // namespace qz::sim

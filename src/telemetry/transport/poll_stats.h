#pragma once
// The counts of a definition link's answers, kept by the reader thread and read by anyone.

#include <atomic>
#include <cstdint>

namespace qz {

// What happened to the answers of one connection; read from any thread.
struct PollStats {
    std::uint64_t blocks = 0;         // good blocks delivered
    std::uint64_t bad_crc = 0;        // framed answers whose CRC did not match
    std::uint64_t short_answers = 0;  // answers that stopped before the whole block
    std::uint64_t late_answers = 0;   // requests that got no answer in time
    std::uint64_t error_status = 0;   // framed answers with a status other than success

    std::uint64_t dropped() const { return bad_crc + short_answers + late_answers + error_status; }
};

class PollCounters {
public:
    PollStats snapshot() const;
    void reset();

    std::atomic<std::uint64_t> blocks{0};
    std::atomic<std::uint64_t> bad_crc{0};
    std::atomic<std::uint64_t> short_answers{0};
    std::atomic<std::uint64_t> late_answers{0};
    std::atomic<std::uint64_t> error_status{0};
};

}  // namespace qz

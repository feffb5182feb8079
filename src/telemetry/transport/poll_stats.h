#pragma once
// The counts of a definition link's answers, kept by the reader thread and read by anyone.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/ms_envelope.h"

namespace qz {

// Why an answer to a realtime request gave no block.
enum class DropReason : std::uint8_t {
    BadCrc,            // the framed answer's CRC did not match
    Short,             // the answer stopped before the whole block
    Late,              // no answer in time
    UnexpectedStatus,  // a status that is neither data nor an error (0x02 to 0x7F)
    EcuUnderrun,
    EcuOverrun,
    EcuCrcFailure,
    EcuUnrecognisedCommand,
    EcuOutOfRange,
    EcuBusy,
    EcuFlashLocked,
    EcuSequenceFailure,
    EcuCanFailure,
    EcuLineFault,
    EcuOtherError,
};
inline constexpr std::size_t DROP_REASON_COUNT = 15;

// The reason a framed answer with `status` is dropped for (a status that carries data is not
// dropped: nothing is returned for it).
DropReason drop_reason_for(FrameStatus status);
// The reason as the user reads it, with the status byte where there is one: "ECU ocupada (0x85)".
std::string_view drop_reason_text(DropReason reason);
// Whether the ECU said it: an error status rather than a damaged or missing answer.
inline bool reported_by_ecu(DropReason reason) {
    return reason >= DropReason::EcuUnderrun;
}

// What happened to the answers of one connection; read from any thread.
struct PollStats {
    std::uint64_t blocks = 0;         // good blocks delivered
    std::uint64_t bad_crc = 0;        // framed answers whose CRC did not match
    std::uint64_t short_answers = 0;  // answers that stopped before the whole block
    std::uint64_t late_answers = 0;   // requests that got no answer in time
    std::uint64_t error_status = 0;   // framed answers with a status that carries no block
    std::array<std::uint64_t, DROP_REASON_COUNT> by_reason{};

    std::uint64_t dropped() const { return bad_crc + short_answers + late_answers + error_status; }
    std::uint64_t count(DropReason reason) const {
        return by_reason[static_cast<std::size_t>(reason)];
    }
    // "3 sin respuesta a tiempo · 1 ECU ocupada (0x85)", the reasons that happened in their
    // order; empty when nothing was dropped.
    std::string reasons_text() const;
};

class PollCounters {
public:
    PollStats snapshot() const;
    void reset();
    void count_block() { ++blocks_; }
    void count_drop(DropReason reason) { ++by_reason_[static_cast<std::size_t>(reason)]; }

private:
    std::atomic<std::uint64_t> blocks_{0};
    std::array<std::atomic<std::uint64_t>, DROP_REASON_COUNT> by_reason_{};
};

}  // namespace qz

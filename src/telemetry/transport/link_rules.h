#pragma once
// When a polled link gives up. A missed answer or two is normal on a Bluetooth adapter or a busy
// ECU and is only counted; the link is lost when the ECU has been silent for long enough AND
// enough requests in a row went unanswered, so that neither a slow poll rate nor a short block
// timeout alone can end a working link.

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace qz {

struct LossRule {
    static constexpr std::chrono::milliseconds MIN_SILENCE{2000};
    static constexpr int PERIODS = 5;
    static constexpr int BLOCK_TIMEOUTS = 10;
    static constexpr std::size_t MISSED_IN_A_ROW = 10;

    std::chrono::milliseconds silence_limit{MIN_SILENCE};
    std::size_t missed_limit = MISSED_IN_A_ROW;

    // max(2 s, 5 × the poll period, 10 × the definition's block read timeout).
    static LossRule for_link(std::chrono::microseconds poll_period,
                             std::chrono::milliseconds block_read_timeout) {
        LossRule rule;
        const auto periods = std::chrono::ceil<std::chrono::milliseconds>(poll_period * PERIODS);
        rule.silence_limit = std::max({MIN_SILENCE, periods, block_read_timeout * BLOCK_TIMEOUTS});
        return rule;
    }

    // Both must hold: whichever comes later ends the link.
    bool lost(std::chrono::milliseconds silence, std::size_t missed_in_a_row) const {
        return silence >= silence_limit && missed_in_a_row >= missed_limit;
    }
};

// Answers dropped for one and the same reason this many times in a row end the link: the ECU
// keeps refusing, or something between it and the port keeps damaging, what this link asks.
inline constexpr std::size_t SAME_DROP_IN_A_ROW = 20;

}  // namespace qz

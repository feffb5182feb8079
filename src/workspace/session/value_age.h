#pragma once
// Whether the values on screen are still live. They age once no new sample has come for
// STALE_AFTER_S seconds, and at once when their source went away (the link closed, was lost or is
// being reopened; a replay ended or stopped). A new sample or the source coming back makes them
// fresh again. Plain values in, an answer out: the live panel asks on every tick and on every
// change of the source.

#include <cstdint>
#include <optional>
#include <string>

namespace qz {

class ValueAge {
public:
    static constexpr double STALE_AFTER_S = 2.0;

    // A tick saw the sample buffer's running total `total`. `now` is a monotonic time in seconds
    // (a clock change does not age the values); `wall` the same moment in seconds since the epoch,
    // for the text. A total other than the last one seen is new data.
    void observe(std::uint64_t total, double now, double wall);
    // The source went away (false) or came back (true).
    void set_source_up(bool up) { source_up_ = up; }
    bool source_up() const { return source_up_; }

    // Aged at monotonic time `now`; never before the first sample.
    bool stale(double now) const;
    // When the last new data arrived (seconds since the epoch); none before the first sample.
    std::optional<double> last_arrival() const { return last_wall_; }
    // "sin datos desde 14:03:07", local time of the last arrival; empty before the first sample.
    std::string since_text() const;

private:
    std::optional<std::uint64_t> total_;
    double last_now_ = 0.0;
    std::optional<double> last_wall_;
    bool source_up_ = true;
};

}  // namespace qz

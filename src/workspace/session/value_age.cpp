#include "workspace/session/value_age.h"

#include "text/local_time.h"

namespace qz {

void ValueAge::observe(std::uint64_t total, double now, double wall) {
    if (total_ == total) return;
    total_ = total;
    last_now_ = now;
    last_wall_ = wall;
}

bool ValueAge::stale(double now) const {
    if (!last_wall_) return false;
    // Also when the monotonic time reads below the arrival (it never should): not "fresh for ever".
    return !source_up_ || !(now - last_now_ < STALE_AFTER_S) || now < last_now_;
}

std::string ValueAge::since_text() const {
    if (!last_wall_) return {};
    return "sin datos desde " + text::local_clock_text(*last_wall_);
}

}  // namespace qz

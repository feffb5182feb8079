#include "simulator/sim_stream.h"

#include <algorithm>

#include "text/clamp.h"

namespace qz::sim {

namespace {

// The fault injector draws from a stream of its own, so the engine's readings for a seed do not
// depend on whether faults are asked for.
constexpr std::uint64_t FAULT_STREAM = 0xD6E8FEB86659FD93ULL;

}  // namespace

SimulatorStream::SimulatorStream(StreamConfig config)
    : config_(std::move(config)),
      engine_(config_.seed, 1.0 / (config_.rate_hz > 0.0 ? config_.rate_hz : 20.0)),
      faults_(config_.seed ^ FAULT_STREAM, config_.fault_share) {
    if (!(config_.rate_hz > 0.0)) config_.rate_hz = 20.0;
    if (!(config_.replay_speed > 0.0)) config_.replay_speed = 1.0;
    const auto& rows = config_.replay;
    if (rows.size() > 1) {
        // Between the last row and the first again: the log's own mean interval.
        double span = 0.0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            span += clamp(rows[i].timestamp - rows[i - 1].timestamp, 0.0, MAX_REPLAY_GAP);
        }
        loop_gap_ = span / static_cast<double>(rows.size() - 1);
    }
}

std::optional<SimLine> SimulatorStream::next() {
    double due = 0.0;
    TelemetryFrame frame{};
    if (config_.replay.empty()) {
        due = static_cast<double>(index_) / config_.rate_hz;  // no drift from summed steps
        frame = engine_.next();
    } else {
        const auto& rows = config_.replay;
        if (replay_row_ == rows.size()) {
            if (!config_.replay_loop) return std::nullopt;
            replay_row_ = 0;
            replay_due_ += loop_gap_ / config_.replay_speed;
        } else if (replay_row_ > 0) {
            const double gap = rows[replay_row_].timestamp - rows[replay_row_ - 1].timestamp;
            replay_due_ += clamp(gap, 0.0, MAX_REPLAY_GAP) / config_.replay_speed;
        }
        due = replay_due_;
        frame = rows[replay_row_++].frame;
    }
    ++index_;
    return SimLine{due, frame,
                   faults_.apply(telemetry_line(frame), line_end_text(config_.line_end))};
}

}  // namespace qz::sim

#pragma once
// What the bench simulator sends, line by line, and when: the engine model (or a replayed log)
// written as telemetry lines, some of them damaged on purpose. Pure and deterministic, so a test
// can build the very sequence the running tool sends from the same settings.

#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/sim_engine_model.h"
#include "simulator/sim_fault_injector.h"
#include "simulator/sim_line_writer.h"
#include "simulator/sim_replay.h"
#include "telemetry/protocols.h"

namespace qz::sim {

struct StreamConfig {
    std::uint64_t seed = 1;
    double rate_hz = 20.0;     // lines per second of the engine model
    double fault_share = 0.0;  // 0..1
    LineEnd line_end = LineEnd::CrLf;
    std::vector<ReplayRow> replay;  // when not empty, sent instead of the engine model
    double replay_speed = 1.0;      // > 0; 2 plays twice as fast
    bool replay_loop = false;
};

struct SimLine {
    double due_seconds;  // when it goes out, counted from the start of the run
    TelemetryFrame frame;
    Emission emission;  // the bytes sent for it, and how they were damaged if they were
};

class SimulatorStream {
public:
    // A pause longer than this in a replayed log (a disconnect, a cleared log) is shortened to it,
    // and a clock that stepped back counts as no pause at all.
    static constexpr double MAX_REPLAY_GAP = 2.0;

    explicit SimulatorStream(StreamConfig config);

    // The next line, or nothing once a replay without loop has sent its last row.
    std::optional<SimLine> next();

private:
    StreamConfig config_;
    EngineModel engine_;
    FaultInjector faults_;
    std::uint64_t index_ = 0;
    std::size_t replay_row_ = 0;
    double replay_due_ = 0.0;
    double loop_gap_ = 0.05;
};

}  // namespace qz::sim

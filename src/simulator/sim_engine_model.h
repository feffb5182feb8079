#pragma once
// The bench simulator's engine: a small model of a petrol engine on a bench or in a car, from a
// cold start through warm-up, idling, throttle blips, pulls to the rev limit and overrun. It
// belongs to the qz-ecu-sim tool; the workstation never calls it (it shows only what a port
// gives it).

#include <cstdint>

#include "simulator/sim_random.h"
#include "telemetry/protocols.h"

namespace qz::sim {

class EngineModel {
public:
    // `step_seconds` is the time between two readings (1 / rate). The same seed and step give the
    // same readings, line for line.
    EngineModel(std::uint64_t seed, double step_seconds);

    // The reading at the current time, then the model moves on by one step. Readings carry the
    // resolution a real ECU sends: whole rpm, tenths for pressure, throttle and coolant,
    // hundredths for the mixture and the battery.
    TelemetryFrame next();

    double elapsed_seconds() const { return time_; }
    double ambient_celsius() const { return ambient_; }

private:
    enum class Phase { Crank, Flare, Idle, Blip, Pull, Cruise, Lift };

    void advance_substep(double dt);
    void choose_next_phase();
    double idle_target() const;
    double cold_share() const;

    SimRandom random_;
    double step_;
    double time_ = 0.0;

    double ambient_;
    double baro_;
    Phase phase_ = Phase::Crank;
    double phase_end_ = 0.0;
    double throttle_target_ = 0.0;
    double redline_ = 6500.0;
    double hunt_phase_ = 0.0;

    // The engine, as the sensors would see it without their lag.
    double throttle_ = 0.0;
    double rpm_ = 0.0;
    double map_ = 0.0;
    double clt_ = 0.0;
    double afr_ = 14.7;
    double battery_ = 12.6;
    double enrichment_ = 0.0;  // acceleration enrichment, decays in a few tenths of a second
};

}  // namespace qz::sim

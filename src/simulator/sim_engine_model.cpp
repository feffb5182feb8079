#include "simulator/sim_engine_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "text/clamp.h"

namespace qz::sim {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
// The physics moves in steps of at most this, whatever the line rate, so a slow rate shows the
// same engine sampled less often.
constexpr double MAX_SUBSTEP = 0.01;

// First-order lag: how far a value moves toward its target in `dt` with time constant `tau`.
double follow(double dt, double tau) {
    return 1.0 - std::exp(-dt / tau);
}

// Rounds to `decimals` places; the sum with 0.0 turns a negative zero into "0.0".
double round_to(double value, int decimals) {
    const double scale = decimals == 0 ? 1.0 : decimals == 1 ? 10.0 : 100.0;
    return std::round(value * scale) / scale + 0.0;
}

}  // namespace

EngineModel::EngineModel(std::uint64_t seed, double step_seconds)
    : random_(seed), step_(step_seconds > 0.0 ? step_seconds : 0.05) {
    ambient_ = random_.uniform(12.0, 26.0);
    baro_ = random_.uniform(99.0, 102.0);
    hunt_phase_ = random_.uniform(0.0, TWO_PI);
    clt_ = ambient_;
    map_ = baro_;
    phase_end_ = random_.uniform(0.8, 1.6);
}

double EngineModel::cold_share() const {
    return clamp((60.0 - clt_) / 40.0, 0.0, 1.0);
}

double EngineModel::idle_target() const {
    return 850.0 + 380.0 * cold_share();
}

TelemetryFrame EngineModel::next() {
    const bool idling = (phase_ == Phase::Idle || phase_ == Phase::Lift) && throttle_ < 0.5 &&
                        rpm_ < idle_target() + 150.0;
    double rpm = rpm_ + random_.noise() * (phase_ == Phase::Crank ? 25.0 : 4.0);
    if (idling) {
        // Idle hunting: a slow swing of a few tens of rpm, wider while the engine is cold.
        rpm += (10.0 + 20.0 * cold_share()) * std::sin(hunt_phase_) +
               6.0 * std::sin(0.31 * hunt_phase_ + 1.0);
    }
    const double tps =
        throttle_ > 0.5 ? throttle_ + random_.noise() * 0.2 : std::abs(random_.noise()) * 0.05;
    const TelemetryFrame frame{
        round_to(std::max(0.0, rpm), 0),
        round_to(std::max(0.0, map_ + random_.noise() * 0.25), 1),
        round_to(clamp(tps, 0.0, 100.0), 1),
        round_to(clt_ + random_.noise() * 0.05, 1),
        round_to(afr_ + random_.noise() * 0.06, 2),
        round_to(battery_ + random_.noise() * 0.02, 2),
    };
    const int substeps = static_cast<int>(std::ceil(step_ / MAX_SUBSTEP));
    for (int i = 0; i < substeps; ++i) advance_substep(step_ / substeps);
    return frame;
}

void EngineModel::choose_next_phase() {
    switch (phase_) {
        case Phase::Crank:
            // The engine catches and flares above idle for a moment.
            phase_ = Phase::Flare;
            phase_end_ = time_ + random_.uniform(1.0, 1.6);
            break;
        case Phase::Flare:
            phase_ = Phase::Idle;
            phase_end_ = time_ + random_.uniform(12.0, 20.0);
            break;
        case Phase::Idle: {
            const double pick = random_.uniform();
            const double pull_share = clt_ < 45.0 ? 0.15 : 0.35;
            if (pick < 0.45) {
                phase_ = Phase::Blip;
                throttle_target_ = random_.uniform(25.0, 65.0);
                phase_end_ = time_ + random_.uniform(0.25, 0.7);
            } else if (pick < 0.45 + pull_share) {
                phase_ = Phase::Pull;
                throttle_target_ = random_.uniform(75.0, 100.0);
                redline_ = random_.uniform(6000.0, 7000.0);
                phase_end_ = time_ + 9.0;
            } else {
                phase_ = Phase::Cruise;
                throttle_target_ = random_.uniform(10.0, 25.0);
                phase_end_ = time_ + random_.uniform(4.0, 10.0);
            }
            break;
        }
        case Phase::Pull:
            phase_ = Phase::Lift;
            throttle_target_ = 0.0;
            phase_end_ = time_ + random_.uniform(2.0, 4.0);
            break;
        case Phase::Cruise:
            phase_ = Phase::Lift;
            throttle_target_ = 0.0;
            phase_end_ = time_ + random_.uniform(1.5, 3.0);
            break;
        case Phase::Blip:
        case Phase::Lift:
            phase_ = Phase::Idle;
            throttle_target_ = 0.0;
            phase_end_ = time_ + random_.uniform(3.0, 10.0);
            break;
    }
}

void EngineModel::advance_substep(double dt) {
    time_ += dt;
    if (phase_ == Phase::Pull && rpm_ >= redline_) phase_end_ = time_;  // lift at the limit
    if (time_ >= phase_end_) choose_next_phase();

    // The driver's foot: quick, but not a step.
    const double before = throttle_;
    const double slew = (throttle_target_ > throttle_ ? 600.0 : 400.0) * dt;
    throttle_ += clamp(throttle_target_ - throttle_, -slew, slew);
    if (throttle_ - before > 150.0 * dt) {
        enrichment_ = std::min(2.0, enrichment_ + (throttle_ - before) * 0.03);
    }
    enrichment_ *= std::exp(-dt / 0.3);

    const double idle = idle_target();
    const double open = throttle_ / 100.0;
    double rpm_target = idle;
    double rate = 1.4;  // 1/s
    switch (phase_) {
        case Phase::Crank:
            rpm_target = 210.0 + 40.0 * std::abs(std::sin(TWO_PI * 4.0 * time_));
            rate = 8.0;
            break;
        case Phase::Flare:
            rpm_target = idle + 500.0;
            rate = 4.0;
            break;
        case Phase::Blip:  // in neutral: the engine spins up at once
            if (throttle_ > 0.5) {
                rpm_target = idle + 5200.0 * std::pow(open, 0.7);
                rate = 7.0;
            } else {
                rate = 2.5;
            }
            break;
        case Phase::Pull:  // in gear: the load holds the climb to a few seconds
            rpm_target = redline_ + 600.0;
            rate = 0.3 + 0.35 * open;
            break;
        case Phase::Cruise:
            rpm_target = 1400.0 + 90.0 * throttle_;
            rate = 0.35;
            break;
        case Phase::Lift:  // overrun: the car drags the engine down slowly
            rate = 0.9;
            break;
        case Phase::Idle:
            rate = 1.4;
            break;
    }
    rpm_ += (rpm_target - rpm_) * (1.0 - std::exp(-rate * dt));
    hunt_phase_ = std::fmod(hunt_phase_ + TWO_PI * 0.8 * dt, 1000.0 * TWO_PI);

    // Manifold pressure: near the barometer while cranking and at full throttle, deep vacuum on
    // a closed throttle at high engine speed; at part throttle a faster engine pulls it lower.
    double map_target = baro_ - 4.0;
    if (phase_ != Phase::Crank) {
        const double vacuum = clamp(38.0 - rpm_ * 0.0028, 19.0, 38.0);
        const double fill = 1.0 - std::pow(1.0 - clamp(open, 0.0, 1.0), 6000.0 / (rpm_ + 1000.0));
        map_target = vacuum + (baro_ - 1.5 - vacuum) * fill;
    }
    map_ += (map_target - map_) * follow(dt, 0.08);

    // Mixture: stoichiometric cruising, richer under load, when cold and on a sudden throttle;
    // lean on overrun; a small closed-loop swing at a warm idle.
    double afr_target = 11.5;
    if (phase_ != Phase::Crank) {
        afr_target = 14.7;
        if (map_ > 70.0) afr_target -= (map_ - 70.0) / 30.0 * 2.3;
        if (throttle_ < 0.5 && rpm_ > idle + 500.0) afr_target = 17.8;
        afr_target -= 1.6 * cold_share() + enrichment_;
        if (phase_ == Phase::Idle && cold_share() == 0.0) {
            afr_target += 0.15 * std::sin(TWO_PI * 1.1 * time_);
        }
    }
    afr_ += (afr_target - afr_) * follow(dt, 0.12);

    // Battery: the starter pulls it down; the alternator charges once the engine turns; load
    // (pump, ignition, fans) takes a few tenths off.
    double volts = 10.4;
    if (phase_ != Phase::Crank) {
        volts = 13.5 + 0.75 * clamp((rpm_ - 700.0) / 1500.0, 0.0, 1.0) -
                0.45 * clamp((map_ - 60.0) / 40.0, 0.0, 1.0);
    }
    battery_ += (volts - battery_) * follow(dt, 0.4);

    // Coolant: combustion heat grows with load and speed; the thermostat opens near 89 °C and
    // holds it about there.
    const double load = clamp((map_ - 25.0) / 75.0, 0.0, 1.0);
    const double heat = phase_ == Phase::Crank ? 0.0 : 0.22 + 1.0 * load * (0.4 + rpm_ / 6000.0);
    const double loss = 0.0025 * (clt_ - ambient_) + (clt_ > 89.0 ? 0.45 * (clt_ - 89.0) : 0.0);
    clt_ += (heat - loss) * dt;
}

}  // namespace qz::sim

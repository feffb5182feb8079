#pragma once
// One telemetry reading. The integer fields are always 0: no profile supplies them.

#include <chrono>
#include <cstdint>

#include "telemetry/protocols.h"

namespace qz {

struct Sample {
    double rpm = 0.0;
    double map = 0.0;
    double tps = 0.0;
    std::int64_t speed = 0;
    double clt = 0.0;
    std::int64_t iat = 0;
    double afr = 0.0;
    std::int64_t advance = 0;
    std::int64_t pulse = 0;
    double battery = 0.0;
    bool valid = false;
    double timestamp = 0.0;  // seconds since the epoch, wall clock
};

// Wall-clock seconds since the epoch, with fraction.
inline double wall_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The sample for a frame, stamped after its other fields are filled.
inline Sample sample_from_frame(const TelemetryFrame& frame) {
    Sample s;
    s.rpm = frame.rpm;
    s.map = frame.map_kpa;
    s.tps = frame.tps;
    s.clt = frame.clt;
    s.afr = frame.afr;
    s.battery = frame.battery;
    s.valid = true;
    s.timestamp = wall_clock_seconds();
    return s;
}

// What the reader makes of a line that gives no frame: only `valid` false and the time.
inline Sample invalid_reading() {
    Sample s;
    s.timestamp = wall_clock_seconds();
    return s;
}

}  // namespace qz

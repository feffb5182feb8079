#pragma once
// One telemetry reading, with the set of channels its source actually delivered: a channel the
// source does not send is never shown as a value.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "telemetry/protocols.h"

namespace qz {

// The standard channels every part of the window knows by name, in the sample's field order.
enum class Channel : std::uint8_t { rpm, map, tps, speed, clt, iat, afr, advance, pulse, battery };
inline constexpr std::size_t CHANNEL_COUNT = 10;

// A set of standard channels, one bit each.
class ChannelSet {
public:
    constexpr ChannelSet() = default;
    constexpr ChannelSet(std::initializer_list<Channel> channels) {
        for (Channel c : channels) add(c);
    }
    constexpr void add(Channel c) { bits_ |= bit(c); }
    constexpr void remove(Channel c) { bits_ &= static_cast<std::uint16_t>(~bit(c)); }
    constexpr bool has(Channel c) const { return (bits_ & bit(c)) != 0; }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr bool operator==(const ChannelSet&) const = default;

private:
    static constexpr std::uint16_t bit(Channel c) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(c));
    }
    std::uint16_t bits_ = 0;
};

// The six channels a text-line profile carries.
inline constexpr ChannelSet LINE_PROFILE_CHANNELS{Channel::rpm, Channel::map, Channel::tps,
                                                  Channel::clt, Channel::afr, Channel::battery};

class SampleChannels;

struct Sample {
    double rpm = 0.0;
    double map = 0.0;
    double tps = 0.0;
    double speed = 0.0;
    double clt = 0.0;
    double iat = 0.0;
    double afr = 0.0;
    double advance = 0.0;
    double pulse = 0.0;
    double battery = 0.0;
    bool valid = false;
    double timestamp = 0.0;  // seconds since the epoch: when it was read (a replay: recorded)
    ChannelSet delivered;    // which of the fields above hold received values
    // A definition link's every output channel in the definition's order, NaN where a channel
    // could not be computed; empty for the line profiles. Shared: a sample is copied often.
    std::shared_ptr<const std::vector<double>> extra;
    // The session's names for `extra` and the resolution of every value (sample_channels.h);
    // set where the session hands its samples to the buffer. None: the shortest forms, no names.
    std::shared_ptr<const SampleChannels> channels;

    bool has(Channel c) const { return delivered.has(c); }
};

// The field of a sample that holds a standard channel.
inline double& field_of(Sample& s, Channel c) {
    switch (c) {
        case Channel::rpm:
            return s.rpm;
        case Channel::map:
            return s.map;
        case Channel::tps:
            return s.tps;
        case Channel::speed:
            return s.speed;
        case Channel::clt:
            return s.clt;
        case Channel::iat:
            return s.iat;
        case Channel::afr:
            return s.afr;
        case Channel::advance:
            return s.advance;
        case Channel::pulse:
            return s.pulse;
        case Channel::battery:
            break;
    }
    return s.battery;
}

inline double field_of(const Sample& s, Channel c) {
    return field_of(const_cast<Sample&>(s), c);
}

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
    s.delivered = LINE_PROFILE_CHANNELS;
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

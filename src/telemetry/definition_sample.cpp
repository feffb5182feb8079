/*
 * Maps the channels of an ECU definition onto the standard ones and turns each block of values
 * into a Sample. The constructor does the name and unit matching once, leaving an index, a factor,
 * an offset and a rounding power per standard channel. sample() then only applies those numbers to
 * each block, so it does no text work. A channel without a usable source is left out of the
 * delivered set.
 */
#include "telemetry/definition_sample.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

namespace qz {

namespace {

// Looks for the word at each position of the units, so it also matches inside longer text: "deg F"
// contains "F". A word longer than the units cannot match, and returning early keeps the index
// arithmetic in range.
bool has_word(std::string_view units, std::string_view word) {
    if (word.size() > units.size()) return false;
    for (std::size_t i = 0; i + word.size() <= units.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) {
            const char a = units[i + k];
            const char b = word[k];
            // Setting bit 0x20 folds ASCII case: 'F' (0x46) and 'f' (0x66) both compare as 0x66.
            same = (a | 0x20) == (b | 0x20);
        }
        if (same) return true;
    }
    return false;
}

// A temperature the file sends in Fahrenheit ("°F", "deg F", "F").
bool fahrenheit(std::string_view units) {
    return has_word(units, "F") && !has_word(units, "C");
}

}  // namespace

StandardChannelMap::StandardChannelMap(const OutputChannelDefinition& definition) {
    // The order of the names is their priority. A name that exists but is not readable is passed
    // over, so a later alias can still supply the channel.
    const auto find =
        [&](std::initializer_list<std::string_view> names) -> std::optional<std::size_t> {
        for (std::string_view name : names) {
            if (auto i = definition.index_of(name); i && definition.channels()[*i].readable)
                return i;
        }
        return std::nullopt;
    };
    const auto set = [&](Channel channel, std::initializer_list<std::string_view> names) {
        sources_[static_cast<std::size_t>(channel)].index = find(names);
    };
    set(Channel::rpm, {"rpm", "RPM", "engineSpeed"});
    set(Channel::map, {"map", "MAP", "mapKpa"});
    set(Channel::tps, {"tps", "TPS", "throttle"});
    set(Channel::clt, {"coolant", "clt", "CLT", "coolantTemperature"});
    set(Channel::iat, {"iat", "mat", "IAT", "MAT"});
    set(Channel::afr, {"afr", "afr1", "AFR", "AFR1"});
    set(Channel::advance, {"advance", "sparkAdvance", "ignitionAdvance"});
    set(Channel::pulse, {"pulseWidth", "pulseWidth1", "pulsewidth1", "pw1", "PW"});
    set(Channel::battery, {"batteryVoltage", "battery", "batt", "vBatt"});
    set(Channel::speed, {"vss", "vss1", "vehicleSpeed", "speed", "VSS"});

    Source& afr = sources_[static_cast<std::size_t>(Channel::afr)];
    // Lambda is only a fallback for a definition without a readable AFR channel; a lambda of 1.0
    // then shows as 14.7.
    if (!afr.index) {
        afr.index = find({"lambda", "lambda1", "Lambda"});
        afr.factor = STOICHIOMETRIC_AFR;
    }
    for (Channel c : {Channel::clt, Channel::iat}) {
        Source& s = sources_[static_cast<std::size_t>(c)];
        if (s.index && fahrenheit(definition.channels()[*s.index].units)) {
            // Celsius written as factor and offset: 212 °F gives 117.78 - 17.78 = 100 °C.
            s.factor = 5.0 / 9.0;
            s.offset = -32.0 * 5.0 / 9.0;
        }
    }
    Source& speed = sources_[static_cast<std::size_t>(Channel::speed)];
    if (speed.index) {
        const std::string_view units = definition.channels()[*speed.index].units;
        // Units that match neither test keep the factor 1.0, so the value passes through as km/h.
        if (has_word(units, "mph")) speed.factor = 1.609344;
        if (has_word(units, "m/s")) speed.factor = 3.6;
    }
    // A converted value keeps one decimal more than its source (which decoding gives at its own
    // resolution), never the widening of a double.
    for (Source& source : sources_) {
        // Unconverted channels keep a power of 0, which sample() takes as "do not round".
        if (!source.index || (source.factor == 1.0 && source.offset == 0.0)) continue;
        // A Fahrenheit source with no decimals gets one, so its power is 10 and 200 °F shows as
        // 93.3 instead of 93.333…
        const int decimals = std::min(OutputChannelDefinition::MOST_CHANNEL_DECIMALS,
                                      definition.decimals(*source.index) + 1);
        source.power = std::pow(10.0, decimals);
    }
}

Sample StandardChannelMap::sample(std::shared_ptr<const std::vector<double>> values,
                                  double timestamp) const {
    Sample s;
    s.valid = true;
    s.timestamp = timestamp;
    if (values) {
        for (std::size_t k = 0; k < CHANNEL_COUNT; ++k) {
            const Source& source = sources_[k];
            // A block shorter than the definition leaves the channels beyond its end undelivered
            // instead of reading past it.
            if (!source.index || *source.index >= values->size()) continue;
            const double exact = (*values)[*source.index] * source.factor + source.offset;
            if (!std::isfinite(exact)) continue;
            const double scaled = exact * source.power;
            // Rounds by scaling up, rounding to an integer and scaling back. The 9e15 limit lies
            // just below 2^53, up to which a double holds each integer exactly; larger values stay
            // unrounded.
            const double value = source.power > 0.0 && std::fabs(scaled) < 9e15
                                     ? std::round(scaled) / source.power
                                     : exact;
            const Channel channel = static_cast<Channel>(k);
            field_of(s, channel) = value;
            s.delivered.add(channel);
        }
    }
    // The move comes last because the loop above still reads through the pointer.
    s.extra = std::move(values);
    return s;
}

}  // namespace qz

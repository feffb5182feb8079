#pragma once
// The mode 01 parameters the program decodes: their data length, their quantities (one or two per
// parameter) with Spanish names, units and resolution, and the standard channels they feed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/sample.h"

namespace qz::obd {

// One quantity of a parameter: a column of the log and a channel of the window.
struct PidQuantity {
    std::uint8_t pid;
    std::uint8_t part;               // 0: the parameter's main quantity, 1: its second one
    std::string_view key;            // "rpm", "PID_10", "PID_14_trim", "PID_24_V"
    std::string_view name;           // Spanish: "Régimen del motor"
    std::string_view unit;           // "rpm", "kPa", "%", "" for ratios and states
    int decimals;                    // the formula's resolution as decimals
    std::optional<Channel> channel;  // the standard channel it fills, if any
};

// Every quantity the program decodes, ordered by parameter then part. The order is fixed: a
// sample's `extra` values follow it.
std::span<const PidQuantity> pid_quantities();
// The index in pid_quantities() of a key, or nothing.
std::optional<std::size_t> quantity_index(std::string_view key);
// The quantities of one parameter (none when the program does not decode it).
std::span<const PidQuantity> quantities_of(std::uint8_t pid);

// How many data bytes follow a mode 01 parameter number in an answer; 0 when unknown.
int pid_data_length(std::uint8_t pid);
// A parameter whose value changes slowly (temperatures, levels, distances): polled less often.
bool slow_pid(std::uint8_t pid);
// The parameters the program decodes into numbers, ascending.
std::span<const std::uint8_t> decoded_pids();

// The values of one parameter from its data bytes: value[part]; NaN for a part the data leaves
// unused (an oxygen sensor not used for trim). Nothing when the data is too short or the
// parameter is not decoded.
struct PidValues {
    std::uint8_t pid = 0;
    std::array<double, 2> value{};
    std::uint8_t parts = 0;
};
std::optional<PidValues> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> data);

// Every parameter of a mode 01 answer (0x41 then one or more parameter/data groups, as a CAN car
// answers a request for several). Stops at the first parameter of unknown length. With `mode2`
// the answer is a freeze frame's (0x42, parameter, frame number, data).
std::vector<PidValues> decode_answer(std::span<const std::uint8_t> message, bool mode2 = false);
// The same into `out` (emptied first): a caller that decodes answer after answer keeps its room.
void decode_answer(std::span<const std::uint8_t> message, std::vector<PidValues>& out,
                   bool mode2 = false);

// The supported-parameter bitmap answer of `base` (0x00, 0x20, …): the parameters it marks.
std::vector<std::uint8_t> supported_from_bitmap(std::uint8_t base,
                                                std::span<const std::uint8_t> four_bytes);

// The decimals a quantity is shown with: its formula's resolution as the quantity is read, never
// finer than `decimals` (TPS 25.1 %, rpm 850, lambda 0.998).
int shown_decimals(const PidQuantity& q);

// A value at the quantity's shown resolution: "850", "0.998".
std::string value_text(const PidQuantity& q, double value);

// Fills the sample's standard channels from decoded values (rpm 0C, map 0B, tps 11, speed 0D,
// clt 05, iat 0F, advance 0E, battery 42; afr from the equivalence ratio of 24 or 34 × 14.7).
void fill_standard(Sample& sample, const PidValues& values);

inline constexpr double STOICHIOMETRIC_AFR = 14.7;

}  // namespace qz::obd

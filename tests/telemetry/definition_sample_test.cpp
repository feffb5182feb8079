/*
 * Builds small channel definitions as text, parses them, and checks how StandardChannelMap turns a
 * vector of values into a Sample. The map is built once from the definition, then sample() pairs
 * each value with the channel at the same position. The tests cover finding channels by name,
 * converting units, and marking what is absent or unavailable.
 */
#include "telemetry/definition_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "definitions/output_channels.h"

namespace qz {
namespace {

// Adds the signature and block size ahead of the channel lines, so a test spells out only its
// channels. Their order matters, as it gives the index into the values.
OutputChannelDefinition definition_with(const std::string& channels) {
    return parse_output_channels(
        "[MegaTune]\nsignature = \"x\"\n[OutputChannels]\nochBlockSize = 8\n" + channels);
}

std::shared_ptr<const std::vector<double>> values(std::vector<double> v) {
    return std::make_shared<const std::vector<double>>(std::move(v));
}

TEST(DefinitionSample, FindsTheStandardChannelsByTheirUsualNames) {
    const auto d = definition_with(
        "secl = scalar, U08, 0, \"s\", 1, 0\nrpm = scalar, U08, 0, \"rpm\", 1, 0\n"
        "map = scalar, U08, 0, \"kPa\", 1, 0\ntps = scalar, U08, 0, \"%\", 1, 0\n"
        "coolant = scalar, U08, 0, \"°C\", 1, 0\nmat = scalar, U08, 0, \"°C\", 1, 0\n"
        "afr1 = scalar, U08, 0, \"AFR\", 1, 0\nadvance = scalar, U08, 0, \"deg\", 1, 0\n"
        "pulseWidth1 = scalar, U08, 0, \"ms\", 1, 0\nbatteryVoltage = scalar, U08, 0, \"V\", 1, 0\n"
        "vss1 = scalar, U08, 0, \"km/h\", 1, 0\n");
    const StandardChannelMap map(d);
    // One value per channel line, in the same order and all different, so a swapped channel shows.
    // The leading 1 belongs to secl, which has no check of its own below: a map that ignored it
    // would give rpm 1 instead of 3000.
    const auto v = values({1, 3000, 95, 25.5, 90, 30, 14.1, 18, 2.5, 13.8, 88});
    const Sample s = map.sample(v, 1234.5);
    EXPECT_TRUE(s.valid);
    EXPECT_EQ(s.timestamp, 1234.5);
    EXPECT_EQ(s.rpm, 3000);
    EXPECT_EQ(s.map, 95);
    EXPECT_EQ(s.tps, 25.5);
    EXPECT_EQ(s.clt, 90);
    EXPECT_EQ(s.iat, 30);
    EXPECT_EQ(s.afr, 14.1);
    EXPECT_EQ(s.advance, 18);
    EXPECT_EQ(s.pulse, 2.5);
    EXPECT_EQ(s.battery, 13.8);
    EXPECT_EQ(s.speed, 88);
    for (std::size_t k = 0; k < CHANNEL_COUNT; ++k)
        EXPECT_TRUE(s.has(static_cast<Channel>(k))) << k;
    EXPECT_EQ(s.extra, v);  // the same values, shared, in the definition's order
}

TEST(DefinitionSample, ConvertsToTheUnitsTheWindowShows) {
    const auto d = definition_with(
        "coolant = scalar, U08, 0, \"°F\", 1, 0\niat = scalar, U08, 0, \"deg F\", 1, 0\n"
        "lambda = scalar, U08, 0, \"\", 1, 0\nvss = scalar, U08, 0, \"mph\", 1, 0\n");
    const Sample s = StandardChannelMap(d).sample(values({212, 32, 1.0, 10}), 0.0);
    // (212 − 32) × 5/9 = 100, and 32 °F below gives 0; the two channels spell the unit
    // differently, \"°F\" and \"deg F\".
    EXPECT_NEAR(s.clt, 100.0, 1e-9);
    EXPECT_NEAR(s.iat, 0.0, 1e-9);
    EXPECT_NEAR(s.afr, 14.7, 1e-9);  // lambda × the stoichiometric ratio
    // Converted values keep one decimal more than their source, not a double's long tail.
    EXPECT_EQ(s.speed, 16.1);  // 10 mph is 16.09344 km/h
    const Sample warm = StandardChannelMap(d).sample(values({145.3, 32, 1.0, 10}), 0.0);
    EXPECT_EQ(warm.clt, 62.9);  // 62.944444444444443 °C unrounded
}

TEST(DefinitionSample, AnUnavailableValueIsNotDelivered) {
    const auto d =
        definition_with("rpm = scalar, U08, 0, \"\", 1, 0\nmap = scalar, U08, 0, \"\", 1, 0\n");
    // NaN marks a channel that is defined but has no value now.
    const Sample s = StandardChannelMap(d).sample(values({std::nan(""), 50}), 0.0);
    EXPECT_FALSE(s.has(Channel::rpm));
    EXPECT_TRUE(s.has(Channel::map));
    EXPECT_FALSE(s.has(Channel::afr));  // no such channel at all
    // The field stays at 0.0, so a reader must ask has() to tell a missing rpm from a stopped
    // engine.
    EXPECT_EQ(s.rpm, 0.0);
}

}  // namespace
}  // namespace qz

/*
 * Checks the figures behind a session report: lowest, mean and highest of each channel, the start
 * and end of a run, and the texts for durations and dates. The samples are built by hand, small
 * enough to work out the answers on paper, and mix good readings with NaN, infinity and
 * undelivered channels. Built-in channels are looked up by their Channel number in the result of
 * channel_stats, while a definition's own channels are read by their position in each sample's
 * extra values.
 */
#include "reports/session_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <vector>

namespace qz {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Builds a sample as a line profile would deliver it. Channels other than engine speed and mixture
// keep their default values, though the profile's set marks several of them as delivered.
Sample line_sample(double timestamp, double rpm, double afr) {
    Sample s;
    s.timestamp = timestamp;
    s.rpm = rpm;
    s.afr = afr;
    s.valid = true;
    s.delivered = LINE_PROFILE_CHANNELS;
    return s;
}

TEST(SessionStats, OnlyDeliveredFiniteReadingsCount) {
    std::vector<Sample> samples = {
        line_sample(100.0, 800, 14.0),
        line_sample(100.25, 3200, 12.5),
        line_sample(100.5, 1000, NAN_VALUE),  // a reading that is no number is left out
        line_sample(100.75, 1200, INF),
    };
    Sample lost;  // an unread line: no channel delivered, though its fields hold zeros
    lost.timestamp = 101.0;
    samples.push_back(lost);

    const auto stats = channel_stats(samples);
    const ChannelStats& rpm = stats[static_cast<std::size_t>(Channel::rpm)];
    // A bad mixture reading costs only that channel its value: all four engine speeds still count,
    // and 6200 / 4 gives 1550, while the mixture keeps two, with a mean of 26.5 / 2 = 13.25.
    EXPECT_EQ(rpm.count, 4u);
    EXPECT_EQ(rpm.min, 800);
    EXPECT_EQ(rpm.max, 3200);
    EXPECT_EQ(rpm.mean, 1550);
    const ChannelStats& afr = stats[static_cast<std::size_t>(Channel::afr)];
    EXPECT_EQ(afr.count, 2u);
    EXPECT_EQ(afr.min, 12.5);
    EXPECT_EQ(afr.mean, 13.25);
    EXPECT_EQ(afr.max, 14.0);
    // Never delivered by a line profile, although the fields hold 0.
    EXPECT_EQ(stats[static_cast<std::size_t>(Channel::speed)].count, 0u);
    EXPECT_EQ(stats[static_cast<std::size_t>(Channel::advance)].count, 0u);

    // Huge readings keep a finite mean, inside the readings.
    const std::vector<Sample> huge = {line_sample(1, 1.7e308, 1), line_sample(2, 1.7e308, 1)};
    // Adding the two readings gives 3.4e308, beyond the largest double, so a plain sum divided by
    // the count would be infinite. Index 0 is engine speed.
    EXPECT_EQ(channel_stats(huge)[0].mean, 1.7e308);
    EXPECT_EQ(channel_stats({})[0].count, 0u);
}

TEST(SessionStats, OutputChannelsOfADefinitionLink) {
    std::vector<Sample> samples(3);
    samples[0].extra = std::make_shared<const std::vector<double>>(std::vector<double>{1, 10});
    // This sample has no second value, as if its list were shorter; channel 1 must skip it, while
    // channel 0 averages 1 and 3 to 2 and skips the NaN.
    samples[1].extra = std::make_shared<const std::vector<double>>(std::vector<double>{3});
    samples[2].extra =
        std::make_shared<const std::vector<double>>(std::vector<double>{NAN_VALUE, 20});
    const ChannelStats first = extra_channel_stats(samples, 0);
    EXPECT_EQ(first.count, 2u);
    EXPECT_EQ(first.mean, 2);
    const ChannelStats second = extra_channel_stats(samples, 1);
    EXPECT_EQ(second.count, 2u);
    EXPECT_EQ(second.min, 10);
    EXPECT_EQ(second.max, 20);
    // An index beyond every list counts nothing and must not read out of range.
    EXPECT_EQ(extra_channel_stats(samples, 2).count, 0u);
}

TEST(SessionStats, TimesSkipStampsThatAreNoNumber) {
    const std::vector<Sample> samples = {line_sample(NAN_VALUE, 1, 1), line_sample(250.5, 1, 1),
                                         line_sample(100.25, 1, 1), line_sample(INF, 1, 1),
                                         line_sample(600.75, 1, 1)};
    const SessionTimes times = session_times(samples);
    ASSERT_TRUE(times.any);
    // The start is the earliest finite stamp and not the first in the list, which is 250.5.
    EXPECT_EQ(times.start, 100.25);
    EXPECT_EQ(times.end, 600.75);
    EXPECT_EQ(times.duration(), 500.5);
    EXPECT_FALSE(session_times({}).any);
    EXPECT_FALSE(session_times(std::vector<Sample>{line_sample(NAN_VALUE, 1, 1)}).any);
}

TEST(SessionStats, DurationAndDateTexts) {
    const struct {
        double seconds;
        const char* text;
    } durations[] = {
        {0, "0 s"},
        {45.9, "45 s"},
        {500.5, "8 min 20 s"},
        {605, "10 min 05 s"},
        {3725, "1 h 02 min 05 s"},
        {-1, "—"},
        {NAN_VALUE, "—"},
        {INF, "—"},
    };
    // Fractions are cut off, not rounded, so 45.9 gives 45 s. Smaller units are padded to two
    // digits after a larger one: 3725 is 3600 + 2 × 60 + 5. Negative or non-finite lengths give a
    // dash.
    for (const auto& d : durations) EXPECT_EQ(duration_text(d.seconds), d.text) << d.seconds;

    std::tm parts{};
    parts.tm_year = 2024 - 1900;
    parts.tm_mon = 5;
    parts.tm_mday = 10;
    parts.tm_hour = 14;
    parts.tm_min = 3;
    parts.tm_sec = 7;
    // A negative value lets mktime work out whether summer time applies. The stamp is then built
    // from local time, so the expected text holds in any time zone.
    parts.tm_isdst = -1;
    const double stamp = static_cast<double>(std::mktime(&parts)) + 0.75;
    EXPECT_EQ(local_date_time_text(stamp), "2024-06-10 14:03:07");
    EXPECT_EQ(local_date_time_text(NAN_VALUE), "—");
    // The stamp is finite but far too large for a calendar time, and must be caught before it is
    // converted.
    EXPECT_EQ(local_date_time_text(1e300), "—");
}

}  // namespace
}  // namespace qz

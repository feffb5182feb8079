/*
 * Checks how many decimals a reading is shown with, from raw bytes to final text. Definition
 * blocks or OBD data bytes are decoded into numbers and put in a Sample, whose `extra` holds the
 * values by position and whose `channels` says which name, source and decimals belong to each
 * position. named_text and channel_text then produce the text, and its digits are counted against
 * the declared resolution. Both members have to be set before a lookup by name can succeed. The
 * last tests pin exact texts and the lookup rules.
 */
#include "telemetry/sample_channels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "definitions/gauge_configurations.h"
#include "definitions/output_channels.h"
#include "telemetry/channels.h"
#include "telemetry/definition_sample.h"
#include "telemetry/obd/obd_pids.h"

namespace qz {
namespace {

// The digits a text has after its point.
int decimals_in(const std::string& text) {
    // A text without a point counts as zero digits, so "850" gives 0, while "12.70" gives 5 - 2 -
    // 1 = 2.
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

// Three constant blocks come first, then 40 pseudo-random ones, 43 in all. The constant ones reach
// the ends of a field's range: a byte of 0xFF reads as 255 unsigned or -1 signed, and 0x7F is the
// largest signed byte.
std::vector<std::vector<std::uint8_t>> blocks_for(std::size_t size) {
    std::vector<std::vector<std::uint8_t>> blocks = {std::vector<std::uint8_t>(size, 0x00),
                                                     std::vector<std::uint8_t>(size, 0xFF),
                                                     std::vector<std::uint8_t>(size, 0x7F)};
    // The fixed seed gives the same blocks on each run, so a failing value can be reproduced.
    std::mt19937 random(33);
    for (int i = 0; i < 40; ++i) {
        std::vector<std::uint8_t> block(size);
        for (std::uint8_t& b : block) b = static_cast<std::uint8_t>(random() & 0xFF);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Every channel of every test definition (and of the one shipped with the program, which names
// gauges) shows at most its resolution's digits, by name and as the standard channel it feeds;
// a standard channel fed by a definition always has one.
TEST(SampleChannels, EveryDefinitionChannelShowsAtMostItsDigits) {
    const std::string files[] = {
        QZ_TEST_DATA_DIR "/definitions/ms2_shaped.ini",
        QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini",
        QZ_TEST_DATA_DIR "/definitions/qz_bench_firmware.ini",
        QZ_TEST_DATA_DIR "/definitions/speedy_little.ini",
        QZ_TEST_DATA_DIR "/definitions/squirt_big.ini",
        QZ_TEST_DATA_DIR "/../../assets/definitions/speeduino.ini",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const OutputChannelDefinition definition = load_output_channels(file);
        // With no channels the loops below would check nothing, so an empty definition stops the
        // test here.
        ASSERT_FALSE(definition.channels().empty());
        // The decimals are in the order of definition.channels(), which is why digits[i] below
        // belongs to channel i.
        const std::vector<int> digits =
            channel_display_decimals(definition, load_gauge_configurations(file));
        // The source name "d" is arbitrary, but named_text has to ask for the same one or it finds
        // nothing.
        const auto channels = definition_sample_channels("d", definition, digits);
        const StandardChannelMap standard(definition);
        std::size_t shown = 0;
        for (const auto& block : blocks_for(definition.block_size())) {
            auto values = std::make_shared<std::vector<double>>();
            definition.decode(block, 100.0, *values);
            // The sample made here carries the decoded values but not their names; the next line
            // attaches those, and the named lookups need both.
            Sample s = standard.sample(values, 100.0);
            s.channels = channels;
            for (std::size_t i = 0; i < definition.channels().size(); ++i) {
                const std::string& name = definition.channels()[i].name;
                // If channels 3 and 9 share a name, index_of answers 3, so 9 is skipped; otherwise
                // the text of channel 3 would be measured against the digits of channel 9.
                if (channels->index_of(name) != i) continue;  // a repeated name: the first one
                const std::string text = named_text(s, "d", name);
                // A dash means there is no value to show. It is left out of `shown`, so that count
                // covers real numbers only.
                if (text == "—") continue;
                ++shown;
                EXPECT_LE(decimals_in(text), digits[i]) << name << " " << text;
            }
            for (const ChannelInfo& info : channel_table()) {
                if (!s.has(info.id)) continue;
                const std::optional<int> resolution = standard_decimals(s, info.id);
                // The resolution is dereferenced just below, so a delivered channel without one
                // must end the test first.
                ASSERT_TRUE(resolution) << info.key;
                const std::string text = channel_text(s, info.id);
                EXPECT_LE(decimals_in(text), *resolution) << info.key << " " << text;
                EXPECT_LE(*resolution, OutputChannelDefinition::MOST_CHANNEL_DECIMALS);
            }
        }
        // If each text were a dash, no digit would have been compared and the test would pass for
        // nothing.
        EXPECT_GT(shown, 0u);
    }
}

// Every quantity of every decoded parameter shows at most its shown digits, for every first
// data byte; the standard channels they fill follow their quantity's resolution.
TEST(SampleChannels, EveryObdQuantityShowsAtMostItsResolution) {
    const auto& channels = obd_sample_channels();
    for (std::uint8_t pid : obd::decoded_pids()) {
        const auto length = static_cast<std::size_t>(obd::pid_data_length(pid));
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the
        // loop.
        for (int a = 0; a < 256; ++a) {
            // These values fill the bytes after the first. With five of them and 256 first bytes,
            // each parameter is decoded 1280 times; for a one-byte parameter the five passes are
            // identical, since data[0] is overwritten.
            for (std::uint8_t b : {0x00, 0x01, 0x5A, 0x80, 0xFF}) {
                std::vector<std::uint8_t> data(length, b);
                data[0] = static_cast<std::uint8_t>(a);
                const auto v = obd::decode_pid(pid, data);
                ASSERT_TRUE(v) << int(pid);
                // One slot for each known OBD quantity, not just this parameter's. NaN marks the
                // slots that this answer leaves without a value.
                auto extra = std::make_shared<std::vector<double>>(obd::pid_quantities().size(),
                                                                   std::nan(""));
                Sample s;
                obd::fill_standard(s, *v);
                const auto quantities = obd::quantities_of(pid);
                // Both limits are needed: v->parts says how many values the answer really holds,
                // which may be fewer than the quantities listed for the parameter. quantity_index
                // then gives the slot for each key.
                for (std::size_t k = 0; k < quantities.size() && k < v->parts; ++k)
                    (*extra)[*obd::quantity_index(quantities[k].key)] = v->value[k];
                s.extra = extra;
                s.channels = channels;
                for (std::size_t k = 0; k < quantities.size() && k < v->parts; ++k) {
                    const obd::PidQuantity& q = quantities[k];
                    const std::string text = named_text(s, OBD_CHANNELS_SOURCE, q.key);
                    if (text == "—") continue;
                    EXPECT_LE(decimals_in(text), obd::shown_decimals(q)) << q.key << " " << text;
                    // The shown digits may be fewer than the quantity's own decimals, but not
                    // more.
                    EXPECT_LE(obd::shown_decimals(q), q.decimals) << q.key;
                    // Formatting the bare value and looking it up by name through the sample must
                    // give the same text, otherwise two views of one reading would disagree.
                    EXPECT_EQ(obd::value_text(q, v->value[k]), text);
                }
                for (const ChannelInfo& info : channel_table()) {
                    if (!s.has(info.id)) continue;
                    const std::string text = channel_text(s, info.id);
                    EXPECT_LE(decimals_in(text), *standard_decimals(s, info.id)) << info.key;
                }
            }
        }
    }
}

// What a reader expects of the common parameters: the card, CANALES and the freeze frame agree.
TEST(SampleChannels, ObdReadingsAtTheirFormulasResolution) {
    struct Case {
        std::uint8_t pid;
        std::vector<std::uint8_t> data;
        Channel channel;
        const char* text;
    };
    // The other rows worked out: 0x4A9C is 19100, and 19100 / 4 = 4775; 0x67 is 103, and 103 - 40
    // = 63; 0x319C is 12700, and 12700 / 1000 = 12.70; 0x94 is 148, and 148 / 2 - 64 = 10.0. The
    // last two also show that trailing zeros are kept.
    const Case cases[] = {
        {0x11, {0x40}, Channel::tps, "25.1"},  // 64 × 100 / 255 = 25.098…
        {0x11, {0x24}, Channel::tps, "14.1"},  // 14.117…
        {0x0C, {0x4A, 0x9C}, Channel::rpm, "4775"},
        {0x0C, {0x0D, 0x49}, Channel::rpm, "850"},  // 850.25
        {0x05, {0x67}, Channel::clt, "63"},
        {0x42, {0x31, 0x9C}, Channel::battery, "12.70"},
        {0x0E, {0x94}, Channel::advance, "10.0"},
    };
    for (const Case& c : cases) {
        const auto v = obd::decode_pid(c.pid, c.data);
        ASSERT_TRUE(v);
        Sample s;
        obd::fill_standard(s, *v);
        s.channels = obd_sample_channels();
        // The same reading is formatted along two paths, first as a standard channel of the sample
        // and then as the parameter's first quantity, and both must match one expected text.
        EXPECT_EQ(channel_text(s, c.channel), c.text) << int(c.pid);
        EXPECT_EQ(obd::value_text(obd::quantities_of(c.pid)[0], v->value[0]), c.text);
    }
    // Lambda in three decimals, and the ratio made of it in two.
    const auto lambda = obd::decode_pid(0x24, std::vector<std::uint8_t>{0x7F, 0xBE, 0x80, 0x00});
    ASSERT_TRUE(lambda);
    EXPECT_EQ(obd::value_text(obd::quantities_of(0x24)[0], lambda->value[0]), "0.998");
    Sample s;
    obd::fill_standard(s, *lambda);
    s.channels = obd_sample_channels();
    EXPECT_EQ(channel_text(s, Channel::afr), "14.67");
}

// Values are found by name, and only in samples of the source asked for: another set that
// happens to hold a value at the same position, or the same name from another source, is none.
TEST(SampleChannels, ValuesAreFoundByNameAndSourceNeverByPosition) {
    // Names and decimals run in parallel with the values in `extra` below: position 2 is
    // "coolant", with one decimal and the value 62.99. The final array stays empty because no
    // standard channel is looked up here.
    const auto ms3 = std::make_shared<const SampleChannels>(
        "ms3", std::vector<std::string>{"rpm", "advance", "coolant"},
        std::vector<std::optional<int>>{0, 1, 1}, std::array<std::optional<int>, CHANNEL_COUNT>{});
    Sample s;
    s.extra = std::make_shared<std::vector<double>>(std::vector<double>{4250, 14.04, 62.99});
    s.channels = ms3;
    // 62.99 rounds to 63.0 and the zero stays, since the channel has one decimal.
    EXPECT_EQ(named_text(s, "ms3", "coolant"), "63.0");
    EXPECT_EQ(named_text(s, "ms3", "advance"), "14.0");
    EXPECT_EQ(named_text(s, "ms3", "DFCOOn"), "—");
    // The sample does hold an "rpm", but under the source "ms3", so asking another source for it
    // finds nothing.
    EXPECT_EQ(named_text(s, "speeduino", "rpm"), "—");
    EXPECT_FALSE(named_value(s, "ms3", "boostCutFuel"));
    // The copy still has the values; only its description is dropped. Without names the number at
    // position 0 must not be taken for rpm.
    Sample unnamed = s;
    unnamed.channels.reset();
    EXPECT_FALSE(named_value(unnamed, "ms3", "rpm"));
    EXPECT_FALSE(named_value(s, std::string(OBD_CHANNELS_SOURCE), "PID_44"));
}

}  // namespace
}  // namespace qz

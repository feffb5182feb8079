/*
 * Checks a tune read made over a live link: a transport polls a simulated ECU through a
 * pseudo-terminal pair while the test asks for the tune's pages. Ms3Bench holds the definition,
 * its channels and page layout, and the bytes the ECU is to serve. Samples go to a collector, and
 * the read reports through the callbacks of Awaited, where the test thread waits. A transport that
 * is not connected refuses the read, so connect comes before request_tune_read. What the ECU
 * received is then compared with the requests the definition allows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "definitions/output_channels.h"
#include "definitions/tune_pages.h"
#include "support/fake_ecu.h"
#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "support/temp_dir.h"
#include "telemetry/ms_envelope.h"
#include "telemetry/transport/ecu_transport.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

// What a tune read ends with, handed from the reader thread to the test.
struct Awaited {
    // Guards outcome and progress_calls, which the callbacks write while the test thread may be
    // waiting.
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<TuneReadOutcome> outcome;
    int progress_calls = 0;

    // Both callbacks hold a bare pointer to this object, so it has to stay alive until done has
    // run.
    EcuTransport::TuneReadJob job(std::shared_ptr<const TunePageLayout> layout) {
        EcuTransport::TuneReadJob job;
        job.layout = std::move(layout);
        job.progress = [this](const TuneReadProgress&) {
            std::lock_guard lock(mutex);
            ++progress_calls;
        };
        job.done = [this](TuneReadOutcome result) {
            std::lock_guard lock(mutex);
            outcome = std::move(result);
            // Notified while the mutex is still held, so the waiting test cannot return and let
            // this object go while the notify is running.
            changed.notify_all();
        };
        return job;
    }
    std::optional<TuneReadOutcome> wait() {
        std::unique_lock lock(mutex);
        // The predicate is checked before sleeping, so an outcome that came before this call is
        // not missed; after 10 s without one the result is empty.
        changed.wait_for(lock, 10s, [&] { return outcome.has_value(); });
        return outcome;
    }
};

// The members depend on their order: channels and layout are built from definition, and the
// constructor then fills pages from layout.
struct Ms3Bench {
    PreprocessedDefinition definition =
        preprocess_definition(test::read_file_bytes(QZ_TEST_DATA_DIR "/tune_pages/ms3_pages.ini"));
    std::shared_ptr<const OutputChannelDefinition> channels =
        std::make_shared<const OutputChannelDefinition>(read_output_channels(definition));
    std::shared_ptr<const TunePageLayout> layout =
        std::make_shared<const TunePageLayout>(read_tune_page_layout(definition));
    std::vector<std::string> pages;

    Ms3Bench() {
        for (const TunePage& page : layout->pages) {
            // Byte i of page n is (7i + n) mod 256, so page 1 starts 1, 8, 15 and page 2 starts 2,
            // 9, 16: a page returned in another's place would show.
            std::string data(page.size, '\0');
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>((i * 7 + std::size_t(page.number)) & 0xFF);
            pages.push_back(std::move(data));
        }
    }
    test::FakeEcu::Prepare serve() {
        return [this](sim::DefinitionResponder& r) { r.serve_pages(*layout, pages); };
    }
};

// While connected, a tune read pauses the realtime polling, reads every page through the port the
// link already holds, and polling goes on after it. The ECU hears only the signature query,
// realtime requests, page reads and CRC queries.
TEST(TuneReadLink, ReadsBetweenRealtimeRequestsAndPollingGoesOn) {
    Ms3Bench bench;
    test::PtyPair pty;
    test::SampleCollector collector;
    test::FakeEcu ecu(pty, bench.channels, {}, std::nullopt, bench.serve());
    EcuTransport transport([&](const Sample& s) { collector(s); });
    transport.set_protocol(std::string(DEFINITION_PROFILE));
    transport.set_definition(bench.channels);
    transport.set_poll_rate(50.0);
    transport.connect(pty.slave_path());
    // Two samples show that realtime polling is running before the read is asked for.
    ASSERT_TRUE(collector.wait_for_count(2, 5s));
    EXPECT_TRUE(transport.definition_polling());

    Awaited awaited;
    ASSERT_TRUE(transport.request_tune_read(awaited.job(bench.layout)));
    const auto outcome = awaited.wait();
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok()) << outcome->error.value_or("");
    EXPECT_EQ(outcome->pages, bench.pages);
    EXPECT_EQ(awaited.progress_calls, 5);  // 128 + 2 × 256 + 64 + 64 bytes in pieces of 256

    // wait_for_count takes a total since the start, so two more than the count after the read
    // proves that polling resumed.
    const std::size_t before = collector.samples().size();
    ASSERT_TRUE(collector.wait_for_count(before + 2, 5s));
    transport.disconnect();
    EXPECT_FALSE(transport.definition_polling());

    // Every framed request the ECU heard is one a read may send.
    std::vector<std::string> allowed = {frame_payload(bench.channels->query_command()),
                                        frame_payload(bench.channels->realtime_command())};
    for (const TunePage& page : bench.layout->pages) {
        for (std::size_t offset = 0; offset < page.size; offset += bench.layout->blocking_factor)
            allowed.push_back(frame_payload(bench.layout->read_request(
                page, offset, std::min(bench.layout->blocking_factor, page.size - offset))));
        allowed.push_back(frame_payload(bench.layout->crc_request(page)));
    }
    const std::string heard = ecu.received();
    // rest views the bytes owned by heard. Each pass strips one whole allowed request from its
    // front, so a stray byte leaves a front that matches nothing.
    std::string_view rest = heard;
    std::size_t reads = 0;
    while (!rest.empty()) {
        bool matched = false;
        for (std::size_t k = 0; k < allowed.size() && !matched; ++k) {
            if (!rest.starts_with(allowed[k])) continue;
            rest.remove_prefix(allowed[k].size());
            // The first two entries are the signature query and the realtime request; from index 2
            // on they are page reads and CRC queries, five and three in this read.
            reads += k >= 2;
            matched = true;
        }
        ASSERT_TRUE(matched) << "an unexpected request, " << rest.size() << " bytes before the end";
    }
    EXPECT_EQ(reads, 5u + 3u);
}

// The channels read again with the tune's constants reach the link that is polling, from its
// next block on; channels under other names wait for the next connection.
TEST(TuneReadLink, ChannelsWithTheTunesConstantsReachThePollingLink) {
    Ms3Bench bench;
    const std::size_t share = *bench.channels->index_of("revShare");
    const auto with_rev_limit = [](std::string_view name) -> std::optional<double> {
        if (name == "revLimit") return 5000.0;
        return std::nullopt;
    };
    test::PtyPair pty;
    test::SampleCollector collector;
    test::FakeEcu ecu(pty, bench.channels, {}, std::nullopt, bench.serve());
    EcuTransport transport([&](const Sample& s) { collector(s); });
    transport.set_protocol(std::string(DEFINITION_PROFILE));
    transport.set_definition(bench.channels);
    transport.set_poll_rate(50.0);
    transport.connect(pty.slave_path());
    ASSERT_TRUE(collector.wait_for_count(2, 5s));
    // revShare needs revLimit, which these channels were read without, so it comes out as NaN.
    EXPECT_TRUE(std::isnan(collector.samples().back().extra->at(share)));

    // Another definition's channels (a name changed) are not taken while polling.
    std::string renamed = test::read_file_bytes(QZ_TEST_DATA_DIR "/tune_pages/ms3_pages.ini");
    renamed.replace(renamed.find("revShare"), 8, "revRatio");
    transport.set_definition(std::make_shared<const OutputChannelDefinition>(
        read_output_channels(preprocess_definition(renamed), with_rev_limit)));
    std::size_t seen = collector.samples().size();
    // A block already on its way may still be decoded with the earlier channels, so the last of
    // three new samples is judged.
    ASSERT_TRUE(collector.wait_for_count(seen + 3, 5s));
    EXPECT_TRUE(std::isnan(collector.samples().back().extra->at(share)));

    transport.set_definition(std::make_shared<const OutputChannelDefinition>(
        read_output_channels(bench.definition, with_rev_limit)));
    seen = collector.samples().size();
    ASSERT_TRUE(collector.wait_for_count(seen + 3, 5s));
    const Sample last = collector.samples().back();
    const double rpm = last.extra->at(*bench.channels->index_of("rpm"));
    // Both values come from one sample, so a changing rpm does not matter: 2500 rpm would give
    // 2500 × 100 / 5000 = 50.
    EXPECT_DOUBLE_EQ(last.extra->at(share), rpm * 100.0 / 5000.0);
    transport.disconnect();
}

TEST(TuneReadLink, NoReadWithoutAPolledEcuAndAClosingLinkEndsTheWaitingRead) {
    Ms3Bench bench;
    EcuTransport idle([](const Sample&) {});
    Awaited never;
    EXPECT_FALSE(idle.request_tune_read(never.job(bench.layout)));

    test::PtyPair pty;
    test::SampleCollector collector;
    // An ECU that answers its signature and then nothing: the read waits behind a silent poll.
    test::FakeEcu ecu(pty, bench.channels, [](int index, std::string answer) {
        return index == 0 ? answer : std::string();
    });
    EcuTransport transport([&](const Sample& s) { collector(s); });
    transport.set_protocol(std::string(DEFINITION_PROFILE));
    transport.set_definition(bench.channels);
    transport.connect(pty.slave_path());
    Awaited awaited;
    ASSERT_TRUE(transport.request_tune_read(awaited.job(bench.layout)));
    std::this_thread::sleep_for(50ms);
    // Closing the link has to finish the job: done still runs, with an outcome that is not ok, or
    // wait would time out empty.
    transport.disconnect();
    const auto outcome = awaited.wait();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->ok());
}

}  // namespace
}  // namespace qz

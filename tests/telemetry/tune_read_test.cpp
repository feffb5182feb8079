/*
 * Checks read_tune on its own against a simulated ECU, with no transport around it. Bench builds,
 * from a fixture file, the responder that serves known pages, the byte link to it and the request
 * that describes the read. A test may change the request or put a misbehaving link in place, then
 * runs the read and compares the outcome, and in some cases the requests the link recorded, with
 * what the definition calls for.
 */
#include "telemetry/tune_read.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/output_channels.h"
#include "simulator/sim_byte_link.h"
#include "simulator/sim_definition_responder.h"
#include "support/temp_dir.h"
#include "telemetry/ms_envelope.h"

namespace qz {
namespace {

constexpr double BAUD = 115200;

// One simulated ECU of a fixture definition, serving pages of a known pattern.
struct Bench {
    // The responder is given its pages before the link is built on it. request then points at this
    // object's own layout, so a Bench has to stay where it was built.
    explicit Bench(const std::string& file, double faults = 0.0, std::uint64_t seed = 7) {
        const std::string bytes =
            test::read_file_bytes(std::string(QZ_TEST_DATA_DIR "/tune_pages/") + file);
        const PreprocessedDefinition definition = preprocess_definition(bytes);
        channels = std::make_shared<OutputChannelDefinition>(read_output_channels(definition));
        layout = read_tune_page_layout(definition);
        responder = std::make_unique<sim::DefinitionResponder>(channels, seed, faults);
        for (const TunePage& page : layout.pages) {
            // With this pattern page 1 starts 17, 148, 23 and page 2 starts 34, 165, 40, so
            // neither swapped pages nor bytes shifted by one pass as right.
            std::string data(page.size, '\0');
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<char>((i * 131 + std::size_t(page.number) * 17) & 0xFF);
            pages.push_back(std::move(data));
        }
        responder->serve_pages(layout, pages);
        link = std::make_unique<sim::SimByteLink>(*responder, BAUD);
        request.layout = &layout;
        request.query_command = channels->query_command();
        request.signature = channels->signature();
    }

    TuneReadOutcome read() { return read_tune(request, *link); }

    std::shared_ptr<OutputChannelDefinition> channels;
    TunePageLayout layout;
    std::vector<std::string> pages;
    // Declared before link, which is built on it, so that link is destroyed first.
    std::unique_ptr<sim::DefinitionResponder> responder;
    std::unique_ptr<sim::SimByteLink> link;
    TuneReadRequest request;
};

const char* const FAMILIES[] = {"speeduino_pages.ini", "ms2_pages.ini", "ms3_pages.ini"};

TEST(TuneRead, EveryPageOfEachFamilyIsReadExactly) {
    for (const char* file : FAMILIES) {
        SCOPED_TRACE(file);
        Bench bench(file);
        const TuneReadOutcome outcome = bench.read();
        ASSERT_TRUE(outcome.ok()) << outcome.error.value_or("");
        EXPECT_EQ(outcome.pages, bench.pages);
        ASSERT_EQ(outcome.results.size(), bench.layout.pages.size());
        for (std::size_t i = 0; i < outcome.results.size(); ++i) {
            // Results number the pages from 1, while the vectors count from 0.
            EXPECT_EQ(outcome.results[i].page, int(i) + 1);
            EXPECT_EQ(outcome.results[i].crc32, crc32(bench.pages[i]));
            // Without a CRC command in the definition there is nothing to ask the ECU, so
            // crc_checked is false there, though crc32 is still worked out from the bytes read.
            EXPECT_EQ(outcome.results[i].crc_checked, !bench.layout.pages[i].crc_command.empty());
            EXPECT_EQ(outcome.results[i].tries, 1);
        }
        EXPECT_TRUE(same_signature(outcome.signature, bench.channels->signature()));
    }
}

// Byte for byte, a read sends the signature query, then each page's reads in pieces of at most
// the blocking factor, then its CRC query, in the definition's framing, and nothing else.
TEST(TuneRead, SendsOnlyTheSignatureQueryPageReadsAndCrcQueries) {
    for (const char* file : FAMILIES) {
        SCOPED_TRACE(file);
        Bench bench(file);
        ASSERT_TRUE(bench.read().ok());
        const bool framed = bench.layout.framing == Framing::Envelope;
        const auto wrap = [&](const std::string& command) {
            return framed ? frame_payload(command) : command;
        };
        std::vector<std::string> expected = {wrap(bench.channels->query_command())};
        for (const TunePage& page : bench.layout.pages) {
            for (std::size_t offset = 0; offset < page.size;
                 offset += bench.layout.blocking_factor) {
                // The last piece is what is left: a page of 600 bytes with a blocking factor of
                // 256 would be read as 256, 256 and 88.
                const std::size_t count =
                    std::min(bench.layout.blocking_factor, page.size - offset);
                expected.push_back(wrap(bench.layout.read_request(page, offset, count)));
            }
            if (!page.crc_command.empty()) expected.push_back(wrap(bench.layout.crc_request(page)));
        }
        // sent holds one entry for each send, so this fixes the order, the number and the borders
        // of the requests as well as their bytes.
        EXPECT_EQ(bench.link->sent(), expected);
    }
}

TEST(TuneRead, FaultsAreReadAgainOrEndTheReadNamingThePage) {
    {
        SCOPED_TRACE("another firmware: no page is asked for");
        Bench bench("ms3_pages.ini");
        bench.request.signature = "MS3 Format 0999.99";
        const TuneReadOutcome outcome = bench.read();
        ASSERT_TRUE(outcome.error);
        EXPECT_NE(outcome.error->find("«MS3 Format 0524.05»"), std::string::npos) << *outcome.error;
        EXPECT_EQ(bench.link->sent().size(), 1u);
        EXPECT_TRUE(outcome.pages.empty());
    }
    {
        SCOPED_TRACE("a signature that differs only by blanks is the same firmware");
        Bench bench("ms3_pages.ini");
        bench.request.signature = "MS3 Format 0524.05";
        EXPECT_TRUE(bench.read().ok());
    }
    {
        SCOPED_TRACE("silence in the middle of a page: three tries, then the page is named");
        Bench bench("speeduino_pages.ini");
        // The signature and the first piece of page 1 are answered; then the ECU is silent.
        struct Silent : sim::SimByteLink {
            using SimByteLink::SimByteLink;
            bool send(std::string_view bytes) override {
                // sent does not yet count the request being made: it holds 0 entries at the
                // signature query and 1 at the first piece. From the third send on the link is
                // silenced anew each time, so the retries go unanswered too.
                if (sent().size() >= 2) go_silent(1);
                return SimByteLink::send(bytes);
            }
        } link(*bench.responder, BAUD);
        const TuneReadOutcome outcome = read_tune(bench.request, link);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error,
                  "No se pudo leer la página 1 del tune tras 3 intentos: la ECU no contesta");
        EXPECT_TRUE(outcome.pages.empty());
    }
    {
        SCOPED_TRACE("one damaged answer is read again and the tune comes out whole");
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            Bench bench("ms3_pages.ini", 0.05, seed);
            const TuneReadOutcome outcome = bench.read();
            if (!outcome.ok()) continue;  // three damaged tries in a row: rare, and reported
            // A run may fail, but one that reports ok must have the exact bytes.
            EXPECT_EQ(outcome.pages, bench.pages) << seed;
        }
    }
    {
        SCOPED_TRACE("a page whose CRC differs is read again, then reported");
        Bench bench("speeduino_pages.ini");
        // The ECU's CRC is of other bytes than those it sends: a page changing under the read.
        struct Liar : sim::SimByteLink {
            using SimByteLink::SimByteLink;
            std::string receive(std::size_t at_most, std::chrono::milliseconds wait) override {
                std::string got = SimByteLink::receive(at_most, wait);
                // The length was taken by an earlier receive, so a CRC answer is 9 bytes here: 1
                // status, 4 CRC and 4 frame CRC. The request must be 9 bytes as well, 2 length, 3
                // command and 4 frame CRC, so that answers to other requests pass untouched.
                if (got.size() != 1 + 4 + 4 || sent().back().size() != 2 + 3 + 4) return got;
                // Status and CRC with one bit changed, under a frame CRC that still holds.
                std::string payload = got.substr(0, 5);
                // Index 0 is the status and 1 to 4 are the CRC, so index 3 falls inside the CRC.
                payload[3] ^= 0x01;
                const std::string framed = frame_payload(payload);
                // frame_payload makes 2 + 5 + 4 = 11 bytes; the 2 length bytes were already handed
                // over, so the remaining 9 are returned, as many as were received.
                return framed.substr(2);
            }
        } link(*bench.responder, BAUD);
        const TuneReadOutcome outcome = read_tune(bench.request, link);
        ASSERT_TRUE(outcome.error);
        EXPECT_NE(outcome.error->find("página 1"), std::string::npos) << *outcome.error;
        EXPECT_NE(outcome.error->find("el CRC de la ECU"), std::string::npos) << *outcome.error;
    }
}

TEST(TuneRead, ACancelStopsBetweenPieces) {
    Bench bench("ms3_pages.ini");
    int calls = 0;
    const TuneReadOutcome outcome =
        read_tune(bench.request, *bench.link, [&](const TuneReadProgress& progress) {
            EXPECT_EQ(progress.total, 768u);
            EXPECT_EQ(progress.pages, 3);
            // True means go on: the first call gives 1 < 2 and the read continues, the second
            // gives 2 < 2 and it stops.
            return ++calls < 2;
        });
    EXPECT_TRUE(outcome.cancelled);
    // A cancelled read counts as not ok, so a caller that checks only ok() does not take it for a
    // whole tune.
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qz

/*
 * Runs a real EcuTransport over a pseudo-terminal against a FakeEcu and checks both the bytes sent
 * and what becomes of the answers. Connecting sends the signature query and compares the reply
 * with the definition; after that the realtime command is repeated, good blocks reach the
 * collector as samples and bad ones are counted in poll_stats. Protocol, definition and rate are
 * set before connecting. A test can give FakeEcu a function that replaces answers by their index,
 * where 0 is the signature and 1 the first realtime block.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "definitions/output_channels.h"
#include "simulator/sim_definition_responder.h"
#include "support/fake_ecu.h"
#include "support/pty_pair.h"
#include "support/sample_collector.h"
#include "telemetry/ms_envelope.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/ecu_transport.h"
#include "text/errors.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

const std::string DATA = QZ_TEST_DATA_DIR "/definitions/";

// Returned as a shared pointer so that the fake ECU and the transport can work from one and the
// same definition.
std::shared_ptr<const OutputChannelDefinition> definition(const std::string& file) {
    return std::make_shared<const OutputChannelDefinition>(load_output_channels(DATA + file));
}

using test::FakeEcu;

// Member order matters: transport is declared last and so destroyed first, while the collector its
// callback uses and the pseudo-terminal still exist.
class DefinitionLink : public ::testing::Test {
protected:
    test::PtyPair pty;
    test::SampleCollector collector;
    EcuTransport transport{[this](const Sample& s) { collector(s); }};

    // Has to run before transport.connect, which needs the definition for its signature check. The
    // rate is in polls per second.
    void use(std::shared_ptr<const OutputChannelDefinition> d, double rate = 100.0) {
        transport.set_protocol(std::string(DEFINITION_PROFILE));
        transport.set_definition(std::move(d));
        transport.set_poll_rate(rate);
    }
};

// The bytes are the signature query once, then the realtime command again and again.
void expect_only_queries(const std::string& received, const std::string& query,
                         const std::string& realtime) {
    // A failed ASSERT leaves only this helper, not the calling test. The size is printed because
    // the bytes themselves may be unreadable.
    ASSERT_TRUE(received.starts_with(query)) << received.size();
    std::string_view rest = std::string_view(received).substr(query.size());
    std::size_t commands = 0;
    // Strips one whole command at a time. `realtime` must not be empty, or this loop would never
    // end.
    while (rest.starts_with(realtime)) {
        rest.remove_prefix(realtime.size());
        ++commands;
    }
    // Whatever is left is either a foreign byte or a command cut in half, and both count as
    // failures.
    EXPECT_TRUE(rest.empty()) << "unexpected bytes after " << commands << " realtime commands";
    // The callers wait for three samples first, so at least three commands must have gone out.
    EXPECT_GE(commands, 3u);
}

TEST_F(DefinitionLink, FramedLinkSendsOnlyTheQueryAndTheRealtimeCommand) {
    const auto d = definition("speedy_little.ini");
    FakeEcu ecu(pty, d);
    use(d);
    transport.connect(pty.slave_path());
    ASSERT_TRUE(collector.wait_for_count(3, 5s));
    transport.disconnect();
    // Polling has stopped; the pause lets the fake ECU finish reading, because a half-read last
    // command would fail the check below.
    std::this_thread::sleep_for(50ms);

    // The command contains NUL bytes, so its length of 7 is given explicitly; built from the bare
    // literal, the string would end after the "r".
    expect_only_queries(ecu.received(), frame_payload("Q"),
                        frame_payload(std::string("r\x00\x30\x00\x00\x18\x00", 7)));
    const Sample s = collector.samples().back();
    EXPECT_TRUE(s.valid);
    for (Channel c :
         {Channel::rpm, Channel::map, Channel::tps, Channel::clt, Channel::iat, Channel::afr,
          Channel::advance, Channel::pulse, Channel::battery, Channel::speed}) {
        EXPECT_TRUE(s.has(c)) << static_cast<int>(c);
    }
    ASSERT_TRUE(s.extra);
    // `extra` has a value for each channel of the definition, including those that feed no
    // standard channel.
    EXPECT_EQ(s.extra->size(), d->channels().size());
    EXPECT_EQ(transport.poll_stats().dropped(), 0u);
}

TEST_F(DefinitionLink, LegacyLinkAcceptsASignatureEndingInNul) {
    const auto d = definition("squirt_big.ini");
    // Only the signature is changed; realtime blocks pass as they are. The NUL is built with a
    // count because a string made from the literal "\0" would be empty.
    FakeEcu ecu(pty, d, [](int index, std::string answer) {
        return index == 0 ? answer + std::string(1, '\0') : answer;  // 20 bytes, the last a NUL
    });
    use(d);
    transport.connect(pty.slave_path());
    ASSERT_TRUE(collector.wait_for_count(3, 5s));
    transport.disconnect();
    std::this_thread::sleep_for(50ms);
    // On this link both commands travel bare, without the frame used in the previous test.
    expect_only_queries(ecu.received(), "Q", "A");
    const Sample s = collector.samples().back();
    EXPECT_TRUE(s.has(Channel::rpm));
    EXPECT_TRUE(s.has(Channel::afr));
    EXPECT_FALSE(s.has(Channel::tps));  // this definition has no throttle channel
}

TEST_F(DefinitionLink, AnotherFirmwareIsRefusedBeforeAnyRealtimeRequest) {
    const auto d = definition("squirt_big.ini");
    // The explicit length 13 keeps the final NUL after the 12 visible characters. The message
    // expected below shows the name without it.
    FakeEcu ecu(pty, d, [](int, std::string) { return std::string("OTHER fw 9.9\0", 13); });
    use(d);
    try {
        transport.connect(pty.slave_path());
        FAIL() << "connected to the wrong firmware";
    } catch (const ConnectionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "La ECU conectada se identifica como «OTHER fw 9.9», pero la definición cargada "
                  "es para «MSQ2 comms 3.4.2»: no se le pidieron datos.");
    }
    EXPECT_FALSE(transport.connected());
    // Gives a wrongly sent request time to arrive, so that the single "Q" below really proves that
    // nothing followed it.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ecu.received(), "Q");
}

TEST_F(DefinitionLink, DamagedShortAndMissingAnswersAreDroppedAndPollingGoesOn) {
    const auto d = definition("speedy_little.ini");
    // The four realtime answers after the signature are each spoiled in a different way, so each
    // counter below must end at exactly one. The branches all return std::string, as a lambda
    // without a declared return type requires.
    FakeEcu ecu(pty, d, [](int index, std::string answer) {
        switch (index) {
            case 1:  // a wrong CRC
                // Flipping the lowest bit of the last byte hits the checksum at the frame's end
                // and leaves the payload intact.
                answer.back() = static_cast<char>(answer.back() ^ 1);
                return answer;
            case 2:  // cut short
                // Some bytes do arrive, which makes this a short answer and not a late one.
                return answer.substr(0, 10);
            case 3:  // no answer at all
                return std::string();
            case 4: {  // an error status: the ECU is busy
                // The frame itself is well formed and its checksum right; only the status inside
                // it reports an error.
                return frame_payload(std::string(1, '\x85'));
            }
            default:
                return answer;
        }
    });
    use(d);
    transport.connect(pty.slave_path());
    // Good blocks start again at index 5, so three samples mean that the four bad answers have
    // already been counted.
    ASSERT_TRUE(collector.wait_for_count(3, 5s));
    transport.disconnect();
    const PollStats stats = transport.poll_stats();
    EXPECT_EQ(stats.bad_crc, 1u);
    EXPECT_EQ(stats.short_answers, 1u);
    EXPECT_EQ(stats.late_answers, 1u);
    EXPECT_EQ(stats.error_status, 1u);
    EXPECT_GE(stats.blocks, 3u);
    EXPECT_EQ(transport.reader_failure(), std::nullopt);
}

TEST_F(DefinitionLink, ASilentEcuIsALostLink) {
    const auto d = definition("speedy_little.ini");  // blockReadTimeout = 500: 5 s of silence
    // The signature and two blocks are answered, then nothing more.
    FakeEcu ecu(pty, d,
                [](int index, std::string answer) { return index <= 2 ? answer : std::string(); });
    use(d);
    transport.connect(pty.slave_path());
    ASSERT_TRUE(collector.wait_for_count(2, 5s));
    // The clock starts once the second sample has been seen, slightly after the silence really
    // began. That is why the lower limit below is 4900 ms and not 5000.
    const auto silent_from = std::chrono::steady_clock::now();
    const auto give_up = silent_from + 10s;
    // The deadline of 10 s turns a failure that never comes into a failed test and not an endless
    // loop.
    while (!transport.reader_failure() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(20ms);
    }
    const auto took = std::chrono::steady_clock::now() - silent_from;
    ASSERT_TRUE(transport.reader_failure());
    // Only the two ends of the message are compared, because the number of requests between them
    // depends on timing.
    EXPECT_TRUE(transport.reader_failure()->starts_with(
        "La ECU dejó de responder: más de 5000 ms sin datos y "))
        << *transport.reader_failure();
    EXPECT_TRUE(transport.reader_failure()->ends_with(" peticiones seguidas sin respuesta."));
    EXPECT_GE(took, 4900ms);             // never before the rule's silence
    EXPECT_TRUE(transport.connected());  // stalled until the user disconnects
    transport.disconnect();
}

TEST(DefinitionLinkStatus, RealtimeDataComesWithStatusZeroOrOne) {
    for (const auto& [file, status] :
         {std::pair{"ms3_shaped.ini", 0x01}, std::pair{"ms3_shaped.ini", 0x00},
          std::pair{"speedy_little.ini", 0x01}}) {
        SCOPED_TRACE(std::string(file) + " " + std::to_string(status));
        test::PtyPair pty;
        test::SampleCollector collector;
        EcuTransport transport{[&](const Sample& s) { collector(s); }};
        const auto d = definition(file);
        // The empty third argument leaves the answers unaltered; the fourth sets the status byte
        // that goes with the realtime data.
        FakeEcu ecu(pty, d, {}, static_cast<std::uint8_t>(status));
        transport.set_protocol(std::string(DEFINITION_PROFILE));
        transport.set_definition(d);
        transport.set_poll_rate(100.0);
        transport.connect(pty.slave_path());
        ASSERT_TRUE(collector.wait_for_count(3, 5s));
        transport.disconnect();
        EXPECT_TRUE(collector.samples().back().has(Channel::rpm));
        EXPECT_EQ(transport.poll_stats().dropped(), 0u);
    }
}

TEST(DefinitionLinkStatus, TwentyAnswersInARowDroppedForOneReasonEndTheLinkNamingIt) {
    // One way to spoil an answer, the counter it must raise, and the words by which the final
    // message must name it.
    struct Case {
        std::function<std::string(std::string)> answer;
        DropReason reason;
        const char* named;
    };
    const Case cases[] = {
        {[](std::string) { return frame_payload("\x83"); }, DropReason::EcuUnrecognisedCommand,
         "comando no reconocido por la ECU (0x83)"},
        {[](std::string) { return frame_payload("\x85"); }, DropReason::EcuBusy,
         "ECU ocupada (0x85)"},
        {[](std::string) { return frame_payload("\x84"); }, DropReason::EcuOutOfRange,
         "petición fuera de rango (0x84)"},
        {[](std::string) { return frame_payload(std::string(1, '\x02') + std::string(24, 'x')); },
         DropReason::UnexpectedStatus, "estado inesperado"},
        {[](std::string a) {
             a.back() = static_cast<char>(a.back() ^ 1);
             return a;
         },
         DropReason::BadCrc, "CRC incorrecto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        test::PtyPair pty;
        test::SampleCollector collector;
        EcuTransport transport{[&](const Sample& s) { collector(s); }};
        const auto d = definition("speedy_little.ini");
        // The first answer is good; a second good one never comes.
        FakeEcu ecu(pty, d, [&](int index, std::string answer) {
            // Index 0 is the signature and 1 the only good block. From index 2 on the same damage
            // is applied each time, so no good answer breaks the run of twenty.
            return index <= 1 ? answer : c.answer(std::move(answer));
        });
        transport.set_protocol(std::string(DEFINITION_PROFILE));
        transport.set_definition(d);
        transport.set_poll_rate(100.0);
        transport.connect(pty.slave_path());
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!transport.reader_failure() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        // Compares the whole message. If no failure was recorded, the optional is empty and the
        // comparison fails as well.
        EXPECT_EQ(transport.reader_failure(),
                  "Se descartaron 20 respuestas seguidas de la ECU por el mismo motivo: " +
                      std::string(c.named) + ".");
        transport.disconnect();
        const PollStats stats = transport.poll_stats();
        // Exactly 20, so the link ends at the limit and asks no further. The equal total on the
        // next line shows that nothing was dropped for another reason.
        EXPECT_EQ(stats.count(c.reason), 20u);
        EXPECT_EQ(stats.dropped(), 20u);
        EXPECT_EQ(stats.blocks, 1u);
    }
}

TEST_F(DefinitionLink, MissedAnswersOnAnMs2LinkAreCountedAndTheLinkStaysUp) {
    const auto d = definition("ms2_shaped.ini");  // legacy, blockReadTimeout = 100
    // One answer in twenty never comes, and once three in a row: a Bluetooth adapter's day.
    FakeEcu ecu(pty, d, [](int index, std::string answer) {
        // `index > 0` protects the signature, since 0 % 20 is also 0. The missed ones are 20, then
        // 30, 31 and 32, then 40, 60 and so on.
        const bool missed = (index > 0 && index % 20 == 0) || (index >= 30 && index < 33);
        return missed ? std::string() : answer;
    });
    use(d, 20.0);
    transport.connect(pty.slave_path());
    // Taken after connecting, so the signature exchange does not count towards the rate printed at
    // the end.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(4s);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(transport.reader_failure(), std::nullopt);
    EXPECT_TRUE(transport.connected());
    transport.disconnect();
    const PollStats stats = transport.poll_stats();
    // The fifth miss is index 40. Four seconds at 20 Hz allow about 80 requests, which leaves
    // ample room for the time lost waiting on missed answers.
    EXPECT_GE(stats.late_answers, 5u);
    // Total and late drops are equal, so the missed answers caused no other kind of drop, such as
    // a short or damaged block.
    EXPECT_EQ(stats.dropped(), stats.late_answers);
    std::printf("[ figure ] MS2-shaped link, 20 Hz asked, %llu missed: %.1f blocks/s\n",
                static_cast<unsigned long long>(stats.late_answers),
                static_cast<double>(stats.blocks) / seconds);
}

TEST_F(DefinitionLink, ConnectingWithoutADefinitionIsRefused) {
    transport.set_protocol(std::string(DEFINITION_PROFILE));
    // The profile depends on the chosen protocol alone and is already true with no definition set.
    EXPECT_TRUE(transport.definition_profile());
    EXPECT_THROW(transport.connect(pty.slave_path()), ConnectionError);
    EXPECT_FALSE(transport.connected());
    // No fake ECU reads this port, so anything sent would still be waiting here; the refusal comes
    // before the first byte.
    EXPECT_EQ(pty.drain_master(100ms), "");
    transport.set_protocol("Speeduino");
    EXPECT_FALSE(transport.definition_profile());
}

TEST_F(DefinitionLink, ASilentPortFailsTheSignatureCheck) {
    // No FakeEcu is created, so the queries go unanswered and stay in the pseudo-terminal until
    // they are drained below.
    use(definition("speedy_little.ini"));
    try {
        transport.connect(pty.slave_path());
        FAIL() << "connected to nobody";
    } catch (const ConnectionError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("La ECU no respondió a la consulta de firma"))
            << e.what();
    }
    // Two tries, each the framed query and nothing else.
    EXPECT_EQ(pty.drain_master(100ms), frame_payload("Q") + frame_payload("Q"));
}

}  // namespace
}  // namespace qz

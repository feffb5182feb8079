/*
 * Drives the simulated ELM327 adapter with raw command text and reads its answers through the same
 * parser and decoders that serve a real link. Most checks go through ask, which sends one command
 * and parses the one reply; set_up first puts the adapter into the state the parser is told to
 * expect. The parameterized suite runs one car over five bus types, and the other tests cover echo
 * and split input, random faults, and the quirks of particular adapters and cars. Time is passed
 * in by the caller, so no test waits for a delay.
 */
#include "simulator/sim_elm327.h"

#include <gtest/gtest.h>

#include <string>

#include "telemetry/obd/elm327_answer.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/obd/trouble_codes.h"
#include "telemetry/obd/vehicle_status.h"

namespace qz::sim {
namespace {

using obd::AdapterAnswer;
using obd::AdapterStatus;

// Sends one command and reads the adapter's answer the way the link does.
AdapterAnswer ask(Elm327Simulator& sim, const std::string& command, obd::Bus bus, bool headers,
                  double seconds = 1.0) {
    // The carriage return ends the command; without it the simulator would hold the text and
    // return nothing. The at() calls below then throw, since the size check before them does not
    // stop the function.
    const auto replies = sim.feed(command + "\r", seconds);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies.at(0).text.ends_with(">")) << command;
    return obd::parse_answer(replies.at(0).text, command, bus, headers);
}

// ATZ has to come first, because a reset would undo the rest. Echo, line feeds and spaces are then
// switched off and headers on, so later calls to ask must pass true for headers. ATSP0 leaves the
// choice of protocol to the adapter.
void set_up(Elm327Simulator& sim) {
    for (const char* c : {"ATZ", "ATE0", "ATL0", "ATS0", "ATH1", "ATM0", "ATSP0"}) {
        const auto a = ask(sim, c, obd::Bus::Unknown, true);
        EXPECT_EQ(a.status, AdapterStatus::Ok) << c;
    }
}

struct ProtocolCase {
    const char* name;
    ObdProtocol protocol;
    obd::Bus bus;
    // The sender of each answer as the parser names it, in the expected order. The first entry is
    // the one whose vehicle number is read.
    std::vector<std::string> ecus;
};

class SimulatedCar : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(SimulatedCar, AnswersLiveDataCodesVinAndFreezeFrameOnItsBus) {
    const ProtocolCase& c = GetParam();
    Elm327Simulator sim(7, c.protocol);
    set_up(sim);
    const auto bitmap = ask(sim, "0100", c.bus, true);
    ASSERT_EQ(bitmap.status, AdapterStatus::Ok);
    EXPECT_EQ(obd::answering_ecus(bitmap), c.ecus);
    const auto v = obd::decode_answer(bitmap.messages[0].data);
    ASSERT_EQ(v.size(), 0u);  // bitmaps are not values
    // The first two bytes repeat the mode and the parameter number, 41 00; the bitmap follows
    // them.
    const auto pids = obd::supported_from_bitmap(0, std::span(bitmap.messages[0].data).subspan(2));
    EXPECT_NE(std::find(pids.begin(), pids.end(), 0x0C), pids.end());

    const auto live = ask(sim, "010C0D05", c.bus, true, 30.0);
    ASSERT_EQ(live.status, AdapterStatus::Ok);
    const auto values = obd::decode_answer(live.messages[0].data);
    const bool can = c.bus != obd::Bus::Legacy;
    // A CAN bus takes the three parameters of this request in one go. The older buses answer with
    // just one value.
    EXPECT_EQ(values.size(), can ? 3u : 1u);
    EXPECT_GT(values[0].value[0], 500.0);

    std::vector<std::string> stored;
    // Collects the codes of all answering units in the order they arrive. The last argument
    // matters because a CAN answer carries a count byte ahead of the codes, which the older buses
    // do not send.
    for (const auto& m : ask(sim, "03", c.bus, true).messages)
        for (const auto& t : obd::decode_codes(m, obd::CodeKind::Stored, can))
            stored.push_back(t.code);
    EXPECT_EQ(stored, (std::vector<std::string>{"P0171", "P0420", "P0133"}));

    const auto vin = ask(sim, "0902", c.bus, true);
    // Restricts the decoding to the first unit, so that messages from the second cannot be mixed
    // into the text.
    const auto engine = obd::messages_of(vin, c.ecus[0]);
    EXPECT_EQ(obd::decode_vehicle_text(engine, 0x02, can),
              std::vector<std::string>{std::string(Elm327Simulator::VIN)});

    const auto frozen = ask(sim, "020200", c.bus, true);
    ASSERT_EQ(frozen.messages.size(), 1u);
    const auto& d = frozen.messages[0].data;
    // Mode, parameter and frame number take three bytes, 42 02 00, and the code that triggered the
    // frame takes two, hence five in all. For P0171 those two are 01 and 71.
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(obd::code_text(d[3], d[4]), "P0171");

    const auto status = ask(sim, "0101", c.bus, true);
    const auto monitors = obd::decode_monitor_status(std::span(status.messages[0].data).subspan(2));
    ASSERT_TRUE(monitors);
    EXPECT_TRUE(monitors->mil);
    EXPECT_EQ(monitors->code_count, 3);
}

// The bus decides how a sender is named: three hex digits for 11-bit identifiers, eight for 29-bit
// ones, and the bare source address on the older buses. The last function turns each name into
// part of the test's name, so it must consist of letters, digits or underscores and be unique.
INSTANTIATE_TEST_SUITE_P(
    Buses, SimulatedCar,
    ::testing::Values(
        ProtocolCase{"can11", ObdProtocol::Can11, obd::Bus::Can11, {"7E8", "7E9"}},
        ProtocolCase{"can29", ObdProtocol::Can29, obd::Bus::Can29, {"18DAF110", "18DAF118"}},
        ProtocolCase{"iso9141", ObdProtocol::Iso9141, obd::Bus::Legacy, {"10", "18"}},
        ProtocolCase{"kwp", ObdProtocol::Kwp, obd::Bus::Legacy, {"10", "18"}},
        ProtocolCase{"j1850pwm", ObdProtocol::J1850Pwm, obd::Bus::Legacy, {"10", "18"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedAdapter, EchoSearchAnswerCountAndWhatItDoesNotKnow) {
    Elm327Simulator sim(1, ObdProtocol::Can11);
    // Straight after a reset: echo on, no headers; the first request searches.
    const auto first = sim.feed("0100\r", 0.0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].text.starts_with("0100\r\nSEARCHING...")) << first[0].text;
    // Headers are passed as false here because set_up has not run. The two messages come from the
    // two units.
    const auto plain = obd::parse_answer(first[0].text, "0100", obd::Bus::Can11, false);
    EXPECT_TRUE(plain.searched);
    EXPECT_EQ(plain.messages.size(), 2u);
    // The expected answer count stops after the first ECU.
    const auto one =
        obd::parse_answer(sim.feed("01001\r", 0.1)[0].text, "01001", obd::Bus::Can11, false);
    EXPECT_EQ(one.messages.size(), 1u);
    EXPECT_EQ(
        obd::parse_answer(sim.feed("ATMA\r", 0.2)[0].text, "ATMA", obd::Bus::Can11, false).status,
        AdapterStatus::Unknown);
    // The command is well formed but the car has no answer to it, which differs from the adapter
    // not knowing the command at all.
    EXPECT_EQ(
        obd::parse_answer(sim.feed("0160\r", 0.3)[0].text, "0160", obd::Bus::Can11, false).status,
        AdapterStatus::NoData);
    // Two commands in one write, and one split over two writes.
    EXPECT_EQ(sim.feed("ATE0\rATI\r", 0.4).size(), 2u);
    // Without a carriage return the half command is kept and nothing is answered; the next write
    // completes it, and the log shows it joined as ATRV.
    EXPECT_TRUE(sim.feed("AT", 0.5).empty());
    const auto rv = sim.feed("RV\r", 0.5);
    ASSERT_EQ(rv.size(), 1u);
    EXPECT_NE(rv[0].text.find("V"), std::string::npos);
    EXPECT_EQ(sim.commands().back(), "ATRV");
}

TEST(SimulatedAdapter, FaultsGiveNoDataUnknownSlowAndDroppedAnswers) {
    Elm327Faults faults = *elm327_faults_by_list("nodata,slow,unknown,drop");
    // Every car request now meets a fault. The setup commands that follow must still succeed, and
    // the count of exactly 200 at the end shows that they are not included in it.
    faults.share = 1.0;
    Elm327Simulator sim(3, ObdProtocol::Can11, faults);
    set_up(sim);
    // An even spread of 200 requests over four kinds would be 50 each; asking for more than 20
    // leaves room for chance.
    int no_data = 0, unknown = 0, slow = 0, damaged = 0;
    for (int i = 0; i < 200; ++i) {
        const auto r = sim.feed("0902\r", 1.0 + i * 0.1);
        const auto a = obd::parse_answer(r[0].text, "0902", obd::Bus::Can11, true);
        no_data += a.status == AdapterStatus::NoData;
        unknown += a.status == AdapterStatus::Unknown;
        slow += r[0].delay_seconds > 1.0;
        // A lost line may leave a damaged message or remove one completely. The second case still
        // parses as Ok, but with fewer than the two messages expected.
        damaged += a.damaged_lines > 0 || (a.status == AdapterStatus::Ok && a.messages.size() < 2);
    }
    EXPECT_GT(no_data, 20);
    EXPECT_GT(unknown, 20);
    EXPECT_GT(slow, 20);
    EXPECT_GT(damaged, 20);
    EXPECT_EQ(sim.counts().faults, 200u);
    // One unknown name rejects the whole list, even next to a valid one.
    EXPECT_FALSE(elm327_faults_by_list("nodata,melt"));
}

// What each habit of a real adapter or car does to the answers, against the plain simulator's.
TEST(SimulatedAdapter, CarQuirksChangeTheAnswersAsRealCarsDo) {
    struct Case {
        const char* quirks;
        const char* command;
        ObdProtocol protocol;
        AdapterStatus status;
        std::size_t values;  // parameters in the first ECU's answer
    };
    // Rows with an empty quirk list give the plain behavior to compare with. The partial case asks
    // for six parameters, 0C 0D 05 04 11 0B, and gets three.
    const Case cases[] = {
        {"", "010C0D05", ObdProtocol::Can11, AdapterStatus::Ok, 3},
        {"no-multi-pid", "010C0D05", ObdProtocol::Can11, AdapterStatus::NoData, 0},
        {"no-multi-pid", "010C", ObdProtocol::Can11, AdapterStatus::Ok, 1},
        {"partial-multi-pid", "010C0D0504110B", ObdProtocol::Can11, AdapterStatus::Ok, 3},
        {"no-vehicle", "0100", ObdProtocol::Can11, AdapterStatus::UnableToConnect, 0},
        {"no-vehicle", "0100", ObdProtocol::Iso9141, AdapterStatus::UnableToConnect, 0},
        {"clone-v15", "ATCAF0", ObdProtocol::Can11, AdapterStatus::Unknown, 0},
        {"", "ATCAF0", ObdProtocol::Can11, AdapterStatus::Ok, 0},
        {"clone-v15", "ATSH18DB33F1", ObdProtocol::Can29, AdapterStatus::Unknown, 0},
        {"clone-v15", "ATSH7DF", ObdProtocol::Can11, AdapterStatus::Ok, 0},
        {"clone-v15", "ATAT1", ObdProtocol::Can11, AdapterStatus::Unknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quirks) + " " + c.command);
        Elm327Simulator sim(7, c.protocol, {}, *elm327_quirks_by_list(c.quirks));
        set_up(sim);
        const bool can = c.protocol != ObdProtocol::Iso9141;
        const obd::Bus bus = can ? obd::Bus::Unknown : obd::Bus::Legacy;
        const auto a = ask(sim, c.command, bus, true, 5.0);
        EXPECT_EQ(a.status, c.status);
        // A failed request or an adapter command has no messages, so the first one may be looked
        // at only after this check.
        const std::size_t values =
            a.messages.empty() ? 0 : obd::decode_answer(a.messages[0].data).size();
        EXPECT_EQ(values, c.values);
        // The adapter itself still answers, whatever the car does.
        EXPECT_EQ(ask(sim, "ATI", bus, true).text, std::vector<std::string>{"ELM327 v1.5"});
    }

    // The search: 4 s by default, or as long as asked; once only.
    Elm327Simulator slow(7, ObdProtocol::Can11, {}, *elm327_quirks_by_list("slow-search"));
    // The first car request carries the cost of the search; the second, a tenth of a second later,
    // must not pay it again.
    EXPECT_GE(slow.feed("0100\r", 0.0)[0].delay_seconds, 4.0);
    EXPECT_LT(slow.feed("0100\r", 0.1)[0].delay_seconds, 1.0);
    Elm327Simulator short_search(7, ObdProtocol::Can11, {},
                                 *elm327_quirks_by_list("slow-search=0.3,busy"));
    // The value after the equals sign replaces the 4 s, and a second quirk may follow it in the
    // same list.
    EXPECT_NEAR(short_search.feed("0100\r", 0.0)[0].delay_seconds, 0.3, 0.05);

    // A busy bus loses about one answer in five, in every mode.
    Elm327Simulator busy(9, ObdProtocol::Can11, {}, *elm327_quirks_by_list("busy"));
    set_up(busy);
    int lost = 0;
    for (int i = 0; i < 300; ++i) {
        // Takes turns between stored codes, live data and vehicle information, so a loss confined
        // to one mode would fall short of the lower bound.
        const char* command = i % 3 == 0 ? "03" : i % 3 == 1 ? "010C" : "0902";
        const auto a = ask(busy, command, obd::Bus::Can11, true, 1.0 + i * 0.05);
        lost += a.status == AdapterStatus::BusError || a.status == AdapterStatus::CanError;
    }
    // One in five of 300 is 60; the bounds of 30 and 100 leave room for chance on both sides.
    EXPECT_GT(lost, 30);
    EXPECT_LT(lost, 100);

    EXPECT_FALSE(elm327_quirks_by_list("no-multi-pid,turbo"));
    EXPECT_FALSE(elm327_quirks_by_list("slow-search=x"));
    // An empty list is valid and means no quirks, unlike an unknown name or a value that is no
    // number, which give no result.
    EXPECT_TRUE(elm327_quirks_by_list(""));
}

}  // namespace
}  // namespace qz::sim

/*
 * Pins down which text may go to an OBD adapter. One list must pass allowed_command and the other
 * must fail it, with near misses of accepted forms among the refused. framed_command applies the
 * same rule before adding the carriage return, so a refused command yields no bytes to send. A new
 * command needs an entry here on the side where it belongs.
 */
#include "telemetry/obd/allow_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qz::obd {
namespace {

TEST(AllowList, TakesTheReadOnlySettingsAndReadingModes) {
    // Case and inner spaces do not matter, as \"ate0\" and \"01 0C\" show. An odd digit at the end
    // is an answer count: 010C1 is mode 01, PID 0C, one answer. Mode 01 takes up to six PIDs, so
    // 010C0D0B11050F2 is six and a count. Mode 02 takes pairs of PID and frame: 0202000C00 is
    // 02/00 and 0C/00.
    for (const char* c : {"ATZ",
                          "AT Z",
                          "ate0",
                          "ATL0",
                          "ATS0",
                          "ATH1",
                          "ATM0",
                          "ATSP0",
                          "ATTP6",
                          "ATTPA3",
                          "ATAT0",
                          "ATAT1",
                          "ATAT2",
                          "ATI",
                          "ATDP",
                          "ATDPN",
                          "ATRV",
                          "ATSH7DF",
                          "ATSH18DB33F1",
                          "ATSH686AF1",
                          "0100",
                          "01 0C",
                          "010C1",
                          "010C0D0B11050F",
                          "010C0D0B11050F2",
                          "020000",
                          "0202000C00",
                          "020C00",
                          "03",
                          "07",
                          "0A",
                          "0A1",
                          "0902",
                          "09021",
                          "090A"}) {
        EXPECT_TRUE(allowed_command(c)) << c;
    }
}

TEST(AllowList, RefusesWhatChangesTheCarOrTheAdapterOrFloodsTheLine) {
    // Mode 04 clears stored trouble codes, so it must fail in each spelling. 010C0D0B11050F0E has
    // a seventh PID, 0203 lacks its frame number, and 01 and 09 lack a PID. ATSP0 passes but ATSP6
    // does not, while ATTP6 does. The last three entries hold a line end or a semicolon, which
    // could carry a second command behind an accepted one.
    for (const char* c : {"04",
                          "0400",
                          "04 ",
                          "05",
                          "06",
                          "08",
                          "0B",
                          "10",
                          "14FF00",
                          "22F190",
                          "3E",
                          "27",
                          "2E",
                          "31",
                          "ATSP6",
                          "ATSPA6",
                          "ATSP00",
                          "ATPP0CSV23",
                          "ATPP0CON",
                          "ATPP0COFF",
                          "ATPPFFOFF",
                          "ATSD00",
                          "AT@3ABCDEFGHIJKL",
                          "ATCV1250",
                          "ATMA",
                          "ATMR10",
                          "ATMT10",
                          "ATWS",
                          "ATD",
                          "ATBRD23",
                          "ATCRA7E8",
                          "ATTP0",
                          "ATSH7D",
                          "AT",
                          "",
                          "01",
                          "010C0D0B11050F0E",
                          "0100 0",
                          "0203",
                          "0300",
                          "0902 03",
                          "09",
                          "ATZ\r",
                          "0100\n04",
                          "ATZ;04"}) {
        EXPECT_FALSE(allowed_command(c)) << c;
    }
    // A logic_error marks a refused command as the caller's mistake, not as a failure of the link.
    EXPECT_THROW(framed_command("04"), std::logic_error);
    EXPECT_EQ(framed_command("010C1"), "010C1\r");
}

}  // namespace
}  // namespace qz::obd

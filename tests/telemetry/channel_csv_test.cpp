#include "telemetry/channel_csv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qz {
namespace {

TEST(ChannelCsv, HeaderKeepsTheNamesAsSpelled) {
    const std::vector<std::string> names = {"rpm", "UnusedBits5-5", "a,b", "say \"hi\""};
    EXPECT_EQ(channel_csv_header(names), "Time,rpm,UnusedBits5-5,\"a,b\",\"say \"\"hi\"\"\"\r\n");
    EXPECT_EQ(channel_csv_header({}), "Time\r\n");
}

// Time in milliseconds, three decimals; values in their shortest form (the link gives them at
// their resolution already).
TEST(ChannelCsv, RowsUseTheShortestFormAndEmptyCells) {
    std::string out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    append_channel_csv_row(out, 0.0, std::vector<double>{850.0, 14.7, nan, -0.001, 1e-05, inf});
    append_channel_csv_row(out, 0.05, std::vector<double>{});
    append_channel_csv_row(out, 0.30000000000000004, std::vector<double>{});
    EXPECT_EQ(out, "0.000,850.0,14.7,,-0.001,1e-05,\r\n0.050\r\n0.300\r\n");
}

}  // namespace
}  // namespace qz

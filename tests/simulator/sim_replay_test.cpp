/*
 * Writes small logs into a fresh temporary folder and loads them through load_replay_file. One
 * test covers a file name with accents, a euro sign and an emoji, with CRLF line ends and
 * fractional values. The other expects FileError for an absent file and for one over the size
 * limit.
 */
#include "simulator/sim_replay.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz::sim {
namespace {

namespace fs = std::filesystem;

// The log may sit under any name, as the workstation's export names it after the user's choice.
TEST(ReplayFile, ReadsALogUnderAnyName) {
    test::TempDir dir;
    const fs::path path = dir.file("Año ñ á € \xF0\x9F\x9A\x97.csv");
    test::write_file_bytes(path,
                           "timestamp,rpm,map,tps,clt,afr,battery\r\n"
                           "1718064000.5,900,35,0,85,14.7,13.8\r\n"
                           "1718064000.75,2500,60,12.5,86,13.9,13.9\r\n");
    const std::vector<ReplayRow> rows = load_replay_file(path);
    ASSERT_EQ(rows.size(), 2u);
    // Exact equality holds because .75 is 1/2 + 1/4 in binary; a float would round this timestamp
    // to a multiple of 128.
    EXPECT_EQ(rows[1].timestamp, 1718064000.75);
    EXPECT_EQ(rows[1].frame.rpm, 2500);
}

TEST(ReplayFile, RefusalsAreFileErrorsInTheSystemsWords) {
    test::TempDir dir;
    try {
        load_replay_file(dir.file("falta ñ.csv"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), std::generic_category().message(ENOENT));
    }

    const fs::path huge = dir.file("enorme.csv");
    test::write_file_bytes(huge, "timestamp,rpm,map,tps,clt,afr,battery\n");
    // One byte past the limit, the smallest size that must be refused.
    fs::resize_file(huge, MAX_REPLAY_BYTES + 1);  // sparse: costs no disk
    EXPECT_THROW(load_replay_file(huge), FileError);
}

}  // namespace
}  // namespace qz::sim

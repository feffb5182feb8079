/*
 * Checks the text and file names that go with a log: status lines, durations, names built from a
 * time, and the time read back out of a name. The name tests start from one epoch time and compare
 * against the local clock text, so they hold in whichever time zone they run. Free paths are tried
 * against a real temporary folder.
 */
#include "logs/log_naming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "support/temp_dir.h"
#include "text/local_time.h"

namespace qz {
namespace {

// Durations drop the fraction (59.99 gives 59 s), let hours pass 24, and turn negative or NaN
// input into zero.
TEST(LogNaming, StatusTexts) {
    const struct {
        double seconds;
        const char* text;
    } durations[] = {{0, "00:00:00"},  {59.99, "00:00:59"},
                     {83, "00:01:23"}, {3600 * 27 + 61, "27:01:01"},
                     {-4, "00:00:00"}, {NAN, "00:00:00"}};
    for (const auto& d : durations) EXPECT_EQ(clock_duration_text(d.seconds), d.text) << d.seconds;
    EXPECT_EQ(recording_status_text("registro_2026-12-17_04-35-12.csv", 83.4, 4150),
              "REGISTRANDO · registro_2026-12-17_04-35-12.csv · 00:01:23 · 4150");
    EXPECT_EQ(replay_status_text("pista.msl"), "REPRODUCIENDO · pista.msl");
}

TEST(LogNaming, FilesAreNamedByLocalDateAndTime) {
    const double when = 1765950912.75;
    const std::string name = log_file_name(when);
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(registro_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.csv)")))
        << name;
    std::string clock = text::local_clock_text(when);
    std::replace(clock.begin(), clock.end(), ':', '-');
    // "registro_" is 9 characters and the date with its underscore 11 more, so the clock part
    // starts at 20.
    EXPECT_EQ(name.substr(20, 8), clock);
    EXPECT_EQ(default_log_folder("/home/ana/Documentos"),
              std::filesystem::path("/home/ana/Documentos/QZ Motor Garage/registros"));

    test::TempDir dir;
    EXPECT_EQ(free_log_path(dir.path(), when), dir.path() / name);
    // An empty file is enough to take the name; the next free one gets "_2" before the extension.
    test::write_file_bytes(dir.path() / name, "");
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(free_log_path(dir.path(), when), dir.path() / (stem + "_2.csv"));
}

// A name read back gives the second it was made from; names without a whole date give nothing.
TEST(LogNaming, TheTimeInANameReadsBack) {
    const double when = 1765950912.75;
    // The expected value lacks the .75 because names carry whole seconds.
    for (const std::string& name : {log_file_name(when), "qz_log_" + log_file_name(when).substr(9),
                                    "pista " + log_file_name(when).substr(9, 19) + "_2.msl"})
        EXPECT_EQ(time_in_file_name(name), 1765950912.0) << name;
    for (const char* name :
         {"registro.csv", "registro_2026-12-17.csv", "registro_2026-13-17_04-35-12",
          "registro_2026-12-17_24-00-00", "2026-12-17 04-35-12"})
        EXPECT_FALSE(time_in_file_name(name)) << name;
}

}  // namespace
}  // namespace qz

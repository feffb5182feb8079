#include "text/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace qz::text {
namespace {

// TZ as the C library reads it; "UTC0" is understood by both glibc and the Windows runtime.
void set_zone(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone ? zone : "");
    _tzset();
#else
    if (zone)
        setenv("TZ", zone, 1);
    else
        unsetenv("TZ");
    tzset();
#endif
}

// Runs the check in UTC so the expected clock texts do not depend on the machine's zone.
class InUtc : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        had_tz_ = std::getenv("TZ") != nullptr;
        set_zone("UTC0");
    }
    void TearDown() override { set_zone(had_tz_ ? saved_.c_str() : nullptr); }

private:
    std::string saved_;
    bool had_tz_ = false;
};

TEST_F(InUtc, ClockTextAcrossMidnightDropsTheFraction) {
    const double midnight = 1718064000.0;  // 2024-06-11 00:00:00 UTC
    EXPECT_EQ(local_clock_text(midnight - 0.25), "23:59:59");
    EXPECT_EQ(local_clock_text(midnight), "00:00:00");
    EXPECT_EQ(local_clock_text(midnight + 14 * 3600 + 3 * 60 + 7.999), "14:03:07");
}

TEST_F(InUtc, CalendarPartsOfAStamp) {
    const std::tm parts = local_time_parts(1718064000 + 14 * 3600 + 3 * 60 + 7);
    EXPECT_EQ(parts.tm_year + 1900, 2024);
    EXPECT_EQ(parts.tm_mon + 1, 6);
    EXPECT_EQ(parts.tm_mday, 11);
    EXPECT_EQ(parts.tm_hour, 14);
    EXPECT_EQ(parts.tm_min, 3);
    EXPECT_EQ(parts.tm_sec, 7);
}

TEST(PaddedNumber, ZerosInFrontUpToTheWidthOnly) {
    const struct {
        long long value;
        int width;
        const char* written;
    } cases[] = {
        {7, 2, "07"},      {0, 2, "00"},   {59, 2, "59"}, {123, 2, "123"},
        {2026, 4, "2026"}, {9, 4, "0009"}, {-5, 2, "-5"}, {3, 0, "3"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        append_padded(out, c.value, c.width);
        EXPECT_EQ(out, std::string("x") + c.written) << c.value << " width " << c.width;
    }
}

}  // namespace
}  // namespace qz::text

/*
 * Pins down how doubles become text and how text becomes a double again, comparing exact strings
 * and exact values with no tolerance. Formatting is checked as shortest round-trip text, as a
 * fixed number of decimals with or without a forced plus, and at a source's resolution;
 * round_decimal has to land on the number the fixed text shows. The last test joins both
 * directions by parsing what shortest wrote. The tests share no state and can run in any order.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace qz::text {
namespace {

struct ShortestCase {
    double value;
    const char* text;
};

TEST(NumberFormat, ShortestRoundTripForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Whole numbers keep ".0", and the exponent form takes over between 0.0001 and 1e-5 at the
    // small end and between 1e15 and 1e16 at the large one. Exponents have at least two digits.
    // The 3.4e38f row is a float widened to double, so the digits needed are the double's, not the
    // float's.
    const ShortestCase cases[] = {
        {1000.0, "1000.0"},
        {14.7, "14.7"},
        {35.0, "35.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {3.4e38f, "3.3999999521443642e+38"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::nan(""), "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(shortest(c.value), c.text) << c.text;
}

// Ties are judged on the stored binary value. 0.125 and 0.375 are stored exactly, so at two
// decimals they are true ties and go to the even digit: 0.12 and 0.38. A negative value that
// rounds to zero keeps its sign here, unlike in at_resolution.
TEST(NumberFormat, FixedRoundsExactValueTiesToEven) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } const cases[] = {
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.675, 2, "2.67"},  // 2.675 is stored just below the tie
        {55.48266469282014, 0, "55"},
        {-0.4, 0, "-0"},
        {14.7, 1, "14.7"},
        {1e20, 0, "100000000000000000000"},
        {0.0, 2, "0.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.text) << c.text;
}

// Zero counts as positive and gets a plus, and so does infinity; nan has no sign to show.
TEST(NumberFormat, SignedFixedAlwaysShowsTheSign) {
    EXPECT_EQ(signed_fixed(0.0, 2), "+0.00");
    EXPECT_EQ(signed_fixed(0.02, 2), "+0.02");
    EXPECT_EQ(signed_fixed(-2.5, 2), "-2.50");
    EXPECT_EQ(signed_fixed(std::numeric_limits<double>::infinity(), 2), "+inf");
    EXPECT_EQ(signed_fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
    EXPECT_EQ(signed_fixed(std::nan(""), 2), "nan");
}

// A value rounded to a resolution is the double its fixed text reads back as: what is shown and
// what a file written at that resolution holds are one number.
TEST(NumberFormat, RoundDecimalIsWhatFixedShows) {
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {63.0 * 1.1, 1, 69.3},  // 69.30000000000001
        {40.4 * 1.0000000000000002, 1, 40.4},
        {23.25, 1, 23.2},  // exact tie: to even, as the file's writer does
        {0.9931972789115646, 3, 0.993},
        {62.993700000000004, 2, 62.99},
        {-24.75, 1, -24.8},
        {1234.5, 0, 1234.0},
        {7.0, 3, 7.0},
    };
    for (const auto& c : cases) {
        const double rounded = text::round_decimal(c.value, c.decimals);
        EXPECT_EQ(rounded, c.expected) << c.value;
        EXPECT_EQ(text::shortest(rounded), text::shortest(c.expected)) << c.value;
        // Rounding an already rounded value must change nothing, or a number would drift each time
        // it is shown, written and read again.
        EXPECT_EQ(text::round_decimal(rounded, c.decimals), rounded) << "stable " << c.value;
    }
    // NaN is unequal even to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(text::round_decimal(std::nan(""), 2)));
    EXPECT_EQ(text::round_decimal(-INFINITY, 2), -INFINITY);
}

// Counts the decimals a value needs, capped at the second argument: 0.8027211 needs seven, giving
// 3 under a cap of 3 and 7 under a cap of 9. The ".0" of 35.0 does not count. An exponent adds to
// the count: 1.5e-05 is 0.000015, one decimal plus five places, so 6.
TEST(NumberFormat, DecimalsUsedByTheShortestForm) {
    const struct {
        double value;
        int most;
        int expected;
    } cases[] = {{35.0, 3, 0},  {62.5, 3, 1},    {0.8027211, 3, 3}, {0.8027211, 9, 7},
                 {1e-05, 9, 5}, {1.5e-05, 9, 6}, {1e+16, 3, 0},     {NAN, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(text::decimals_used(c.value, c.most), c.expected) << c.value;
}

// A reading at its source's resolution: a stated one rounds (no "-0"), none keeps the shortest
// form a line gave; what no source delivers as a reading is "—".
TEST(NumberFormat, AtResolutionRoundsToTheSourcesDigits) {
    struct Case {
        double value;
        std::optional<int> decimals;
        const char* text;
    };
    // No resolution and a resolution of 0 differ: 850.0 without one stays "850.0", while 4775.0 at
    // 0 is "4775". Rounding may carry into a new digit, as 0.9999 at one decimal becomes "1.0". A
    // request for 25 decimals is held to fewer.
    const Case cases[] = {
        {25.098039215686274, 1, "25.1"},
        {14.117647058823529, 1, "14.1"},
        {62.9937, 0, "63"},
        {62.9937, 1, "63.0"},
        {0.9999, 1, "1.0"},
        {-0.9999, 0, "-1"},
        {-0.04, 1, "0.0"},
        {-0.0, 0, "0"},
        {4775.0, 0, "4775"},
        {0.99997, 3, "1.000"},
        {850.0, std::nullopt, "850.0"},
        {14.7, std::nullopt, "14.7"},
        {2.5, 0, "2"},
        {1.0, 25, "1.00000000000000000"},
        {std::nan(""), 1, "—"},
        {std::numeric_limits<double>::infinity(), std::nullopt, "—"},
    };
    for (const Case& c : cases) EXPECT_EQ(at_resolution(c.value, c.decimals), c.text) << c.value;
}

TEST(NumberFormat, IntegersAndBooleans) {
    EXPECT_EQ(integer(0), "0");
    EXPECT_EQ(integer(-120), "-120");
    // This is 2^53 + 1, which a double cannot hold; a detour through double would print a last
    // digit of 2.
    EXPECT_EQ(integer(9007199254740993LL), "9007199254740993");
    EXPECT_EQ(boolean(true), "True");
    EXPECT_EQ(boolean(false), "False");
}

// The whole text must be a number: an optional sign, at least one digit with at most one point,
// then an optional exponent that needs digits of its own. Spaces are not trimmed, and a comma is
// no decimal point.
TEST(NumberFormat, ParseDecimalAcceptsOnlyPlainDecimals) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } const cases[] = {
        {"1000", 1000.0},
        {"+5", 5.0},
        {"-5", -5.0},
        {"14.7", 14.7},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"5E+1", 50.0},
        {"2.5e-1", 0.25},
        {"1e-400", 0.0},
        {"0.1", 0.1},
        {"", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"Infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1_000", std::nullopt},
        {"14,7", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"--1", std::nullopt},
        {"1e5.5", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = parse_decimal(c.text);
        // Stops the test on a mismatch, so the dereference of c.value below never meets an empty
        // optional.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.value) << c.text;
        }
    }
}

TEST(NumberFormat, OutOfRangeDecimalsBecomeInfinityOrZero) {
    EXPECT_EQ(*parse_decimal("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse_decimal("-1e999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse_decimal("123456789e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parse_decimal("0.000001e-400"), 0.0);
    EXPECT_EQ(*parse_decimal("1e-400"), 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived the
    // underflow.
    EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
    EXPECT_EQ(*parse_decimal("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(NumberFormat, ShortestReadsBack) {
    // Includes a subnormal (1e-310) and a product carrying rounding error (2.2 * 7), where
    // dropping a digit would read back as a neighbouring double.
    const double values[] = {0.1, 1.0 / 3.0, 2.2 * 7, 1e-310, 6.02214076e23, 59.0, 92.0};
    for (double v : values) EXPECT_EQ(*parse_decimal(shortest(v)), v) << shortest(v);
}

}  // namespace
}  // namespace qz::text

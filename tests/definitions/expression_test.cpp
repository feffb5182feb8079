/*
 * Compiles short formulas against four named slots and checks the number each one gives. resolve
 * turns a name into its index in NAMES and evaluate gets SLOTS, so both vectors must keep the same
 * order and length. run joins the two steps and keeps two outcomes apart: an empty optional means
 * the text was refused at compile time, while NaN means it compiled but has no usable value.
 */
#include "definitions/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qz {
namespace {

// Slots: a = 1000, b = 2, zero = 0, gone = not available.
const std::vector<std::string> NAMES = {"a", "b", "zero", "gone"};
const std::vector<double> SLOTS = {1000.0, 2.0, 0.0, std::nan("")};

// An unlisted name gives nullopt, and compile then has to refuse the whole formula, as the
// "stoich" case below expects.
std::optional<std::uint32_t> resolve(std::string_view name) {
    for (std::size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

// The seconds argument is what timeNow reads, so "timeNow * 2" with 1.25 gives 2.5.
std::optional<double> run(const std::string& text, double seconds = 0.0) {
    const auto e = Expression::compile(text, resolve);
    if (!e) return std::nullopt;
    return e->evaluate(SLOTS, seconds);
}

struct Case {
    const char* text;
    double expected;
};

// Several rows pin precedence and rounding: "1 < 2 == 1" compares first and then tests 1 == 1,
// round(2.5) goes up to 3, floor(-1.5) goes down to -2, and a % 256 is 1000 - 3 * 256 = 232.
TEST(Expression, ComputesWhatDefinitionsWrite) {
    const std::vector<Case> cases = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"12 / 4 / 3", 1},
        {"a % 256", 232},
        {"-b + 5", 3},
        {"2 - -1", 3},
        {"+b", 2},
        {".5 + 1e3", 1000.5},
        {"0x1F + 0XA", 41},
        {"a > 500 && b < 3", 1},
        {"a < 500 || b == 2", 1},
        {"!zero", 1},
        {"!a", 0},
        {"b != 2", 0},
        {"b >= 2 && b <= 2", 1},
        {"5 & 3", 1},
        {"5 | 2", 7},
        {"5 ^ 1", 4},
        {"~0", -1},
        {"1 << 4", 16},
        {"256 >> 4", 16},
        {"b + (1 << 1)", 4},
        {"1 < 2 == 1", 1},
        {"a ? (60000.0 / a) : 0", 60},
        {"zero ? (60000.0 / zero) : 0", 0},
        {"b == 0 ? 10 : b == 2 ? 20 : 30", 20},
        {"b == 1 ? 10 : b == 0 ? 20 : 30", 30},
        {"(b == 2 ? 3 : 4) * 2", 6},
        {"abs(-3) + sqrt(16) + min(a, b) + max(1, 2)", 11},
        {"pow(b, 10) + round(2.5) + floor(-1.5) + ceil(1.2)", 1024 + 3 - 2 + 2},
        {"isNaN(gone) + isNaN(a)", 1},
        {"(a - 40) * 1.8 + 32", 1760},
    };
    for (const Case& c : cases) {
        const auto value = run(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*value, c.expected) << c.text;
    }
    EXPECT_EQ(run("timeNow * 2", 1.25), 2.5);
}

// Plain C++ would make "gone > 1" false and pow(10, 400) infinite; both must come out as NaN here.
TEST(Expression, GivesNotANumberInsteadOfAWrongValue) {
    for (const char* text : {"a / zero", "a % zero", "gone + 1", "gone ? 1 : 2", "gone > 1",
                             "sqrt(-1)", "1 << 80", "gone & 1", "pow(10, 400)", "log(zero)"}) {
        const auto value = run(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_TRUE(std::isnan(*value)) << text << " = " << *value;
    }
    // The branch not taken does not spoil the result.
    EXPECT_EQ(run("zero ? gone : 5"), 5.0);
}

// The last two texts are well formed and are refused for their size alone: 200 nested parentheses,
// and a chain of 1200 additions.
TEST(Expression, RefusesWhatItCannotRead) {
    std::string deep(200, '(');
    deep += "1" + std::string(200, ')');
    std::string long_text = "1";
    for (int i = 0; i < 1200; ++i) long_text += " + 1";
    for (const std::string& text :
         {std::string("stoich"), std::string("bitStringValue(a, b)"),
          std::string("arrayValue(array.boardFuelOutputs, a)"), std::string("outputPin[0]"),
          std::string("1 +"), std::string("(1"), std::string("1 2"), std::string(""),
          std::string("a ? b"), std::string("min(a)"), std::string("abs(a, b)"),
          std::string("\"text\""), std::string("0x"), std::string("1..2"), deep, long_text}) {
        EXPECT_FALSE(Expression::compile(text, resolve).has_value()) << text.substr(0, 60);
    }
}

TEST(Expression, ListsWhatItReads) {
    const auto e = Expression::compile("a + a * b + timeNow", resolve);
    ASSERT_TRUE(e);
    // Slot a is read twice but listed once, and timeNow has no slot, so it is not listed.
    EXPECT_EQ(e->references(), (std::vector<std::uint32_t>{0, 1}));
}

}  // namespace
}  // namespace qz

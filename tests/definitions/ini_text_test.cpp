// The small readings of definition text the preprocessor and the section readers share: which
// blanks a trim takes, where a comment starts, how a "key = value" line splits, and which numbers
// a size may be.
#include "definitions/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace qz {
namespace {

// The last case gives its length explicitly because a view built from the bare literal would end
// at the NUL and be empty. A NUL is not a blank, so both bytes must stay.
TEST(IniText, TrimTakesAsciiWhiteSpaceAtBothEnds) {
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        {"", ""},
        {" \t\v\f\r\n", ""},
        {"  a b  ", "a b"},
        {"\ta\t", "a"},
        {"\r\nkey = value\r\n", "key = value"},
        {"\va\f", "a"},
        {"a \t b", "a \t b"},                        // blanks inside stay
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is no ASCII blank
        {std::string_view("\0a", 2), std::string_view("\0a", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_blanks(c.text), c.trimmed) << c.text;
}

// The cut falls right at the semicolon, so "a = 1 ; note" keeps its trailing blank and trimming is
// left to the caller. A quote that is not closed protects the rest of the line, semicolons
// included.
TEST(IniText, ACommentStartsAtTheFirstSemicolonOutsideQuotes) {
    const struct {
        std::string_view text;
        std::string_view kept;
    } cases[] = {
        {"", ""},
        {"; all comment", ""},
        {"a = 1 ; note", "a = 1 "},
        {"title = \"VE; main\", 1 ; note", "title = \"VE; main\", 1 "},
        {"t = \"a\" ; \"b; c\"", "t = \"a\" "},
        {"t = \"open; never closed", "t = \"open; never closed"},
        {"a = 1", "a = 1"},
        {"a = 1;;", "a = 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(without_comment(c.text), c.kept) << c.text;
}

// Only the first equals sign separates, which lets an expression such as "{ a == b }" pass whole
// as the value. An empty value is accepted, an empty key is not, even when blanks stand before the
// sign.
TEST(IniText, AKeyLineSplitsAtItsFirstEqualsSign) {
    const struct {
        std::string_view line;
        bool split;
        std::string_view key;
        std::string_view value;
    } cases[] = {
        {"key = value", true, "key", "value"},
        {"\tkey\t=\tvalue\t", true, "key", "value"},
        {"key=", true, "key", ""},
        {"key = a = b", true, "key", "a = b"},
        {"key with blanks = 1", true, "key with blanks", "1"},
        {"expr = { a == b }", true, "expr", "{ a == b }"},
        {"= value", false, "", ""},
        {"   = value", false, "", ""},
        {"no equals sign", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string_view key, value;
        EXPECT_EQ(split_key_line(c.line, key, value), c.split) << c.line;
        // After a failed split the contents of key and value are not checked, so callers should
        // not rely on them.
        if (!c.split) continue;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

// The text is judged by its numeric value, not its spelling: "2.0" and "1e3" pass as 2 and 1000,
// while "2.5" fails. The limit of 100000000 is itself allowed, so "100000001" and "1e9" are
// refused. Hexadecimal and quoted numbers give no value.
TEST(IniText, SmallIntegersAreWholeNonNegativeAndBounded) {
    const struct {
        std::string_view text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"128", 128},
        {" 3 ", 3},
        {"\t7\r\n", 7},
        {"2.0", 2},
        {"1e3", 1000},
        {"100000000", 100000000},
        {"100000001", std::nullopt},
        {"1e9", std::nullopt},
        {"-1", std::nullopt},
        {"2.5", std::nullopt},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"12 34", std::nullopt},
        {"0x10", std::nullopt},
        {"\"4\"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(small_integer(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qz

/*
 * Checks the clean-up of byte strings that may not be valid UTF-8, by dropping or replacing the
 * bad bytes, and the trimming of Unicode white space. Expected texts are spelled as bytes.
 */
#include "text/unicode.h"

#include <gtest/gtest.h>

namespace qz::text {
namespace {

TEST(Unicode, DropInvalidKeepsEveryValidSequence) {
    // Only the bad bytes go and their neighbours close up, so a cut sequence must not swallow the
    // "A" after it. Some literals are split because a hex escape takes in every hex digit that
    // follows: "\xFF00" would be a single escape.
    struct Case {
        std::string bytes;
        std::string text;
    } const cases[] = {
        {"10\xFF"
         "00",
         "1000"},
        {"\xC3\xB1", "\xC3\xB1"},  // ñ
        {"a\xC3", "a"},            // cut two-byte sequence
        {"\xE2\x82"
         "A",
         "A"},                                     // cut three-byte sequence
        {"\xC0\xAF", ""},                          // overlong
        {"\xED\xA0\x80", ""},                      // surrogate
        {"\xF4\x90\x80\x80", ""},                  // above U+10FFFF
        {"\xF0\x9F\x9A\x97", "\xF0\x9F\x9A\x97"},  // four-byte emoji
        {"\x80\x80x", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_drop_invalid(c.bytes), c.text);
}

TEST(Unicode, ReplaceInvalidGivesOneReplacementPerBadRun) {
    EXPECT_EQ(utf8_replace_invalid("a\xE2\x82"
                                   "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Neither byte can begin a sequence, so each gets its own U+FFFD, whereas the two bytes of the
    // cut sequence above share one.
    EXPECT_EQ(utf8_replace_invalid("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(utf8_replace_invalid("caf\xE9"), "caf\xEF\xBF\xBD");  // Latin-1 é
    EXPECT_EQ(utf8_replace_invalid("plain"), "plain");
}

TEST(Unicode, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(trim_unicode_space(" \t1000\r\n"), "1000");
    EXPECT_EQ(trim_unicode_space("\xC2\xA0"
                                 "14.7"
                                 "\xE3\x80\x80"),
              "14.7");  // NBSP, ideographic
    // The control characters 0x1C and 0x1F count as white space here; the space between the
    // letters stays.
    EXPECT_EQ(trim_unicode_space("\x1C"
                                 "a b"
                                 "\x1F"),
              "a b");
    EXPECT_EQ(trim_unicode_space("\xC3\xB1"), "\xC3\xB1");
    EXPECT_EQ(trim_unicode_space("   "), "");
}

}  // namespace
}  // namespace qz::text

/*
 * Feeds small definitions, written as string literals, to the preprocessor and checks which lines
 * survive and in which section. The branch and encoding tests flatten the result through dump, so
 * one string comparison covers section names, line order, chosen branches and expanded lists
 * together. Further tests cover key lookup across sections and the exact text of each refusal,
 * which reaches the test as a DataError. The last test calls the field helpers directly, without a
 * definition.
 */
#include "definitions/ini_preprocessor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/errors.h"

namespace qz {
namespace {

// The sections as "[name]line|line", one after another.
std::string dump(const PreprocessedDefinition& definition) {
    // A section without lines leaves just its bracketed name, so an expected "[S]" means that the
    // section exists and is empty.
    std::string out;
    for (const PreprocessedSection& section : definition.sections) {
        out += "[" + section.name + "]";
        for (std::size_t i = 0; i < section.lines.size(); ++i) {
            if (i > 0) out += "|";
            out += section.lines[i].text;
        }
    }
    return out;
}

struct Case {
    const char* what;
    std::string text;
    std::string expected;
};

// CELSIUS starts set and LAMBDA unset, so the cases use them as a known true and a known false
// condition; an undeclared name such as X counts as false. In the #elif case LAMBDA fails and the
// first CELSIUS gives "b"; the second CELSIUS is true as well, but its "c" must not appear.
TEST(IniPreprocessor, WorksOutConditionsWithTheDefaultSettings) {
    const std::vector<Case> cases = {
        {"CELSIUS is set by default", "[S]\n#if CELSIUS\nc = 1\n#else\nf = 1\n#endif\n",
         "[S]c = 1"},
        {"LAMBDA is unset by default", "[S]\n#if LAMBDA\nl = 1\n#else\na = 1\n#endif\n",
         "[S]a = 1"},
        {"#ifdef and blanks around the hash", "[S]\n  #  ifdef CELSIUS\nc = 1\n #endif\n",
         "[S]c = 1"},
        {"#elif takes the first true branch only",
         "[S]\n#if LAMBDA\na\n#elif CELSIUS\nb\n#elif CELSIUS\nc\n#else\nd\n#endif\n", "[S]b"},
        {"an inactive parent hides every branch inside",
         "[S]\n#if LAMBDA\n#if CELSIUS\na\n#else\nb\n#endif\n#else\nc\n#endif\n", "[S]c"},
        {"! && || in conditions",
         "[S]\n#if !LAMBDA && CELSIUS\na\n#endif\n#if LAMBDA || X\nb\n#endif\n", "[S]a"},
        {"the file's own #unset wins", "#unset CELSIUS\n[S]\n#if CELSIUS\nc\n#else\nf\n#endif\n",
         "[S]f"},
        {"the file's own #set wins", "#set MPH\n[S]\n#if MPH\nm\n#endif\n", "[S]m"},
        {"#set inside an inactive branch does nothing",
         "#if LAMBDA\n#set X\n#endif\n[S]\n#if X\nx\n#endif\n", "[S]"},
        {"the program's own flags cannot be unset",
         "#unset INI_VERSION_2\n[S]\n#if INI_VERSION_2\nv2\n#else\n#error old\n#endif\n", "[S]v2"},
        {"settingGroup: DEFAULT leaves the others unset; no DEFAULT sets the first option",
         "[SettingGroups]\nsettingGroup = g, \"G\"\nsettingOption = DEFAULT, \"d\"\n"
         "settingOption = g_two, \"2\"\nsettingGroup = h, \"H\"\nsettingOption = h_one, \"1\"\n"
         "settingOption = h_two, \"2\"\nsettingGroup = flag, \"F\"\n"
         "[S]\n#if g_two\na\n#endif\n#if h_one\nb\n#endif\n#if h_two\nc\n#endif\n#if "
         "flag\nd\n#endif\n",
         "[SettingGroups]settingGroup = g, \"G\"|settingOption = DEFAULT, \"d\"|"
         "settingOption = g_two, \"2\"|settingGroup = h, \"H\"|settingOption = h_one, \"1\"|"
         "settingOption = h_two, \"2\"|settingGroup = flag, \"F\"[S]b"},
        {"#define lists expand, nested, at definition time",
         "[S]\n#define a = \"x\", \"y\"\n#define b = $a, \"z\"\nlist = $b\n",
         "[S]list = \"x\", \"y\", \"z\""},
        {"a command's \\$ and unknown names stay as written",
         "[S]\ncmd = \"r\\$tsCanId\\x30\"\nother = $nothing\n",
         "[S]cmd = \"r\\$tsCanId\\x30\"|other = $nothing"},
        {"comments end at ; outside quotes; lines and # comments skipped",
         "[S]\n; note\na = \"x;y\" ; note\n# plain comment\nb = 1;\n", "[S]a = \"x;y\"|b = 1"},
        {"CR LF line ends and repeated sections merge", "[A]\r\nx = 1\r\n[B]\r\ny\r\n[A]\r\nz\r\n",
         "[A]x = 1|z[B]y"},
        {"lines before any section are dropped; a stray #endif is harmless",
         "a = 1\n#endif\n[S]\nb\n", "[S]b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dump(preprocess_definition(c.text)), c.expected) << c.what;
    }
}

TEST(IniPreprocessor, CallerSettingsChooseTheBranches) {
    DefinitionSettings settings;
    // Assigning replaces the default set instead of adding to it. INI_VERSION_2 is not listed here
    // and its branch is still taken, since the program's own flags do not depend on the caller.
    settings.set = {"LAMBDA"};
    settings.unset = {"CELSIUS"};
    const std::string text =
        "[S]\n#if CELSIUS\nc\n#else\nf\n#endif\n#if LAMBDA\nl\n#endif\n#if "
        "INI_VERSION_2\nv\n#endif\n";
    EXPECT_EQ(dump(preprocess_definition(text, settings)), "[S]f|l|v");
}

TEST(IniPreprocessor, ReadsLatin1AndUtf8Alike) {
    // The literals are split before the C because a hex escape takes every hex digit that follows:
    // "\xB0C" would be read as one oversized character.
    const std::string utf8 =
        "[S]\nunits = \"\xC2\xB0"
        "C\"\n";
    const std::string latin1 =
        "[S]\nunits = \"\xB0"
        "C\"\n";
    EXPECT_EQ(dump(preprocess_definition(utf8)),
              "[S]units = \"\xC2\xB0"
              "C\"");
    // The lone Latin-1 byte B0 must come out as the UTF-8 pair C2 B0, the same result as for the
    // UTF-8 input.
    EXPECT_EQ(dump(preprocess_definition(latin1)),
              "[S]units = \"\xC2\xB0"
              "C\"");
}

TEST(IniPreprocessor, ValueOfTakesTheLastActiveLine) {
    const auto definition =
        preprocess_definition("[A]\nk = 1\nk = 2 ; later\n#if LAMBDA\nk = 3\n#endif\n[B]\nk = b\n");
    // The later "k = 2" replaces "k = 1", its comment is cut off, and "k = 3" does not count
    // because LAMBDA is unset.
    EXPECT_EQ(definition.find_section("A")->value_of("k"), "2");
    // The list is an order of preference: C does not exist and is skipped, then B answers before A
    // is asked.
    EXPECT_EQ(definition.value_of({"C", "B", "A"}, "k"), "b");
    EXPECT_EQ(definition.value_of({"A"}, "missing"), std::nullopt);
}

TEST(IniPreprocessor, RefusesHostileOrStoppedFiles) {
    // Turns the outcome into a string so that refusals and successes compare alike. An exception
    // of another type is not caught and fails the test.
    const auto message_of = [](const std::string& text) -> std::string {
        try {
            preprocess_definition(text);
        } catch (const DataError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message_of("[S]\n#if CELSIUS\n#error Needs a newer program\n#endif\n"),
              "La definición se detiene en la línea 3 con #error: Needs a newer program");

    std::string deep = "[S]\n";
    for (int i = 0; i < 65; ++i) deep += "#if CELSIUS\n";
    EXPECT_EQ(message_of(deep), "La definición anida más de 64 condiciones #if (línea 66)");
    std::string fine = "[S]\n";
    // Exactly 64 levels are still accepted. The conditions are left open here, which shows that a
    // missing #endif does not throw.
    for (int i = 0; i < 64; ++i) fine += "#if CELSIUS\n";
    EXPECT_EQ(message_of(fine + "x\n"), "no error");

    // Each define doubles the one before: 2^40 bytes if it were expanded.
    std::string bomb = "[S]\n#define d0 = \"xxxxxxxxxxxxxxxx\"\n";
    for (int i = 1; i <= 40; ++i) {
        bomb += "#define d" + std::to_string(i) + " = $d" + std::to_string(i - 1) + ", $d" +
                std::to_string(i - 1) + "\n";
    }
    // No line uses $d40, so the refusal has to come while the defines themselves are expanded.
    // With its quotes d0 is 18 bytes, d1 is 18 + 2 + 18 = 38, and the growth goes on from there.
    EXPECT_EQ(message_of(bomb), "La definición crece demasiado al expandir sus listas #define");
}

TEST(IniPreprocessor, SplitsFieldsOutsideQuotesAndBraces) {
    const std::vector<std::string_view> fields =
        split_fields(" scalar, U08 ,\"a, b\", { min(x, y) }, 1 ");
    // Stops the test before the indexing below if the count is wrong. The quoted comma and the one
    // inside min(x, y) must not split, which leaves five fields.
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[2], "\"a, b\"");
    EXPECT_EQ(fields[3], "{ min(x, y) }");
    EXPECT_EQ(fields[4], "1");
    // Blanks outside the quotes go together with the quotes, while the blank inside stays.
    EXPECT_EQ(unquoted(" \"x y\" "), "x y");
    EXPECT_EQ(unquoted("plain"), "plain");
}

}  // namespace
}  // namespace qz

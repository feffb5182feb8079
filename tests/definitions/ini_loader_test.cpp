/*
 * Feeds byte strings and files to the definition loader and compares everything it kept. dump
 * flattens the sections into one string, so a table row can state the full expected result, and a
 * line that should have been dropped shows up as a difference. Later tests cover the values
 * derived from the sections, file system errors, file names outside ASCII and the size limit. The
 * last test checks the character class for words on its own.
 */
#include "definitions/ini_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "definitions/word_characters.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/utf8_path.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// The UTF-8 form of U+FFFD, which takes the place of each undecodable byte in the expected texts.
const std::string REPLACEMENT = "\xEF\xBF\xBD";
// Compared for equality with the whole message, so a change of wording in the loader has to be
// made here too.
const std::string NO_SECTIONS = "No se encontraron secciones de definición ECU";

// The sections in order as "[name]key=value|key=value", one section after another.
std::string dump(const EcuDefinition& definition) {
    std::string out;
    for (const IniSection& section : definition.sections) {
        // The name is written even when the section holds no entries, so a section with a blank
        // name shows as "[]" and differs from having no sections at all.
        out += "[" + section.name() + "]";
        bool first = true;
        for (const IniSection::Entry& entry : section.entries()) {
            if (!first) out += "|";
            first = false;
            out += entry.key + "=" + entry.value;
        }
    }
    return out;
}

struct ReadCase {
    const char* what;
    std::string bytes;
    std::optional<std::string> sections;  // nothing: the "no sections" data error
};

// Keys and sections are compared in order as well as by value. In the merging row, x=9 stays ahead
// of y=2 because a repeated key keeps its first place, and w=4 lands in [A], before [B], although
// it was written after it.
TEST(IniLoader, ReadsEachLineByTheRules) {
    // In the row on line ends the literal is cut after some escapes because a hex escape takes
    // every hex digit that follows: "\x0b" directly before "b=2" would read as one longer escape.
    // The cut is needed before b to f; g is no hex digit and needs none.
    const std::vector<ReadCase> cases = {
        {"empty file", "", std::nullopt},
        {"keys but no section line", "signature = x\r\nMTversion = 2\r\n", std::nullopt},
        {"only comments and blanks", "; [MegaTune]\n# [x]\n \t\n", std::nullopt},
        {"keys before the first section are dropped", "a=1\n[S]\nb=2", "[S]b=2"},
        {"a repeated section merges; a repeated key keeps its place, later value wins",
         "[A]\nx=1\ny=2\n[B]\nz=3\n[A]\nx=9\nw=4\n", "[A]x=9|y=2|w=4[B]z=3"},
        {"the value ends at the first semicolon, even inside quotes",
         "[MegaTune]\nsignature = \"abc;def\"\n", "[MegaTune]signature=\"abc"},
        {"only a leading # is a comment", "[S]\nkey = 5 # note\n#key = 6\n", "[S]key=5 # note"},
        {"the first = splits; an empty value is kept", "[S]\nkey=value=more\nempty =\n",
         "[S]key=value=more|empty="},
        {"blanks before a comment and around = go", "[S]\n  k \t=\t v  w \t; c ; d\nz=   ;x\n",
         "[S]k=v  w|z="},
        {"lines that are no key line", "[S]\n1key = 1\nmy key = 2\nnovalue\n.k = 3\n-k = 4\n= 5\n",
         "[S]"},
        {"key characters: dots, dashes, digits, underscores", "[S]\n_a.b-c_9 = 1\n",
         "[S]_a.b-c_9=1"},
        {"section names are trimmed; text after the first ] is ignored",
         "[  Constants  ] ; note\nk=1\n[a]b]\nk=2\n", "[Constants]k=1[a]k=2"},
        {"an unclosed or empty bracket opens nothing", "[S]\n[Constants\nk=1\n[]\nj=2\n[]x]\n",
         "[S]k=1|j=2"},
        {"a blank name is a section whose keys are dropped", "[S]\na=1\n[ ]\nb=2\n[S]\nc=3\n",
         "[S]a=1|c=3[]"},
        {"a blank name alone still counts as a section", "[ ]\nk=1\n", "[]"},
        {"case counts in names and keys", "[MegaTune]\nSignature=1\n[megatune]\nsignature=2\n",
         "[MegaTune]Signature=1[megatune]signature=2"},
        {"a section line may hold brackets and blanks inside", "[[x y]\n", "[[x y]"},
        {"every line end splits",
         "[S]\ra=1\x0b"
         "b=2\x0c"
         "c=3\x1c"
         "d=4\x1d"
         "e=5\x1e"
         "f=6\xC2\x85g=7\xE2\x80\xA8h=8\xE2\x80\xA9i=9\r\nj=10\n\rk=11",
         "[S]a=1|b=2|c=3|d=4|e=5|f=6|g=7|h=8|i=9|j=10|k=11"},
        {"U+001F and a raw 0x85 byte are not line ends", "[S]\na=1\x1f b=2\nc=x\x85y\n",
         "[S]a=1\x1f b=2|c=x" + REPLACEMENT + "y"},
        {"Unicode blanks are trimmed like ASCII ones",
         "\xC2\xA0[\xE2\x80\x83S\xE3\x80\x80]\xE2\x80\x89\nkey\xE2\x80\x83=\xC2\xA0 v a l "
         "\xE2\x80\x83;c\n",
         "[S]key=v a l"},
        {"letters and digits of any script continue a key",
         "[S]\nk\xC3\xB1o\xD9\xA3\xCE\xA9\xC2\xB2 = 1\n",
         "[S]k\xC3\xB1o\xD9\xA3\xCE\xA9\xC2\xB2=1"},
        {"a key starts with an ASCII letter or _; marks and symbols end it",
         "[S]\n\xC3\xB1o = 1\ne\xCC\x81 = 2\nk\xE2\x82\xAC = 3\n", "[S]"},
        {"a byte-order mark before the first line is skipped",
         "\xEF\xBB\xBF[MegaTune]\r\nsignature=\"s\"\r\n", "[MegaTune]signature=\"s\""},
        {"a byte-order mark alone is an empty file", "\xEF\xBB\xBF", std::nullopt},
        {"only the first mark is skipped: a second one is text",
         "\xEF\xBB\xBF\xEF\xBB\xBF[S]\nk=1\n", std::nullopt},
        {"a mark after the start is text", "[S]\n\xEF\xBB\xBFk=1\nj=2\n", "[S]j=2"},
        {"bytes that are not UTF-8 become U+FFFD",
         "[S\xFF]\nk=\xE9t\xE9\n[T]\nk=\xC3\xA9t\xC3\xA9\n",
         "[S" + REPLACEMENT + "]k=" + REPLACEMENT + "t" + REPLACEMENT + "[T]k=\xC3\xA9t\xC3\xA9"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.sections) {
            // The message is checked as well as the type, which EXPECT_THROW alone would not do.
            try {
                parse_definition(c.bytes);
                // A non-fatal failure, so the remaining rows still run.
                ADD_FAILURE() << "no error";
            } catch (const DataError& e) {
                EXPECT_EQ(e.what(), NO_SECTIONS);
            }
            // Without this the row would reach the comparison below, where its empty optional must
            // not be dereferenced.
            continue;
        }
        EXPECT_EQ(dump(parse_definition(c.bytes)), *c.sections);
    }
}

struct DerivedCase {
    const char* what;
    std::string bytes;
    std::string signature;
    std::string version;
    std::string ini_spec_version;
};

// Double quotes are stripped from both ends however many there are: three before and two after
// a"b'c' all go, while the quote inside stays. MTversion is used only when the versionInfo key is
// absent; a versionInfo that is present but empty still wins and gives an empty version.
TEST(IniLoader, DerivesSignatureAndVersionsWithoutEndQuotes) {
    // A missing section or key gives an empty string, not an error. Versions are compared as text,
    // so no number parsing or rounding is involved.
    const std::vector<DerivedCase> cases = {
        {"all three",
         "[MegaTune]\nsignature=\"QZ 1.0\"\nversionInfo=\"v3\"\n"
         "[TunerStudio]\niniSpecVersion=3.64\n",
         "QZ 1.0", "v3", "3.64"},
        {"every end quote goes, inner and single quotes stay",
         "[MegaTune]\nsignature=\"\"\"a\"b'c'\"\"\n", "a\"b'c'", "", ""},
        {"MTversion when versionInfo is missing", "[MegaTune]\nMTversion=\"2.25\"\n", "", "2.25",
         ""},
        {"an empty versionInfo wins over MTversion",
         "[MegaTune]\nMTversion=2.25\nversionInfo=\"\"\n", "", "", ""},
        {"a quote-only signature is empty", "[MegaTune]\nsignature=\"\"\"\n", "", "", ""},
        {"no MegaTune section", "[Constants]\nsignature=x\nMTversion=1\n", "", "", ""},
        {"other case supplies nothing",
         "[megatune]\nsignature=x\n[MegaTune]\nSignature=y\n[tunerstudio]\niniSpecVersion=3\n", "",
         "", ""},
        {"the INI format version is read from its own section only",
         "[MegaTune]\niniSpecVersion=3\n", "", "", ""},
        {"a file that starts with a byte-order mark keeps its signature",
         "\xEF\xBB\xBF[MegaTune]\nsignature=\"QZ 1.0\"\nversionInfo=\"v3\"\n", "QZ 1.0", "v3", ""},
    };
    for (const DerivedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EcuDefinition definition = parse_definition(c.bytes);
        EXPECT_EQ(definition.signature(), c.signature);
        EXPECT_EQ(definition.version(), c.version);
        EXPECT_EQ(definition.ini_spec_version(), c.ini_spec_version);
    }
}

// The sample is Latin-1, so its accented letters are not valid UTF-8 and arrive as U+FFFD; the
// rest of each value must survive around them.
TEST(IniLoader, ReadsARealisticLatin1DefinitionWithCrLf) {
    const fs::path path = fs::path(QZ_TEST_DATA_DIR) / "definitions" / "qz_bench_firmware.ini";
    const EcuDefinition definition = load_definition(path);

    EXPECT_EQ(definition.path, path.string());
    EXPECT_EQ(definition.signature(), "QZBench 2024.06-r3");
    // The file also has MTversion=2.25, listed before versionInfo, so this shows that the choice
    // does not depend on their order.
    EXPECT_EQ(definition.version(), "QZBench v3 " + REPLACEMENT + " banco");
    EXPECT_EQ(definition.ini_spec_version(), "3.64");
    EXPECT_TRUE(definition.has_section("OutputChannels"));
    EXPECT_FALSE(definition.has_section("outputchannels"));
    // Conditions are not evaluated: the #else line comes later and so wins. The lower-case
    // [constants] is a section of its own; the second [Constants] merges into the first.
    EXPECT_EQ(dump(definition),
              "[MegaTune]MTversion=2.25|queryCommand=\"Q\"|signature=\"QZBench 2024.06-r3\"|"
              "versionInfo=\"QZBench v3 " +
                  REPLACEMENT +
                  " banco\""
                  "[TunerStudio]iniSpecVersion=3.64"
                  "[Constants]endianness=little|nPages=3|pageSize=128,   288|"
                  "messageEnvelopeFormat=msEnvelope_1.0|"
                  "afrTarget=scalar, U08, 0, \"AFR\", 0.1, 0.0|"
                  "reqFuel=scalar, U16, 2, \"ms\", 0.1, 0.0, 0.0, 25.5, 1|"
                  "injOpen=scalar, U08, 4, \"" +
                  REPLACEMENT +
                  "s\", 10, 0|"
                  "tpsMin=scalar, U08, 10, \"%\", 1, 0"
                  "[Menu]menu=\"A&juste\"|subMenu=injChars, \"Inyecci" +
                  REPLACEMENT +
                  "n\""
                  "[OutputChannels]ochBlockSize=85|rpm=scalar, U16, 14, \"RPM\", 1.000, 0.0|"
                  "coolant={ coolantRaw - 40 }|batteryText=\"12 V # nominal\""
                  "[constants]nPages=99");
}

// Errno 2 is the POSIX code for a file that does not exist.
TEST(IniLoader, FileSystemFailuresCarryTheSystemMessage) {
    test::TempDir dir;
    const fs::path missing = dir.file("missing.ini");
    try {
        load_definition(missing);
        FAIL() << "no error";
    } catch (const FileError& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the error number.
        EXPECT_EQ(message.rfind("[Errno 2] ", 0), 0u) << message;
        EXPECT_NE(message.find("missing.ini'"), std::string::npos) << message;
    }
    // A folder does exist, so a check for existence alone would let it through.
    EXPECT_THROW(load_definition(dir.path()), FileError);  // a folder
}

// The definition's path and the messages naming it are UTF-8 text for any file name.
TEST(IniLoader, AnyFileNameIsKeptAsUtf8Text) {
    test::TempDir dir;
    // The name mixes characters of two, three and four UTF-8 bytes, so a conversion that handles
    // only short sequences would fail here.
    const std::string name = "Año ñ á € \xF0\x9F\x9A\x97.ini";
    const fs::path path = dir.file(name);
    test::write_file_bytes(path, "[MegaTune]\nsignature = \"x\"\n");
    const EcuDefinition definition = load_definition(path);
    EXPECT_EQ(definition.signature(), "x");
    // path_from_utf8 builds the expected path from UTF-8 explicitly, because a path made from a
    // plain string is read in the platform's own narrow encoding, which need not be UTF-8.
    EXPECT_EQ(definition.path, text::path_to_utf8(dir.path() / text::path_from_utf8(name)));
    EXPECT_TRUE(definition.path.ends_with(name)) << definition.path;

    try {
        // This file is never created; the error is wanted for the name it carries.
        load_definition(dir.file("otra " + name));
        FAIL() << "no error";
    } catch (const FileError& e) {
        // The closing quote is part of the match, so the name must end the message complete and
        // unescaped.
        EXPECT_TRUE(std::string(e.what()).ends_with("otra " + name + "'")) << e.what();
    }
}

// Loading from disk must give the same text as parsing the bytes directly, with no path or prefix
// added.
TEST(IniLoader, AFileWithoutSectionsIsADataError) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("keys.ini"), "signature = \"x\"\r\n");
    try {
        load_definition(dir.file("keys.ini"));
        FAIL() << "no error";
    } catch (const DataError& e) {
        EXPECT_EQ(e.what(), NO_SECTIONS);
    }
}

// The first bytes are a valid section line, so the refusal cannot come from a lack of sections.
TEST(IniLoader, AHugeFileOrAnEndlessDeviceIsRefusedNotReadIntoMemory) {
    test::TempDir dir;
    const fs::path huge = dir.file("huge.ini");
    test::write_file_bytes(huge, "[MegaTune]\n");
    // One byte over the limit is enough to be refused, so the test follows MAX_DEFINITION_BYTES if
    // that constant changes.
    fs::resize_file(huge, MAX_DEFINITION_BYTES + 1);  // sparse: costs no disk
    EXPECT_THROW(load_definition(huge), DataError);

    // The device exists only on Unix-like systems; elsewhere this part is skipped.
    if (fs::exists("/dev/zero")) {
        // The device never reaches an end and has no file size to check beforehand, so the limit
        // has to hold while reading. Otherwise this call would not return until memory ran out.
        EXPECT_THROW(load_definition("/dev/zero"), DataError);
    }
}

// Membership goes beyond ASCII letters and decimal digits: the superscript two and the Roman
// numeral twelve count as numbers, and the last accepted character lies above U+FFFF, so code
// points must not be cut to 16 bits.
TEST(WordCharacters, LettersAndNumbersOfAnyScript) {
    for (char32_t yes : {U'a', U'Z', U'0', U'_', U'ñ', U'É', U'Ω', U'ж', U'ع', U'中', U'٣', U'²',
                         U'Ⅻ', U'ª', U'𝐀'})
        EXPECT_TRUE(is_word_character(yes)) << static_cast<unsigned>(yes);
    // U+0301 is a combining accent, not a letter, which matches the loader row where e followed by
    // that mark forms no key. U+203F is connecting punctuation like the underscore, yet only the
    // underscore is accepted.
    for (char32_t no : {U'-', U'.', U' ', U'=', U'\u00A0', U'\u0301', U'€', U'·', U'\u203F',
                        U'\uFFFD', U'\U0010FFFF'})
        EXPECT_FALSE(is_word_character(no)) << static_cast<unsigned>(no);
}

}  // namespace
}  // namespace qz

#include "text/utf8_path.h"

#include <gtest/gtest.h>

#include <string>

namespace qz::text {
namespace {

namespace fs = std::filesystem;

// Names outside ASCII and outside the Basic Multilingual Plane come back as the same text, and
// the path's parts (name, stem, extension) split on the same characters.
TEST(Utf8Path, AnyNameRoundTripsAndSplitsIntoItsParts) {
    const struct {
        const char* text;
        const char* file_name;
        const char* stem;
    } cases[] = {
        {"mapa.bin", "mapa.bin", "mapa"},
        {"carpeta/Año ñ.bin", "Año ñ.bin", "Año ñ"},
        {"á/€ 2.msq", "€ 2.msq", "€ 2"},
        {"dir \xF0\x9F\x9A\x97/\xF0\x9F\x9A\x97 coche.ini", "\xF0\x9F\x9A\x97 coche.ini",
         "\xF0\x9F\x9A\x97 coche"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const fs::path path = path_from_utf8(c.text);
        EXPECT_EQ(path_to_utf8(path), c.text);
        EXPECT_EQ(path_to_utf8(path.filename()), c.file_name) << c.text;
        EXPECT_EQ(path_to_utf8(path.stem()), c.stem) << c.text;
    }
}

#ifdef _WIN32
TEST(Utf8Path, WindowsNamesAreUtf16OfTheText) {
    EXPECT_EQ(path_from_utf8("Año ñ €").native(), L"A\u00F1o \u00F1 \u20AC");
    EXPECT_EQ(path_from_utf8("\xF0\x9F\x9A\x97").native(), std::wstring(L"\xD83D\xDE97"));
    // Text that is not UTF-8 and names that are not UTF-16 give U+FFFD, never an exception.
    EXPECT_EQ(path_from_utf8("a\xFF"
                             "b\xE2\x82")
                  .native(),
              L"a\uFFFDb\uFFFD");
    EXPECT_EQ(path_to_utf8(fs::path(std::wstring(L"x\xD800y\xDC00"))),
              "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}
#else
TEST(Utf8Path, PosixNamesAreTheBytesUnchanged) {
    // A name that is not UTF-8 still finds the same file again.
    const std::string raw =
        "a\xFF"
        "b\xE2\x82";
    EXPECT_EQ(path_from_utf8(raw).native(), raw);
    EXPECT_EQ(path_to_utf8(fs::path(raw)), raw);
}
#endif

}  // namespace
}  // namespace qz::text

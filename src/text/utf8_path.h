#pragma once
// The one way the core turns file names into text and back. Texts are UTF-8 on every system. On
// Windows a path made from a plain std::string does not read it as UTF-8 (MSVC's library takes
// the ANSI code page, MinGW's widens each byte) and garbles "Año ñ €.bin"; and a name that is not
// valid UTF-16 makes .string() or .u8string() throw.

#include <filesystem>
#include <string>
#include <string_view>

namespace qz::text {

// The path named by UTF-8 `text`. On Windows an invalid UTF-8 run becomes U+FFFD; elsewhere the
// bytes are the name, unchanged.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as UTF-8 text. On Windows an unpaired surrogate in the name becomes U+FFFD; elsewhere
// the name's bytes come back unchanged, so that path_from_utf8 finds the same file again.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace qz::text

/*
 * Turns UTF-8 text into file system paths and back. On Windows both directions go through UTF-16
 * one code point at a time, with U+FFFD standing in for what cannot be converted; elsewhere the
 * bytes pass straight through.
 */
#include "text/utf8_path.h"

#include "text/unicode.h"

namespace qz::text {

#ifdef _WIN32

// Converted by hand rather than through the library's code conversion, which throws on a name
// that is not valid UTF-16 or not valid UTF-8.
std::filesystem::path path_from_utf8(std::string_view text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        pos += step.length;
        const char32_t cp = step.valid ? step.code_point : U'\uFFFD';
        if (cp >= 0x10000) {
            // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
            // and lower ten bits give D83D and DE00.
            wide.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(cp));
        }
    }
    return std::filesystem::path(std::move(wide));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t cp = static_cast<char16_t>(wide[i]);
        // The bound on i + 1 lets a high surrogate at the very end fall to the next branch as
        // unpaired; for a real pair, ++i below uses up the second half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = U'\uFFFD';
        }
        append_utf8(out, cp);
    }
    return out;
}

#else

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.native();
}

#endif

}  // namespace qz::text

#pragma once
// A one-page PDF 1.4 of left-aligned text lines in Helvetica 16 (WinAnsiEncoding), written without
// any PDF library: five objects, one uncompressed content stream, a classic cross-reference table.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qz {

// `utf8` in WinAnsiEncoding, the encoding the font declares: ASCII and U+00A0 to U+00FF become
// their own byte, the typographic characters of 0x80 to 0x9F ("€", "…", "—", "“", "•", "™" …)
// theirs; every other character (the C1 controls among them), and every byte run that is not
// valid UTF-8, becomes one "?".
std::string win_ansi_or_question(std::string_view utf8);

// The PDF literal-string form of a line: "\" doubled first, then "(" and ")" preceded by "\".
std::string pdf_escape(std::string_view line);

// The content stream for `lines` (UTF-8), already in WinAnsiEncoding: "BT", the font, the start at
// 50 760, each line 22 points below the one before, "ET", joined by LF.
std::string pdf_content_stream(std::span<const std::string> lines);

// The whole file for `lines`. Objects 1 to 5 always start at 11, 61, 119, 246 and 344; the file
// ends in "%%EOF" with no line end.
std::string simple_pdf_bytes(std::span<const std::string> lines);

// Writes simple_pdf_bytes(lines) to `path`, creating or replacing it whole. A failure leaves an
// existing file as it was and throws FileError with the system's message.
void write_simple_pdf(const std::filesystem::path& path, std::span<const std::string> lines);

}  // namespace qz

#include "reports/simple_pdf.h"

#include <array>
#include <cstddef>

#include "platform/atomic_file.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

constexpr std::string_view HEADER = "%PDF-1.4\n%";
constexpr std::array<std::string_view, 4> FIXED_OBJECTS = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
    "/Contents 5 0 R >>",
    // Without a declared encoding viewers read the bytes in the font's own standard encoding,
    // where the accented letters and "·" are other glyphs or none.
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
};

// The characters WinAnsiEncoding puts at 0x80 to 0x9F, where Latin-1 has control codes; zero
// marks the five codes it leaves unused.
constexpr std::array<char32_t, 32> WIN_ANSI_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // € ‚ ƒ „ … † ‡
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // ˆ ‰ Š ‹ Œ Ž
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // ‘ ’ “ ” • – —
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // ˜ ™ š › œ ž Ÿ
};

// The WinAnsiEncoding byte of a character beyond ASCII, or '?' when it has none.
char win_ansi_byte(char32_t code_point) {
    if (code_point >= 0xA0 && code_point <= 0xFF) return static_cast<char>(code_point);
    for (std::size_t k = 0; k < WIN_ANSI_HIGH.size(); ++k)
        if (WIN_ANSI_HIGH[k] != 0 && WIN_ANSI_HIGH[k] == code_point)
            return static_cast<char>(0x80 + k);
    return '?';
}

// `value` as exactly ten digits, as the cross-reference table wants.
void append_ten_digits(std::string& out, std::size_t value) {
    char digits[10];
    for (int k = 9; k >= 0; --k) {
        digits[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, 10);
}

}  // namespace

std::string win_ansi_or_question(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_at(utf8, pos);
        out += step.valid ? win_ansi_byte(step.code_point) : '?';
        pos += step.length;
    }
    return out;
}

std::string pdf_escape(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 8);
    for (char c : line) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

std::string pdf_content_stream(std::span<const std::string> lines) {
    std::string utf8 = "BT\n/F1 16 Tf\n50 760 Td";
    bool first = true;
    for (const std::string& line : lines) {
        if (!first) utf8 += "\n0 -22 Td";
        first = false;
        utf8 += "\n(";
        utf8 += pdf_escape(line);
        utf8 += ") Tj";
    }
    utf8 += "\nET";
    // Escaping only touches ASCII, so encoding afterwards gives the same bytes as before.
    return win_ansi_or_question(utf8);
}

std::string simple_pdf_bytes(std::span<const std::string> lines) {
    const std::string stream = pdf_content_stream(lines);

    std::string out;
    out.reserve(stream.size() + 700);
    out += HEADER;

    std::array<std::size_t, 5> positions{};
    const auto append_object = [&](std::size_t number, auto&& append_body) {
        positions[number - 1] = out.size() + 1;  // after the LF that opens the frame
        out += '\n';
        out += text::integer(static_cast<std::int64_t>(number));
        out += " 0 obj\n";
        append_body();
        out += "\nendobj\n";
    };
    for (std::size_t k = 0; k < FIXED_OBJECTS.size(); ++k)
        append_object(k + 1, [&] { out += FIXED_OBJECTS[k]; });
    append_object(5, [&] {
        out += "<< /Length ";
        out += text::integer(static_cast<std::int64_t>(stream.size()));
        out += " >>\nstream\n";
        out += stream;
        out += "\nendstream";
    });

    const std::size_t xref = out.size();
    out += "xref\n0 6\n0000000000 65535 f \n";
    for (std::size_t position : positions) {
        append_ten_digits(out, position);
        out += " 00000 n \n";
    }
    out += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n";
    out += text::integer(static_cast<std::int64_t>(xref));
    out += "\n%%EOF";
    return out;
}

void write_simple_pdf(const std::filesystem::path& path, std::span<const std::string> lines) {
    write_file_atomically(path, simple_pdf_bytes(lines));
}

}  // namespace qz

/*
 * Pins the small PDF writer byte for byte and the summary text that is fed to it. Lines pass
 * through pdf_content_stream, which escapes and encodes them, and simple_pdf_bytes wraps that
 * stream in five objects, a cross-reference table and a trailer. The tests compare whole files,
 * single streams and computed offsets, because a reader finds the objects by byte position. The
 * summary tests check the wording, the number forms and the local date, then the encoded result.
 */
#include "reports/pdf_summary.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "reports/simple_pdf.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// Kept apart because its line is long; its length counts in the offsets of objects 4 and 5.
const std::string OBJECT_3 =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
    "/Contents 5 0 R >>";

// Puts LF between the lines and none after the last, so the expected file ends right at %%EOF.
std::string join_lf(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t k = 0; k < lines.size(); ++k) out += (k ? "\n" : "") + lines[k];
    return out;
}

// The offsets follow from the text. The first two lines take 9 and 2 bytes, so object 1 starts at
// 11; it takes 50 bytes with its blank line, which puts object 2 at 61. Length 46 counts the
// stream from BT to ET without the LF before endstream. The table's entries end in a blank and LF,
// which makes the fixed 20 bytes that the format asks for.
TEST(SimplePdf, OneLineGivesTheKnown622ByteFile) {
    const std::vector<std::string> file_lines = {
        "%PDF-1.4",
        "%",
        "1 0 obj",
        "<< /Type /Catalog /Pages 2 0 R >>",
        "endobj",
        "",
        "2 0 obj",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "endobj",
        "",
        "3 0 obj",
        OBJECT_3,
        "endobj",
        "",
        "4 0 obj",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "endobj",
        "",
        "5 0 obj",
        "<< /Length 46 >>",
        "stream",
        "BT",
        "/F1 16 Tf",
        "50 760 Td",
        "(QZ MOTOR GARAGE) Tj",
        "ET",
        "endstream",
        "endobj",
        "xref",
        "0 6",
        "0000000000 65535 f ",
        "0000000011 00000 n ",
        "0000000061 00000 n ",
        "0000000119 00000 n ",
        "0000000246 00000 n ",
        "0000000344 00000 n ",
        "trailer",
        "<< /Size 6 /Root 1 0 R >>",
        "startxref",
        "440",
        "%%EOF",
    };
    const std::string expected = join_lf(file_lines);
    ASSERT_EQ(expected.size(), 622u);
    const std::vector<std::string> lines = {"QZ MOTOR GARAGE"};
    EXPECT_EQ(simple_pdf_bytes(lines), expected);
}

TEST(SimplePdf, NoLinesGiveAPageWithoutText) {
    // The font and the start position are written even without text, which gives 25 bytes and
    // still a valid stream.
    EXPECT_EQ(pdf_content_stream({}), "BT\n/F1 16 Tf\n50 760 Td\nET");
    const std::string pdf = simple_pdf_bytes({});
    EXPECT_NE(pdf.find("<< /Length 25 >>\nstream\nBT\n/F1 16 Tf\n50 760 Td\nET\nendstream"),
              std::string::npos);
}

TEST(SimplePdf, EscapesAndEncodesEachLine) {
    const struct {
        const char* what;
        std::string line;
        std::string stream_line;
    } cases[] = {
        {"backslash first, then parentheses", "a\\b(c)", "(a\\\\b\\(c\\)) Tj"},
        {"an escaped-looking input is escaped again", "\\(", "(\\\\\\() Tj"},
        {"an empty line", "", "() Tj"},
        {"Latin-1 letters become single bytes", "í·Úó ñ°", "(\xED\xB7\xDA\xF3 \xF1\xB0) Tj"},
        {"WinAnsi's own characters at 0x80 to 0x9F", "—…€“x”•–™Ÿ",
         "(\x97\x85\x80\x93x\x94\x95\x96\x99\x9F) Tj"},
        {"one ? per character outside WinAnsi", "a→b𝐀cĀ", "(a?b?c?) Tj"},
        {"C1 controls are not WinAnsi's glyphs", "\xC2\x80\xC2\x97\xC2\x9F", "(\?\?\?) Tj"},
        {"one ? per broken UTF-8 run", "x\xFF\xE2\x82y", "(x??y) Tj"},
        {"nothing else is escaped", "<</%>> [x] \t", "(<</%>> [x] \t) Tj"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = {c.line};
        const std::string stream = pdf_content_stream(lines);
        EXPECT_EQ(stream, "BT\n/F1 16 Tf\n50 760 Td\n" + c.stream_line + "\nET");
        // The declared length counts bytes after encoding.
        EXPECT_NE(simple_pdf_bytes(lines).find("<< /Length " + std::to_string(stream.size()) +
                                               " >>\nstream\n" + stream + "\nendstream"),
                  std::string::npos);
    }
}

TEST(SimplePdf, CrossReferencesPointAtTheirObjectsWhateverTheLines) {
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {"QZ MOTOR GARAGE"},
        {"a", "", "(b)", std::string(5000, 'x'), "Informe de telemetría · —"},
    };
    for (const auto& lines : inputs) {
        const std::string pdf = simple_pdf_bytes(lines);
        // The same for every input, because the text lives in object 5, the last one, and nothing
        // before it changes in length.
        const std::size_t starts[] = {11, 61, 119, 246, 344};
        // The LF in front keeps startxref from matching; adding 1 steps over it to the x of xref.
        const std::size_t xref = pdf.rfind("\nxref\n") + 1;
        for (std::size_t k = 0; k < 5; ++k) {
            const std::string number = std::to_string(k + 1);
            EXPECT_EQ(pdf.compare(starts[k], number.size() + 6, number + " 0 obj"), 0) << k;
            std::string entry = std::to_string(starts[k]);
            entry = std::string(10 - entry.size(), '0') + entry + " 00000 n \n";
            // The first used entry lies 29 bytes in: 5 for "xref", 4 for "0 6", both with their
            // LF, and 20 for the free entry of object 0.
            EXPECT_EQ(pdf.substr(xref + 29 + 20 * k, 20), entry) << k;
        }
        const std::string tail = "startxref\n" + std::to_string(xref) + "\n%%EOF";
        EXPECT_EQ(pdf.substr(pdf.size() - tail.size()), tail);
        // Lines go down 22 points each from 760: one move per line after the first.
        std::size_t moves = 0;
        for (std::size_t at = pdf.find("0 -22 Td"); at != std::string::npos;
             at = pdf.find("0 -22 Td", at + 1))
            ++moves;
        EXPECT_EQ(moves, lines.empty() ? 0 : lines.size() - 1);
    }
}

TEST(SimplePdf, WriteReplacesAnExistingFileWhole) {
    test::TempDir dir;
    const auto path = dir.file("resumen.pdf");
    test::write_file_bytes(path, std::string(4000, 'x'));
    const std::vector<std::string> lines = {"QZ MOTOR GARAGE", "Muestras: 3"};
    write_simple_pdf(path, lines);
    EXPECT_EQ(test::read_file_bytes(path), simple_pdf_bytes(lines));
}

// Turns a wall-clock time into a time_t in the machine's own zone, so the expected dates hold in
// whichever zone the tests run. An isdst of -1 lets mktime decide about summer time. The 30
// seconds show that the minute text cuts them off: 14:03:30 must read 14:03.
std::time_t local(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = 30;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

TEST(PdfSummary, DateIsLocalTimeToTheMinute) {
    EXPECT_EQ(local_minute_text(local(2024, 6, 10, 14, 3)), "2024-06-10 14:03");
    EXPECT_EQ(local_minute_text(local(2031, 12, 31, 0, 0)), "2031-12-31 00:00");
    EXPECT_EQ(local_minute_text(local(1999, 1, 2, 23, 59)), "1999-01-02 23:59");
}

TEST(PdfSummary, NineteenLinesForTheNewestSample) {
    // A channel that was not delivered keeps its label with nothing after the colon, so the count
    // stays at nineteen lines and each value has a fixed index. The date in the second line comes
    // from the time passed to summary_lines, not from the sample's timestamp.
    Sample s;
    s.rpm = 3250;
    s.map = 87.5;
    s.tps = 0.1 + 0.2;
    s.clt = 1e-05;
    s.afr = 14.7;
    s.battery = 13.9;
    s.valid = true;
    s.timestamp = 1718028180.5;
    s.delivered = LINE_PROFILE_CHANNELS;
    s.speed = 7;  // not delivered by a line profile: must not show
    const std::vector<std::string> expected = {
        "QZ MOTOR GARAGE",
        "Informe de telemetría · 2024-06-10 14:03",
        "",
        "Muestras: 2000",
        "",
        "Última lectura:",
        "  RPM: 3250.0",
        "  MAP: 87.5",
        "  TPS: 0.30000000000000004",
        "  SPEED:",
        "  CLT: 1e-05",
        "  IAT:",
        "  AFR: 14.7",
        "  ADVANCE:",
        "  PULSE:",
        "  BATTERY: 13.9",
        "  VALID: True",
        "",
        "Exportación generada offline por QZ Motor Garage.",
    };
    const auto lines = summary_lines(s, 2000, local(2024, 6, 10, 14, 3));
    EXPECT_EQ(lines, expected);

    s.valid = false;
    // Index 16 is the VALID line, counted from 0 in the list above.
    EXPECT_EQ(summary_lines(s, 1, 0)[16], "  VALID: False");

    // A definition link that delivers every channel shows every value.
    s.delivered.add(Channel::speed);
    s.delivered.add(Channel::advance);
    s.advance = 12.5;
    const auto full = summary_lines(s, 1, 0);
    // The 7 set at the start was hidden until its channel was added to the delivered set.
    EXPECT_EQ(full[9], "  SPEED: 7.0");
    EXPECT_EQ(full[13], "  ADVANCE: 12.5");
}

TEST(PdfSummary, SummaryAccentsAreSingleWinAnsiBytes) {
    const std::string pdf = simple_pdf_bytes(summary_lines(Sample{}, 1, local(2024, 6, 10, 14, 3)));
    // The a after 0xED is written as \x61 because a hex escape takes in the hex digits that
    // follow, and \xEDa would be read as one number.
    EXPECT_NE(pdf.find("(Informe de telemetr\xED\x61 \xB7 2024-06-10 14:03) Tj"),
              std::string::npos);
    EXPECT_NE(pdf.find("(\xDAltima lectura:) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(Exportaci\xF3n generada offline por QZ Motor Garage.) Tj"),
              std::string::npos);
    // Byte 0xC3 leads the UTF-8 forms of í, Ú and ó, the accented letters checked above.
    EXPECT_EQ(pdf.find("\xC3"), std::string::npos);  // no UTF-8 left
}

}  // namespace
}  // namespace qz

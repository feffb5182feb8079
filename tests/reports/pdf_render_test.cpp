// The summary read back by another program: what a PDF viewer shows must be the text written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/pdf_summary.h"
#include "reports/simple_pdf.h"
#include "support/temp_dir.h"

// The viewer is run as a child process the POSIX way; the Windows build checks the bytes only.
#ifndef _WIN32
#include "support/external_tool.h"

namespace qz {
namespace {

// pdftotext's reading of a page: one text line per line of output, blank lines and the lines'
// leading blanks left out (it does not keep them), the closing form feed dropped.
std::vector<std::string> extracted_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (!line.empty() && line != "\f") lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> shown_lines(const std::vector<std::string>& written) {
    std::vector<std::string> shown;
    for (const std::string& line : written) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) shown.push_back(line.substr(first));
    }
    return shown;
}

TEST(SimplePdfRendered, AViewerReadsBackEveryLineAsWritten) {
    const auto pdftotext = test::find_tool("pdftotext");
    if (!pdftotext) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed: scripts/setup.sh";

    Sample s;
    s.rpm = 3250;
    s.afr = 14.7;
    s.valid = true;
    s.delivered = LINE_PROFILE_CHANNELS;
    std::vector<std::string> lines = summary_lines(s, 2000, 1718028180);
    // Beyond the summary's own texts: the characters WinAnsi adds over Latin-1, escapes, and
    // letters of every accent a Spanish text uses.
    lines.push_back("Señal — fin… 12 € “ok” • ‘a’ – ™");
    lines.push_back("a\\b(c) ÁÉÍÓÚÜÑ áéíóúüñ ¿¡ 90 °C · ½");

    test::TempDir dir;
    const auto path = dir.file("resumen.pdf");
    write_simple_pdf(path, lines);

    const std::vector<std::string> locales[] = {{}, {"LC_ALL=es_ES.UTF-8"}};
    for (const auto& env : locales) {
        SCOPED_TRACE(env.empty() ? "default locale" : env.front());
        const test::ToolRun run = test::run_tool({pdftotext->string(), path.string(), "-"}, env);
        ASSERT_EQ(run.exit_code, 0);
        EXPECT_EQ(extracted_lines(run.out), shown_lines(lines));
    }
}

}  // namespace
}  // namespace qz

#endif  // _WIN32

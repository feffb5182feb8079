/*
 * Lays styled lines of text on pages from the top down and turns the result into a PDF file.
 * diagnosis_report_pages() makes the scenes, diagnosis_report_pdf() paints them through
 * pdf_of_pages(), and write_diagnosis_report() stores the bytes. A single y, the top of the next
 * line, carries the layout from one line to the next.
 */
#include "reports/qt/diagnosis_report.h"

#include <tuple>

#include "platform/atomic_file.h"
#include "reports/qt/pdf_pages.h"
#include "reports/qt/session_report.h"
#include "text/errors.h"

namespace qz {
namespace {

constexpr double MARGIN = 48.0;
constexpr double LINE = 15.0;

}  // namespace

std::vector<Scene> diagnosis_report_pages(const obd::Diagnosis& d,
                                          const DiagnosisReportHeader& header) {
    std::vector<Scene> pages(1);
    double y = MARGIN;
    const Color ink{0x11, 0x16, 0x1A};
    const Color soft{0x4A, 0x55, 0x5C};
    for (const ReportLine& line : diagnosis_report_lines(d, header)) {
        // A style decides the point size, the weight, the color and the height the line takes up.
        // The body case breaks out to the final return, which also serves a value outside the
        // enum.
        const auto [points, bold, color, space] = [&]() -> std::tuple<double, bool, Color, double> {
            switch (line.style) {
                case ReportLineStyle::workshop:
                    return {16.0, true, ink, 20.0};
                case ReportLineStyle::address:
                    return {10.0, false, soft, 14.0};
                case ReportLineStyle::title:
                    return {13.0, true, ink, 24.0};
                case ReportLineStyle::heading:
                    return {12.0, true, ink, LINE + 3.0};
                case ReportLineStyle::note:
                    return {9.0, false, soft, LINE};
                case ReportLineStyle::body:
                    break;
            }
            return {10.0, false, ink, LINE};
        }();
        // The title stands apart from the workshop's lines above it, under a rule.
        if (line.style == ReportLineStyle::title && y > MARGIN) {
            y += 6.0;
            pages.back().add(LineItem{{{MARGIN, y}, {REPORT_PAGE_WIDTH - MARGIN, y}}, soft, 0.8});
            y += 12.0;
        }
        // The room is checked before drawing: a body line needs 15 points above the bottom margin,
        // or it opens a new page at y = 48.
        if (y + space > REPORT_PAGE_HEIGHT - MARGIN) {
            pages.emplace_back();
            y = MARGIN;
        }
        pages.back().add(TextItem{
            {MARGIN, y}, line.text, color, Anchor::north_west, Font{"Arial", points, bold}});
        y += space;
    }
    return pages;
}

QByteArray diagnosis_report_pdf(const obd::Diagnosis& d, const DiagnosisReportHeader& header) {
    return pdf_of_pages(diagnosis_report_pages(d, header),
                        {QStringLiteral("Diagnóstico OBD-II"), QString(),
                         "No se pudo preparar el PDF del diagnóstico."});
}

void write_diagnosis_report(const std::filesystem::path& path, const obd::Diagnosis& d,
                            const DiagnosisReportHeader& header) {
    // The PDF is complete in memory first, so a FileError from painting leaves `path` untouched.
    // `bytes` has to outlive the view made from it below.
    const QByteArray bytes = diagnosis_report_pdf(d, header);
    write_file_atomically(path, std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace qz

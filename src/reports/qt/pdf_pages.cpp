/*
 * Paints each scene onto its own page of a PDF in memory and returns the bytes, or throws before
 * the first page when painting cannot begin.
 */
#include "reports/qt/pdf_pages.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "text/errors.h"

namespace qz {

QByteArray pdf_of_pages(const std::vector<Scene>& pages, const PdfPagesInfo& info) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(600);
        writer.setTitle(info.title);
        if (!info.creator.isEmpty()) writer.setCreator(info.creator);
        QPainter painter;
        if (!painter.begin(&writer)) throw FileError(info.failure);
        // Page scenes are in points; the writer counts in its own dots.
        const double dots_per_point = writer.resolution() / 72.0;
        for (std::size_t k = 0; k < pages.size(); ++k) {
            // The writer starts with a page already open, so only the later scenes ask for one.
            if (k > 0) writer.newPage();
            // Without save and restore the scaling would multiply from page to page.
            painter.save();
            painter.scale(dots_per_point, dots_per_point);
            paint_scene(painter, pages[k], 1.0);
            painter.restore();
        }
        painter.end();
    }
    return bytes;
}

}  // namespace qz

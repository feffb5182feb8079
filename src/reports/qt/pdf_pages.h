#pragma once
// The one A4 page loop of the painted reports: scenes in points, one per page, painted into a PDF
// held in memory so that the file is written whole or not at all.

#include <QByteArray>
#include <QString>
#include <vector>

#include "widgets/scene.h"

namespace qz {

struct PdfPagesInfo {
    QString title;
    QString creator;  // empty: the writer's default
    // The Spanish reason shown when the PDF cannot even be started.
    std::string failure;
};

// The PDF of `pages` (A4, no margins, 600 dots per inch). Throws FileError with `info.failure`
// when the painter cannot start on the writer.
QByteArray pdf_of_pages(const std::vector<Scene>& pages, const PdfPagesInfo& info);

}  // namespace qz

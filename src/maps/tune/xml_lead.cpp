/*
 * Cuts leading white space off a tune's bytes and works out where in the file the reader's first
 * character lies.
 */
#include "maps/tune/xml_lead.h"

namespace qz {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

}  // namespace

XmlLead xml_lead(std::string_view bytes) {
    XmlLead lead;
    const bool first = bytes.starts_with(UTF8_BOM);
    const std::size_t blanks_from = first ? UTF8_BOM.size() : 0;
    std::size_t markup = blanks_from;
    while (markup < bytes.size() && is_xml_space(bytes[markup])) ++markup;
    lead.blanks = bytes.substr(blanks_from, markup - blanks_from);
    if (first && !lead.blanks.empty()) {
        // Dropping the blanks between mark and markup leaves two separate pieces, and the reader
        // needs one run of bytes, so they are joined in a buffer of their own.
        lead.document.reserve(static_cast<qsizetype>(bytes.size() - lead.blanks.size()));
        lead.document.append(UTF8_BOM.data(), static_cast<qsizetype>(UTF8_BOM.size()));
        lead.document.append(bytes.data() + markup, static_cast<qsizetype>(bytes.size() - markup));
    } else {
        const std::string_view read = bytes.substr(first ? 0 : markup);
        lead.document = QByteArray::fromRawData(read.data(), static_cast<qsizetype>(read.size()));
    }
    const bool late = !first && bytes.substr(markup).starts_with(UTF8_BOM);
    // Blanks, mark, markup with two blanks: 2 + 3 = 5. When the mark comes first, markup has
    // already passed it.
    lead.counted_from = late ? markup + UTF8_BOM.size() : markup;
    lead.bom = first || late;
    return lead;
}

}  // namespace qz

#include "maps/tune/xml_lead.h"

namespace qz {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

XmlLead xml_lead(std::string_view bytes) {
    XmlLead lead;
    std::size_t markup = 0;
    const bool first = bytes.starts_with(UTF8_BOM);
    if (first) markup = UTF8_BOM.size();
    while (markup < bytes.size() && is_xml_space(bytes[markup])) ++markup;
    if (first) lead.document.append(UTF8_BOM.data(), static_cast<qsizetype>(UTF8_BOM.size()));
    lead.document.append(bytes.data() + markup, static_cast<qsizetype>(bytes.size() - markup));
    const bool late = !first && bytes.substr(markup).starts_with(UTF8_BOM);
    lead.counted_from = late ? markup + UTF8_BOM.size() : markup;
    lead.bom = first || late;
    return lead;
}

}  // namespace qz

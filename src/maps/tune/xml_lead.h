#pragma once
// What the XML reader is given of a tune when positions in the file matter: white space before
// the declaration is left out (the declaration must open the document), a byte-order mark kept.

#include <QByteArray>
#include <cstddef>
#include <string_view>

namespace qz {

struct XmlLead {
    QByteArray document;           // the bytes the reader reads
    std::size_t counted_from = 0;  // the file's byte at which the reader's first character lies
    bool bom = false;              // a UTF-8 byte-order mark opens the document
};

// A mark before or after the left-out white space opens the document all the same: the reader
// takes the encoding from it and counts no character for it.
XmlLead xml_lead(std::string_view bytes);

}  // namespace qz

#pragma once
// What the XML reader is given of a tune when positions in the file matter: white space before
// the declaration is left out (the declaration must open the document), a byte-order mark kept.

#include <QByteArray>
#include <cstddef>
#include <string_view>

namespace qz {

// XML white space: blank, tab, line feed, carriage return.
inline bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

struct XmlLead {
    // The bytes the reader reads. It shares the file's own bytes (no copy) unless a mark opens
    // the file and blanks follow it; then it is the mark and the rest of the file.
    QByteArray document;
    std::size_t counted_from = 0;  // the file's byte at which the reader's first character lies
    bool bom = false;              // a UTF-8 byte-order mark opens the document
    std::string_view blanks;       // the white space left out (the mark not among it)
};

// A mark before or after the left-out white space opens the document all the same: the reader
// takes the encoding from it and counts no character for it. `document` and `blanks` may refer
// to `bytes`, which must outlive them.
XmlLead xml_lead(std::string_view bytes);

}  // namespace qz

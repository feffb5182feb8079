#pragma once
// One reading of an XML tune, shared by the table import, the whole-tune model and the table
// save: the document is read once with QXmlStreamReader, and what the three look at comes out as
// plain data. Every `constant` and `pcVariable` with its attributes, its own text and the bytes
// that text takes in the file (for the byte-preserving saves), the file's encoding, the
// signature, the settings and the root's name. White space and a UTF-8 byte-order mark before
// the declaration are allowed (xml_lead), and every place is counted in the file itself.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// How the file's characters are written, as far as writing bytes back is concerned.
enum class TuneXmlEncoding {
    utf8,         // declared UTF-8, or nothing declared
    single_byte,  // ISO-8859-1 or US-ASCII declared (without a UTF-8 mark): a byte per character
    other,        // a UTF-16 mark or any other declared encoding: read, never written back
};

// A `constant` or `pcVariable` element (its local name: a namespace prefix does not matter).
struct TuneXmlValue {
    bool pc_variable = false;
    bool inside_constant = false;      // within another `constant`: never a table
    bool inside_value = false;         // within another constant or pcVariable
    std::string name;                  // the `name` attribute; empty when it has none
    std::optional<std::string> units;  // as written, blanks kept; absent when it has none
    // Count attributes (tune_xml_count); absent when missing or not a count.
    std::optional<int> rows;
    std::optional<int> cols;
    std::optional<int> digits;
    std::optional<int> page;  // the `number` of the `page` element it sits in
    // Its own text in UTF-8, as the reader gives it: references expanded, CDATA sections
    // included, the text of elements inside it left out.
    std::string text;
    bool has_elements = false;    // elements inside it
    bool has_unresolved = false;  // entity references the reader could not expand
    bool has_comments = false;    // comments or processing instructions inside it
    std::size_t line = 0;         // the file's line where its start tag ends (from one)
    // Its text's bytes in the file: [text_begin, text_end). An empty element has none.
    std::size_t text_begin = 0;
    std::size_t text_end = 0;

    bool has_markup() const { return has_elements || has_unresolved || has_comments; }
    // The text's bytes as the file writes them.
    std::string_view bytes_in(std::string_view file) const {
        return file.substr(text_begin, text_end - text_begin);
    }
};

struct TuneXmlScan {
    TuneXmlEncoding encoding = TuneXmlEncoding::utf8;
    // The declared encoding, trimmed and in lower case ("UTF-16" for a UTF-16 mark); empty when
    // the file declares none.
    std::string encoding_name;
    std::optional<std::string> root;  // the root element's local name
    // The first `versionInfo` outside the values with a signature that is not blank, without the
    // blanks at its ends.
    std::optional<std::string> signature;
    bool has_settings = false;          // a `settings` element outside the values
    std::vector<std::string> settings;  // each `setting`'s value, else its name, when not empty
    std::vector<TuneXmlValue> values;   // in file order, nested ones after their parent
    // Why reading stopped: elements nested deeper than TUNE_MAX_DEPTH, or XML that is not well
    // formed ("El tune no es un XML válido: …", with line and column in the file). The values
    // are then only those read so far.
    bool too_deep = false;
    std::string error;

    // "El tune usa la codificación …; solo se guardan tunes en UTF-8 o ISO-8859-1".
    std::string encoding_refusal() const;
    // DataError when the reading stopped: the depth message, or `error`.
    void throw_if_unreadable() const;
};

// Reads the tune's bytes (any size: the callers apply the size limit). Never throws for bad
// input: what went wrong is in too_deep and error.
TuneXmlScan scan_tune_xml(std::string_view bytes);

// A count attribute: plain decimal digits, XML white space around them allowed, at most
// 2147483647. Anything else is no count.
std::optional<int> tune_xml_count(std::string_view text);

}  // namespace qz

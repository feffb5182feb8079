/*
 * Reads a tune in one forward pass of QXmlStreamReader and gathers its values, settings, signature
 * and encoding into a TuneXmlScan. Scanner reacts to each reader event and keeps a stack of the
 * values still open, so text and flags reach the right one when values nest. OffsetMap turns the
 * reader's character positions into byte positions in the file; it only moves forward, so places
 * must be asked for in document order. Problems in the input end up in the result, and
 * throw_if_unreadable turns them into exceptions.
 */
#include "maps/tune/tune_xml_scan.h"

#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>

#include "maps/tune/tune_import.h"
#include "maps/tune/xml_error_text.h"
#include "maps/tune/xml_lead.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

// The reader counts its position in UTF-16 units of the decoded text; the file is counted in
// bytes. This walks the file's bytes forward as the reader's count grows. A file in an encoding
// that is neither UTF-8 nor a byte per character is walked as UTF-8: its places are never used
// to write.
class OffsetMap {
public:
    // Unit zero of the reader's count stands at byte `start`.
    OffsetMap(std::string_view bytes, std::size_t start, bool single_byte)
        : bytes_(bytes), byte_(start), single_byte_(single_byte) {}

    // For "año" in UTF-8, three units lead to byte 4, because "ñ" takes two bytes. A position
    // lower than one already asked for returns the current place, since the walk cannot go back.
    std::size_t byte_at(std::int64_t units) {
        while (units_ < units && byte_ < bytes_.size()) {
            if (single_byte_) {
                ++byte_;
                ++units_;
                continue;
            }
            const auto lead = static_cast<unsigned char>(bytes_[byte_]);
            std::size_t length = 1;
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            // A sequence cut off by the end of the file must not carry the position past it.
            byte_ = std::min(bytes_.size(), byte_ + length);
            units_ += length == 4 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
        }
        return byte_;
    }

private:
    std::string_view bytes_;
    std::size_t byte_;
    std::int64_t units_ = 0;
    bool single_byte_;
};

// Line breaks as the reader counts them: a line feed, a carriage return, or both in a row.
std::size_t line_breaks(std::string_view text) {
    // In "a\r\nb\r" the first carriage return is skipped because a line feed follows it, so the
    // pair counts once and the total is 2.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

// Expects the name already in lower case, as start_document passes it.
bool is_single_byte(const QString& declared) {
    return declared == u"iso-8859-1" || declared == u"latin1" || declared == u"iso_8859-1" ||
           declared == u"latin-1" || declared == u"us-ascii" || declared == u"ascii";
}

std::string utf8(QStringView text) {
    return text.toUtf8().toStdString();
}

std::optional<std::string> attribute(const QXmlStreamAttributes& attributes, const char* key) {
    // Keeps a missing attribute apart from one that is present but empty.
    if (!attributes.hasAttribute(QLatin1StringView(key))) return std::nullopt;
    return utf8(attributes.value(QLatin1StringView(key)));
}

std::optional<int> count(const QXmlStreamAttributes& attributes, const char* key) {
    return tune_xml_count(utf8(attributes.value(QLatin1StringView(key))));
}

class Scanner {
public:
    explicit Scanner(std::string_view bytes)
        : bytes_(bytes),
          lead_(xml_lead(bytes)),
          lines_before_(line_breaks(lead_.blanks)),
          reader_(lead_.document) {
        // Set before reading starts, so that start_document leaves this encoding alone whatever
        // the declaration says.
        if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
            scan_.encoding = TuneXmlEncoding::other;
            scan_.encoding_name = "UTF-16";
        }
    }

    // Moves the result out of the scanner, hence callable only on a temporary or moved one, and
    // once.
    TuneXmlScan read() && {
        while (!reader_.atEnd()) {
            switch (reader_.readNext()) {
                case QXmlStreamReader::StartDocument:
                    start_document();
                    break;
                case QXmlStreamReader::StartElement:
                    // The root has depth 1. Stopping here leaves `error` empty, and values still
                    // open keep an empty text and a text_end of zero, so their byte ranges are not
                    // usable.
                    if (++depth_ > TUNE_MAX_DEPTH) {
                        scan_.too_deep = true;
                        return std::move(scan_);
                    }
                    start_element();
                    break;
                case QXmlStreamReader::EndElement:
                    // Compared before the depth is lowered, so the end tag has the same depth as
                    // the start tag that opened the value.
                    if (!open_.empty() && open_.back().depth == depth_) close_value();
                    if (page_depth_ == depth_) {
                        page_.reset();
                        page_depth_ = 0;
                    }
                    --depth_;
                    break;
                case QXmlStreamReader::Characters:
                    // Only text directly inside the value counts:
                    // "<constant>1<b>2</b>3</constant>" gives "13". It is appended because the
                    // reader can deliver the text in several pieces.
                    if (!open_.empty() && open_.back().depth == depth_)
                        open_.back().text += reader_.text();
                    break;
                case QXmlStreamReader::EntityReference:
                    if (!open_.empty()) innermost().has_unresolved = true;
                    break;
                case QXmlStreamReader::Comment:
                case QXmlStreamReader::ProcessingInstruction:
                    if (!open_.empty()) innermost().has_comments = true;
                    break;
                default:
                    break;
            }
        }
        if (reader_.hasError())
            scan_.error =
                "El tune no es un XML válido: " +
                xml_error_sentence(reader_, lead_.blanks, bytes_.substr(lead_.counted_from));
        return std::move(scan_);
    }

private:
    // A value whose end tag has not come yet.
    struct Open {
        // An index and not a pointer, because adding a nested value can reallocate the vector.
        std::size_t index = 0;  // in scan_.values
        int depth = 0;
        QString text;
    };

    TuneXmlValue& innermost() { return scan_.values[open_.back().index]; }

    OffsetMap& offsets() {
        // Used only if start_document has not set up the map yet.
        if (!offsets_) offsets_.emplace(bytes_, lead_.counted_from, false);
        return *offsets_;
    }

    void start_document() {
        const QString declared = reader_.documentEncoding().toString().trimmed().toLower();
        if (scan_.encoding != TuneXmlEncoding::other && !declared.isEmpty()) {
            scan_.encoding_name = declared.toStdString();
            // A single-byte declaration after a UTF-8 mark contradicts the mark, so it ends up as
            // `other`, which is not written back.
            if (declared != u"utf-8" && declared != u"utf8")
                scan_.encoding = !lead_.bom && is_single_byte(declared)
                                     ? TuneXmlEncoding::single_byte
                                     : TuneXmlEncoding::other;
        }
        // The encoding is settled only now, and no element has been reported yet, so every offset
        // is counted with the right character width.
        offsets_.emplace(bytes_, lead_.counted_from,
                         scan_.encoding == TuneXmlEncoding::single_byte);
    }

    void start_element() {
        const QStringView name = reader_.name();
        if (depth_ == 1) scan_.root = utf8(name);
        // Must come before open_value pushes the new element, or the flag would land on the
        // element itself and not on the one around it.
        if (!open_.empty()) innermost().has_elements = true;
        if (name == u"constant" || name == u"pcVariable")
            open_value(name == u"pcVariable");
        else if (open_.empty())
            outside_values(name);
    }

    // What the tune says about itself, read only outside the values.
    void outside_values(QStringView name) {
        if (name == u"versionInfo" && !scan_.signature) {
            if (const auto signature = attribute(reader_.attributes(), "signature")) {
                const std::string_view trimmed = text::trim_unicode_space(*signature);
                // A blank signature is not stored, so a later versionInfo can still supply one.
                if (!trimmed.empty()) scan_.signature = std::string(trimmed);
            }
        } else if (name == u"page") {
            page_ = count(reader_.attributes(), "number");
            // Remembers which element set the page, so that the end tags of elements inside it do
            // not clear the number.
            page_depth_ = depth_;
        } else if (name == u"settings") {
            scan_.has_settings = true;
        } else if (name == u"setting") {
            const QXmlStreamAttributes attributes = reader_.attributes();
            auto value = attribute(attributes, "value");
            if (!value || value->empty()) value = attribute(attributes, "name");
            if (value && !value->empty()) scan_.settings.push_back(*value);
        }
    }

    void open_value(bool pc_variable) {
        TuneXmlValue value;
        value.pc_variable = pc_variable;
        // Looks at every open value, not just the nearest: a constant in a pcVariable in a
        // constant is still inside a constant.
        for (const Open& outer : open_) {
            value.inside_value = true;
            if (!scan_.values[outer.index].pc_variable) value.inside_constant = true;
        }
        const QXmlStreamAttributes attributes = reader_.attributes();
        value.name = attribute(attributes, "name").value_or("");
        value.units = attribute(attributes, "units");
        value.rows = count(attributes, "rows");
        value.cols = count(attributes, "cols");
        value.digits = count(attributes, "digits");
        value.page = page_;
        // The reader never saw the blanks before the document, so their line breaks are added
        // back.
        value.line = static_cast<std::size_t>(reader_.lineNumber()) + lines_before_;
        // The reader has just passed the start tag's ">", which is where the text begins.
        value.text_begin = offsets().byte_at(reader_.characterOffset());
        open_.push_back({scan_.values.size(), depth_, QString()});
        scan_.values.push_back(std::move(value));
    }

    void close_value() {
        Open open = std::move(open_.back());
        open_.pop_back();
        TuneXmlValue& value = scan_.values[open.index];
        // The text ends where the end tag opens; "<constant … />" has no text at all.
        const std::size_t after = offsets().byte_at(reader_.characterOffset());
        // An end tag holds no "<" of its own, so the last one before its end opens it. In
        // "<constant>12</constant>" the text begins at 10 and the tag ends at 23; the search from
        // 22 finds 12, giving [10, 12). For an empty element the search finds the start tag
        // itself, before text_begin, and the range is empty.
        const std::size_t tag = bytes_.rfind('<', after == 0 ? 0 : after - 1);
        value.text_end =
            tag == std::string_view::npos || tag < value.text_begin ? value.text_begin : tag;
        value.text = open.text.toStdString();
        if (open_.empty()) return;
        // What lies inside a nested value lies inside the ones around it too.
        TuneXmlValue& outer = innermost();
        // Repeated at each closing, this carries the flags outwards through all levels.
        // has_elements needs no copy, as start_element already set it on the outer value.
        outer.has_unresolved = outer.has_unresolved || value.has_unresolved;
        outer.has_comments = outer.has_comments || value.has_comments;
    }

    std::string_view bytes_;
    // Must stay declared ahead of lines_before_ and reader_, whose initialisers use it: members
    // are initialised in declaration order.
    XmlLead lead_;
    std::size_t lines_before_;
    QXmlStreamReader reader_;
    std::optional<OffsetMap> offsets_;
    TuneXmlScan scan_;
    int depth_ = 0;
    std::vector<Open> open_;
    std::optional<int> page_;
    // Zero means no page is open; it matches no element, because depths start at 1.
    int page_depth_ = 0;
};

}  // namespace

std::optional<int> tune_xml_count(std::string_view text) {
    while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after every digit, so the 64-bit value cannot overflow however long the text is.
        // "2147483648" gives nothing, and so do "-1" and "3.0", whose sign and point fail the
        // digit test above.
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string TuneXmlScan::encoding_refusal() const {
    return "El tune usa la codificación " + encoding_name +
           "; solo se guardan tunes en UTF-8 o ISO-8859-1";
}

void TuneXmlScan::throw_if_unreadable() const {
    // When the depth limit stopped the reading, `error` is empty, so this flag needs its own test.
    if (too_deep)
        throw DataError("El tune anida más de " + text::integer(TUNE_MAX_DEPTH) +
                        " niveles de elementos");
    if (!error.empty()) throw DataError(error);
}

TuneXmlScan scan_tune_xml(std::string_view bytes) {
    return Scanner(bytes).read();
}

}  // namespace qz

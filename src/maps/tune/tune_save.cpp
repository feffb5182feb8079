#include "maps/tune/tune_save.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include "maps/tune/tune_import.h"
#include "maps/tune/xml_error_text.h"
#include "maps/tune/xml_lead.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

enum class Encoding { utf8, single_byte };

// The reader counts its position in UTF-16 units of the decoded text; the file is counted in
// bytes. This walks the file's bytes forward as the reader's count grows.
class OffsetMap {
public:
    OffsetMap(std::string_view bytes, std::size_t start, Encoding encoding)
        : bytes_(bytes), byte_(start), encoding_(encoding) {}

    std::size_t byte_at(std::int64_t units) {
        while (units_ < units && byte_ < bytes_.size()) {
            if (encoding_ == Encoding::single_byte) {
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
            byte_ = std::min(bytes_.size(), byte_ + length);
            units_ += length == 4 ? 2 : 1;  // beyond U+FFFF: a surrogate pair
        }
        return byte_;
    }

private:
    std::string_view bytes_;
    std::size_t byte_;
    std::int64_t units_ = 0;
    Encoding encoding_;
};

Encoding encoding_of(const QXmlStreamReader& reader, bool bom) {
    const QString declared = reader.documentEncoding().toString().trimmed().toLower();
    if (declared.isEmpty() || declared == u"utf-8" || declared == u"utf8") return Encoding::utf8;
    if (!bom && (declared == u"iso-8859-1" || declared == u"latin1" || declared == u"iso_8859-1" ||
                 declared == u"latin-1" || declared == u"us-ascii" || declared == u"ascii"))
        return Encoding::single_byte;
    throw DataError("El tune usa la codificación " + declared.toStdString() +
                    "; solo se guardan tunes en UTF-8 o ISO-8859-1");
}

std::optional<int> count_attribute(QStringView text) {
    // Only XML white space around the digits, as the reader of tunes allows.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!text.isEmpty() && blank(text.front())) text = text.mid(1);
    while (!text.isEmpty() && blank(text.back())) text.chop(1);
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// True when the text is exactly `count` finite numbers between XML white space.
bool holds_numbers(std::string_view text, std::size_t count) {
    std::size_t found = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) ++end;
        const std::optional<double> value = text::parse_decimal(text.substr(pos, end - pos));
        if (!value || !std::isfinite(*value) || ++found > count) return false;
        pos = end;
    }
    return found == count;
}

// Where the table's text lies in the file, and how its numbers are written.
struct TableText {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<int> digits;
};

// The constant the tune reader takes as the table: the first `constant` element, not nested in
// another constant, named `constant` with rows × cols matching, whose text as the reader sees it
// (markup dropped, references expanded) is exactly that many finite numbers. Constants nested in
// another one are never tables to the reader, so they are never candidates here either, and the
// search stops at the first candidate: a later element of the same name is never rewritten in
// its place.
TableText find_table_text(std::string_view bytes, std::string_view constant, int rows, int cols) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        throw DataError(
            "El tune usa la codificación UTF-16; solo se guardan tunes en UTF-8 o "
            "ISO-8859-1");
    // The declaration must open the document: white space before it is left out, as the reader
    // of tunes does, and counted back in when positions are turned into bytes.
    const XmlLead lead = xml_lead(bytes);
    QXmlStreamReader reader(lead.document);
    std::optional<OffsetMap> offsets;
    const QString wanted =
        QString::fromUtf8(constant.data(), static_cast<qsizetype>(constant.size()));
    const std::size_t expected = std::size_t(rows) * std::size_t(cols);
    int depth = 0;
    int constant_depth = 0;  // depth of the open outermost constant, 0 when none is open
    bool candidate = false;  // the open constant has the wanted name and size
    bool has_element = false;
    bool has_unresolved = false;
    QString candidate_text;
    TableText found;
    bool done = false;
    bool markup_found = false;
    // The whole document is read, also past the table: a copy of a broken tune is no tune.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartDocument) {
            offsets.emplace(bytes, lead.counted_from, encoding_of(reader, lead.bom));
            continue;
        }
        if (!offsets) offsets.emplace(bytes, lead.counted_from, Encoding::utf8);
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (constant_depth != 0) {
                has_element = true;
                continue;
            }
            if (reader.name() != u"constant") continue;
            constant_depth = depth;
            if (done || markup_found) continue;
            const auto attributes = reader.attributes();
            if (attributes.value(QLatin1StringView("name")) != wanted ||
                count_attribute(attributes.value(QLatin1StringView("rows"))) != rows ||
                count_attribute(attributes.value(QLatin1StringView("cols"))) != cols)
                continue;
            candidate = true;
            has_element = false;
            has_unresolved = false;
            candidate_text.clear();
            found = TableText{};
            found.begin = offsets->byte_at(reader.characterOffset());
            found.digits = count_attribute(attributes.value(QLatin1StringView("digits")));
        } else if (token == QXmlStreamReader::EndElement) {
            if (constant_depth == depth) {
                constant_depth = 0;
                if (candidate) {
                    candidate = false;
                    const std::size_t after = offsets->byte_at(reader.characterOffset());
                    const std::size_t tag = bytes.rfind('<', after == 0 ? 0 : after - 1);
                    // An empty element written as "<constant … />" has no text at all.
                    found.end =
                        tag == std::string_view::npos || tag < found.begin ? found.begin : tag;
                    const QByteArray seen = candidate_text.toUtf8();
                    if (!has_element && !has_unresolved &&
                        holds_numbers(std::string_view(seen.constData(),
                                                       static_cast<std::size_t>(seen.size())),
                                      expected)) {
                        // The reader's table: rewritten only when its bytes are its numbers.
                        const std::string_view raw =
                            bytes.substr(found.begin, found.end - found.begin);
                        if (raw.find_first_of("<&") != std::string_view::npos)
                            markup_found = true;
                        else
                            done = true;
                    }
                }
            }
            --depth;
        } else if (candidate && constant_depth == depth) {
            if (token == QXmlStreamReader::Characters)
                candidate_text += reader.text();
            else if (token == QXmlStreamReader::EntityReference)
                has_unresolved = true;
        } else if (candidate && token == QXmlStreamReader::EntityReference) {
            has_unresolved = true;
        }
    }
    if (reader.hasError())
        throw DataError("El tune no es un XML válido: " +
                        xml_error_sentence(reader, {},
                                           std::string_view(lead.document.constData(),
                                                            std::size_t(lead.document.size()))));
    if (done) return found;
    if (markup_found)
        throw DataError("La tabla " + std::string(constant) +
                        " del tune tiene marcas o entidades entre sus números; no se puede "
                        "reescribir sin cambiar otros bytes");
    throw DataError("El tune no contiene la tabla " + std::string(constant) + " de " +
                    text::integer(rows) + "×" + text::integer(cols));
}

std::string number_text(double value, std::optional<int> digits, std::string_view old_text) {
    if (digits) return text::fixed(value, std::min(*digits, 17));
    if (old_text.find_first_of(".eE") == std::string_view::npos && value == std::trunc(value) &&
        std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::shortest(value);
}

std::string read_whole(const std::filesystem::path& path) {
    return read_file_limited(path, TUNE_MAX_BYTES, TUNE_TOO_LARGE_MESSAGE);
}

}  // namespace

std::string rewrite_tune_table(std::string_view tune_bytes, std::string_view constant,
                               const std::vector<std::vector<double>>& cells) {
    if (tune_bytes.size() > TUNE_MAX_BYTES)
        throw DataError("El tune es demasiado grande para reescribirlo");
    if (cells.empty() || cells[0].empty()) throw DataError("La tabla no tiene celdas");
    const int rows = static_cast<int>(cells.size());
    const int cols = static_cast<int>(cells[0].size());
    for (const auto& row : cells) {
        if (static_cast<int>(row.size()) != cols)
            throw DataError("La matriz del mapa no es rectangular");
        for (double cell : row)
            if (!std::isfinite(cell))
                throw DataError(
                    "La tabla tiene celdas que no son números finitos; el tune no "
                    "puede guardarlas");
    }
    const TableText table = find_table_text(tune_bytes, constant, rows, cols);

    // Each number of the text in turn: an unchanged value keeps its own text, blanks and line
    // ends between the numbers stay as they are.
    std::string out;
    out.reserve(tune_bytes.size() + 16);
    out.append(tune_bytes.substr(0, table.begin));
    const std::string_view text = tune_bytes.substr(table.begin, table.end - table.begin);
    const std::size_t expected = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    std::size_t index = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_xml_space(text[pos])) {
            out += text[pos++];
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_xml_space(text[end])) ++end;
        const std::string_view token = text.substr(pos, end - pos);
        if (index >= expected)
            throw DataError("La tabla del tune tiene más números de los esperados");
        const double value = cells[index / std::size_t(cols)][index % std::size_t(cols)];
        const std::optional<double> old = text::parse_decimal(token);
        if (old && *old == value)
            out.append(token);
        else
            out += number_text(value, table.digits, token);
        ++index;
        pos = end;
    }
    if (index != expected) throw DataError("La tabla del tune no tiene los números esperados");
    out.append(tune_bytes.substr(table.end));
    return out;
}

void save_tune_copy(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::string_view constant, const MapData& map) {
    std::error_code error;
    if (std::filesystem::equivalent(source, target, error) && !error)
        throw DataError(TUNE_OVERWRITE_REFUSED_MESSAGE);
    const std::string original = read_whole(source);
    const std::string copy = rewrite_tune_table(original, constant, map.values);
    write_file_atomically(target, copy);
}

std::string tune_saved_status(const std::filesystem::path& target, std::string_view constant) {
    const std::u8string name = target.filename().u8string();
    return "TUNE GUARDADO · " + std::string(name.begin(), name.end()) + " · " +
           std::string(constant);
}

}  // namespace qz

#include "maps/tune/tune_import.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#include "maps/tune/xml_error_text.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_xml_space(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Where the markup starts: after an optional byte-order mark and XML white space.
struct Lead {
    bool bom = false;
    std::size_t markup = 0;  // offset of the first byte that is not white space
};

Lead find_lead(std::string_view bytes) {
    Lead lead;
    std::size_t i = 0;
    if (bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM) {
        lead.bom = true;
        i = UTF8_BOM.size();
    }
    while (i < bytes.size() && is_xml_space(bytes[i])) ++i;
    lead.markup = i;
    return lead;
}

bool starts_tune_markup(std::string_view markup) {
    return markup.starts_with("<?xml") || markup.starts_with("<msq");
}

std::string to_utf8(QStringView text) {
    return text.toUtf8().toStdString();
}

std::optional<std::string> trimmed_or_absent(const QXmlStreamAttributes& attributes,
                                             QLatin1StringView key) {
    if (!attributes.hasAttribute(key)) return std::nullopt;
    const std::string value = to_utf8(attributes.value(key));
    const std::string_view trimmed = text::trim_unicode_space(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// A count attribute: plain decimal digits, blanks around them allowed. Anything else, or a value
// beyond int, means the constant is not a table.
std::optional<int> parse_count(QStringView text) {
    while (!text.isEmpty() && is_xml_space(text.front().unicode())) text = text.mid(1);
    while (!text.isEmpty() && is_xml_space(text.back().unicode())) text.chop(1);
    if (text.isEmpty()) return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > INT32_MAX) return std::nullopt;
    }
    return static_cast<int>(value);
}

// The numbers of a constant's text, read as its pieces arrive: the reader hands the text over in
// several pieces when entities, character references or CDATA sections split it, and a number
// may straddle two pieces. Cells are stored only as they are read, so a huge count in the
// attributes allocates nothing: the text itself bounds what is kept.
class CellReader {
public:
    explicit CellReader(std::uint64_t expected) : expected_(expected) {
        cells_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, 4096)));
    }

    // False as soon as the text can no longer hold exactly the expected count of finite numbers.
    bool feed(QStringView piece) {
        for (const QChar qc : piece) {
            const char16_t c = qc.unicode();
            if (is_xml_space(c)) {
                if (!token_.empty() && !flush()) return false;
            } else if (c > 0x7F) {
                return false;
            } else {
                token_.push_back(static_cast<char>(c));
            }
        }
        return true;
    }

    // The cells once the text has ended, or nothing when the count is wrong.
    std::optional<std::vector<double>> finish() {
        if (!token_.empty() && !flush()) return std::nullopt;
        if (cells_.size() != expected_) return std::nullopt;
        return std::move(cells_);
    }

private:
    bool flush() {
        if (cells_.size() == expected_) return false;
        const std::optional<double> value = text::parse_decimal(token_);
        token_.clear();
        if (!value || !std::isfinite(*value)) return false;
        cells_.push_back(*value);
        return true;
    }

    std::uint64_t expected_;
    std::vector<double> cells_;
    std::string token_;
};

// The constant being read, while its text arrives in pieces.
struct OpenConstant {
    int depth = 0;                    // element depth of the constant; 0 when none is open
    std::optional<CellReader> cells;  // present while the constant may still be a table
    TuneTable table;
};

// The table of a constant whose text holds exactly rows × cols numbers, one row after another.
bool close_constant(OpenConstant& constant) {
    if (!constant.cells) return false;
    std::optional<std::vector<double>> cells = constant.cells->finish();
    if (!cells) return false;
    TuneTable& table = constant.table;
    const auto cols = static_cast<std::size_t>(table.cols);
    table.values.assign(static_cast<std::size_t>(table.rows), {});
    for (std::size_t r = 0; r < table.values.size(); ++r)
        table.values[r].assign(cells->begin() + static_cast<std::ptrdiff_t>(r * cols),
                               cells->begin() + static_cast<std::ptrdiff_t>((r + 1) * cols));
    return true;
}

void open_constant(OpenConstant& constant, const QXmlStreamAttributes& attributes, int depth) {
    constant = OpenConstant{};
    constant.depth = depth;
    const auto rows = parse_count(attributes.value(QLatin1StringView("rows")));
    const auto cols = parse_count(attributes.value(QLatin1StringView("cols")));
    if (!rows || !cols) return;
    const std::uint64_t expected = static_cast<std::uint64_t>(*rows) * *cols;
    if (expected < 2) return;
    constant.cells.emplace(expected);
    constant.table.name = to_utf8(attributes.value(QLatin1StringView("name")));
    constant.table.rows = *rows;
    constant.table.cols = *cols;
    constant.table.units = trimmed_or_absent(attributes, QLatin1StringView("units"));
    if (const auto digits = parse_count(attributes.value(QLatin1StringView("digits"))))
        constant.table.digits = std::min(*digits, 17);
}

[[noreturn]] void throw_malformed(const QXmlStreamReader& reader, std::string_view skipped,
                                  const QByteArray& document) {
    throw DataError(
        "El tune no es un XML válido: " +
        xml_error_sentence(reader, skipped,
                           std::string_view(document.constData(), std::size_t(document.size()))));
}

// Just the stem of the last component: its extension is the part from the last "." on, unless
// that dot is the first or the last character.
std::string file_stem(const std::filesystem::path& file) {
    const std::u8string raw = file.filename().u8string();
    const std::string name = text::utf8_replace_invalid(
        std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

}  // namespace

bool is_tune_content(std::string_view bytes) {
    return starts_tune_markup(bytes.substr(find_lead(bytes).markup));
}

TuneDocument parse_tune(std::string_view bytes) {
    if (bytes.size() > TUNE_MAX_BYTES) throw DataError(TUNE_TOO_LARGE_MESSAGE);

    // The XML declaration must open the document, so white space before it is dropped; a
    // byte-order mark stays, as the reader takes the encoding from it.
    const Lead lead = find_lead(bytes);
    const std::size_t skipped_from = lead.bom ? UTF8_BOM.size() : 0;
    const std::string_view skipped = bytes.substr(skipped_from, lead.markup - skipped_from);
    QByteArray document;
    if (lead.bom && !skipped.empty()) {
        document.reserve(static_cast<qsizetype>(bytes.size() - skipped.size()));
        document.append(UTF8_BOM.data(), static_cast<qsizetype>(UTF8_BOM.size()));
        document.append(bytes.data() + lead.markup,
                        static_cast<qsizetype>(bytes.size() - lead.markup));
    } else {
        const std::string_view rest = bytes.substr(skipped.size());
        document = QByteArray::fromRawData(rest.data(), static_cast<qsizetype>(rest.size()));
    }

    QXmlStreamReader reader(document);
    TuneDocument tune;
    bool signature_seen = false;
    std::vector<TuneTable> one_dimensional;
    OpenConstant constant;
    int depth = 0;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                if (++depth > TUNE_MAX_DEPTH)
                    throw DataError("El tune anida más de " + text::integer(TUNE_MAX_DEPTH) +
                                    " niveles de elementos");
                if (constant.depth != 0) {
                    // Markup inside a constant: not a table of numbers.
                    constant.cells.reset();
                    break;
                }
                const QStringView name = reader.name();
                if (name == u"constant") {
                    open_constant(constant, reader.attributes(), depth);
                } else if (name == u"versionInfo" && !signature_seen) {
                    signature_seen = true;
                    tune.signature =
                        trimmed_or_absent(reader.attributes(), QLatin1StringView("signature"));
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                if (constant.depth == depth) {
                    if (close_constant(constant)) {
                        auto& list =
                            constant.table.is_two_dimensional() ? tune.tables : one_dimensional;
                        list.push_back(std::move(constant.table));
                    }
                    constant = OpenConstant{};
                }
                --depth;
                break;
            case QXmlStreamReader::Characters:
                if (constant.cells && !constant.cells->feed(reader.text())) constant.cells.reset();
                break;
            case QXmlStreamReader::EntityReference:
                // An entity the reader could not expand: its text is unknown.
                constant.cells.reset();
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) throw_malformed(reader, skipped, document);

    if (tune.tables.empty() && one_dimensional.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
    tune.tables.insert(tune.tables.end(), std::make_move_iterator(one_dimensional.begin()),
                       std::make_move_iterator(one_dimensional.end()));
    return tune;
}

TuneDocument read_tune_file(const std::filesystem::path& path) {
    return parse_tune(read_file_limited(path, TUNE_MAX_BYTES, TUNE_TOO_LARGE_MESSAGE));
}

bool is_xml_tune_file(const std::filesystem::path& path) noexcept {
    try {
        // Only regular files: a FIFO or a device could block the save for ever.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) return false;
        const FileHandle file = try_open_for_reading(path);
        if (!file) return false;
        std::string head;
        bool bom_checked = false;
        char buffer[4096];
        for (;;) {
            const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
            head.append(buffer, n);
            const bool end = n < sizeof buffer;
            if (!bom_checked) {
                if (head.size() < UTF8_BOM.size() && !end) continue;
                if (std::string_view(head).starts_with(UTF8_BOM)) head.erase(0, UTF8_BOM.size());
                bom_checked = true;
            }
            std::size_t i = 0;
            while (i < head.size() && is_xml_space(head[i])) ++i;
            head.erase(0, i);
            if (head.size() >= 5 || end) return starts_tune_markup(head);
        }
    } catch (...) {
        return false;
    }
}

std::string tune_table_label(const TuneTable& table) {
    std::string label =
        table.name + " · " + text::integer(table.rows) + "×" + text::integer(table.cols);
    if (table.units) label += " " + *table.units;
    return label;
}

std::string tune_map_name(const std::filesystem::path& file, const TuneTable& table) {
    return file_stem(file) + " · " + table.name;
}

MapData tune_table_map(const TuneTable& table, const std::filesystem::path& file) {
    MapData map(tune_map_name(file, table), table.rows, table.cols, table.values);
    map.digits = table.digits;
    map.units = table.units.value_or("");
    return map;
}

std::string tune_import_status(const TuneDocument& tune, const TuneTable& table) {
    return "TUNE IMPORTADO · " + tune.signature.value_or(TUNE_NO_SIGNATURE) + " · " + table.name;
}

}  // namespace qz

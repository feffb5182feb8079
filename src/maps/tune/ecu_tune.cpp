/*
 * Converts between the raw bytes of an ECU's pages and a tune, in both directions, guided by the
 * constant definitions. ecu_tune_xml walks the pages, decodes the constants of each one and
 * appends them to one growing XML string. pages_from_tune goes the other way: it fills every page
 * with a pattern, then encodes each constant the tune holds over it. In both, pages are matched to
 * the layout by position and constants to pages by page number. A constant that cannot be handled
 * is passed over and the rest go on, with warnings collected for some of these cases.
 */
#include "maps/tune/ecu_tune.h"

#include "definitions/page_values.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// Serves both attribute values and element text, so it also escapes the double quote that would
// end an attribute early.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // The cast to unsigned matters where char is signed: the bytes of a UTF-8 letter would
            // be negative there, compare below 0x20 and turn into spaces. Line ends count as
            // control bytes too, so a value stays on one line.
            default:
                // Control bytes have no place in XML 1.0; a string read from a page may hold them.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                    out += ' ';
                else
                    out += c;
        }
    }
}

// Writes its own leading space, so calls can follow each other directly after the element name.
// Only the value is escaped; the name must already be valid XML.
void attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_escaped(out, value);
    out += '"';
}

// Negative decimals mean that no fixed number of places is known, and the shortest form is written
// instead.
std::string cell_text(double value, int decimals) {
    return decimals < 0 ? text::shortest(value) : text::fixed(value, decimals);
}

}  // namespace

// The mask keeps the low eight bits: page 0 starts 0xA5, 0xA8, 0xAB, page 1 starts at 0xAC, and
// offset 31 of page 0 wraps from 258 to 2. page_index is the place in the layout, not the page's
// number.
char filler_byte(std::size_t page_index, std::size_t offset) {
    return static_cast<char>((0xA5 + 7 * page_index + 3 * offset) & 0xFF);
}

EcuTuneText ecu_tune_xml(const ConstantTable& constants, const TunePageLayout& layout,
                         const std::vector<std::string>& pages, std::string_view signature,
                         std::string_view write_date) {
    EcuTuneText result;
    std::string& out = result.xml;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<msq xmlns=\"http://www.msefi.com/:msq\">\n";
    out += "<bibliography";
    attribute(out, "author", "QZ Motor Garage");
    attribute(out, "writeDate", write_date);
    out += "/>\n<versionInfo";
    attribute(out, "fileFormat", "5.0");
    attribute(out, "nPages", text::integer(std::int64_t(layout.pages.size())));
    attribute(out, "signature", definition_text_as_utf8(signature));
    out += "/>\n";
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        const TunePage& page = layout.pages[p];
        out += "<page";
        attribute(out, "number", text::integer(page.number));
        attribute(out, "size", text::integer(std::int64_t(page.size)));
        out += ">\n";
        // pages may be shorter than the layout; a page without bytes is treated as empty.
        const std::string_view bytes = p < pages.size() ? std::string_view(pages[p]) : "";
        for (const ConstantDefinition& constant : constants.constants) {
            if (constant.pc_variable || constant.page != page.number) continue;
            // Depends on the page alone, so it ends the loop instead of trying the next constant.
            // The page element is still written, without constants, and the decoding below can
            // count on a full page.
            if (bytes.size() < page.size) break;
            // Asked before decoding, so a constant that does not suit the page becomes a warning
            // and leaves no half-written element in the XML.
            if (const auto problem = page_value_problem(constant, page.size)) {
                result.warnings.push_back(constant.name + ": " + *problem);
                continue;
            }
            const PageValue value = decode_page_value(constant, bytes, layout.endianness);
            out += "  <constant";
            // Attributes are written in alphabetical order (cols, digits, name, rows, units),
            // which is why the array test is repeated for rows further down.
            if (value.shape == PageValueShape::array) {
                attribute(out, "cols", text::integer(constant.tune_cols()));
            }
            if (value.shape == PageValueShape::array || value.shape == PageValueShape::number) {
                const int digits = constant.digits.value_or(std::max(0, value.decimals));
                attribute(out, "digits", text::integer(digits));
            }
            attribute(out, "name", constant.name);
            if (value.shape == PageValueShape::array)
                attribute(out, "rows", text::integer(constant.tune_rows()));
            if (!constant.units.empty() &&
                (value.shape == PageValueShape::array || value.shape == PageValueShape::number))
                attribute(out, "units", constant.units);
            out += '>';
            switch (value.shape) {
                case PageValueShape::number:
                    out += cell_text(value.numbers.front(), value.decimals);
                    break;
                case PageValueShape::array: {
                    const std::size_t cols = std::size_t(constant.tune_cols());
                    out += '\n';
                    for (std::size_t i = 0; i < value.numbers.size(); ++i) {
                        // For 3 columns, i = 0 and 3 open a row with the indent and i = 2 and 5
                        // close it with a line end. cols must not be 0, since it is the divisor.
                        out += i % cols == 0 ? "     " : " ";
                        out += cell_text(value.numbers[i], value.decimals);
                        if (i % cols == cols - 1) out += '\n';
                    }
                    out += "  ";
                    break;
                }
                case PageValueShape::option:
                case PageValueShape::string:
                    out += '"';
                    append_escaped(out, definition_text_as_utf8(value.text));
                    out += '"';
                    break;
            }
            out += "</constant>\n";
        }
        out += "</page>\n";
    }
    out += "</msq>\n";
    return result;
}

std::vector<std::string> pages_from_tune(const TuneModel& tune, const ConstantTable& constants,
                                         const TunePageLayout& layout,
                                         std::vector<std::string>* warnings) {
    std::vector<std::string> pages;
    for (std::size_t p = 0; p < layout.pages.size(); ++p) {
        std::string bytes(layout.pages[p].size, '\0');
        // Bytes that no constant overwrites keep this pattern in the returned pages.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = filler_byte(p, i);
        pages.push_back(std::move(bytes));
    }
    const auto warn = [&](std::string text) {
        if (warnings) warnings->push_back(std::move(text));
    };
    for (const ConstantDefinition& constant : constants.constants) {
        if (constant.pc_variable) continue;
        std::size_t p = 0;
        while (p < layout.pages.size() && layout.pages[p].number != constant.page) ++p;
        // A constant whose page number is not in the layout is skipped. Otherwise p indexes both
        // layout.pages and pages, which were built in the same order.
        if (p == layout.pages.size()) continue;
        if (page_value_problem(constant, layout.pages[p].size)) continue;
        const TuneValue* value = tune.find(constant.name);
        if (!value) {
            warn(constant.name + ": el tune no lo tiene");
            continue;
        }
        PageValue page_value;
        if (value->is_numeric()) {
            page_value.shape = value->kind == TuneValueKind::array ? PageValueShape::array
                                                                   : PageValueShape::number;
            page_value.numbers = value->numbers;
        } else {
            // For text, the shape comes from the constant's definition, not from the tune, and
            // only the first cell is used.
            page_value.shape = constant.kind == ConstantClass::string ? PageValueShape::string
                                                                      : PageValueShape::option;
            page_value.text = value->cells.empty() ? std::string() : value->cells.front();
        }
        try {
            if (constant.kind == ConstantClass::bits && value->is_numeric() &&
                value->numbers.size() == 1) {
                // A tune that writes an option as its place in the list.
                page_value.shape = PageValueShape::option;
                // The number 3 is written as "3.0" in its shortest form, and cutting the ".0"
                // leaves "3" as the option's text.
                page_value.text = text::shortest(value->numbers.front());
                if (page_value.text.ends_with(".0"))
                    page_value.text.resize(page_value.text.size() - 2);
            }
            encode_page_value(constant, page_value, pages[p], layout.endianness);
        } catch (const DataError& error) {
            // The error is caught per constant, so one value that cannot be encoded adds a warning
            // and the loop goes on with the next.
            warn(error.what());
        }
    }
    return pages;
}

}  // namespace qz

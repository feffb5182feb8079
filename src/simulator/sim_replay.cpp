/*
 * Turns a recorded CSV log into timestamped telemetry frames, throwing at the first thing it
 * cannot accept. load_replay_file fetches the bytes and passes them to read_replay_csv, which
 * pulls records one at a time from a RecordReader: first the header, which settles where each
 * needed column lies, then the data rows. The reader keeps its position and line count between
 * calls, so header and rows must come from the same one. Bad content raises DataError, while a
 * failure to read the file becomes FileError.
 */
#include "simulator/sim_replay.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_input.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz::sim {

namespace {

// The columns read, in the order of TelemetryFrame after the timestamp.
constexpr std::array<std::string_view, 7> COLUMNS = {"timestamp", "rpm", "map",    "tps",
                                                     "clt",       "afr", "battery"};

std::string line_label(std::size_t line) {
    return "Línea " + text::integer(static_cast<std::int64_t>(line));
}

// A field as it can be shown in a message: at most 40 bytes, invalid UTF-8 replaced, control
// characters as "?".
std::string shown(std::string_view field) {
    // The cut counts bytes and may split a character, so it comes before the replacement, which
    // then deals with the broken tail.
    std::string text = text::utf8_replace_invalid(field.substr(0, 40));
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return field.size() > 40 ? text + "…" : text;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Walks the text one CSV record at a time.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : text_(text) {
        // A UTF-8 byte order mark would otherwise stick to the first header name and keep it from
        // matching.
        if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    }

    // The next record's fields, or false at the end of the text. `line` is set to the line on
    // which the record starts.
    bool next(std::vector<std::string>& fields, std::size_t& line) {
        if (pos_ >= text_.size()) return false;
        // Starting with one empty field makes an empty line a record of one empty field, the form
        // is_blank looks for.
        fields.assign(1, std::string());
        line = line_;
        quoted_before_ = false;
        for (;;) {
            if (pos_ >= text_.size()) return true;  // last record without a line end
            const char c = text_[pos_];
            // A quote opens a quoted field only as its first character; further on, or after a
            // leading blank, it is kept as plain text.
            if (c == '"' && fields.back().empty() && !quoted_before_) {
                read_quoted(fields.back(), line);
                quoted_before_ = true;
                continue;
            }
            // After a closing quote only a comma, a line end or the end of the text may follow, so
            // even a blank, as in "12" ,5, is refused.
            if (quoted_before_ && c != ',' && c != '\n' && !at_crlf()) {
                throw DataError(line_label(line_) + " del CSV: texto después de unas comillas");
            }
            if (c == ',') {
                // The new field exists before any character of it is read, so "1,2," gives three
                // fields, the last one empty.
                fields.emplace_back();
                quoted_before_ = false;
                ++pos_;
            } else if (c == '\n' || at_crlf()) {
                pos_ += c == '\n' ? 1 : 2;
                ++line_;
                quoted_before_ = false;
                return true;
            } else {
                fields.back() += c;
                ++pos_;
            }
        }
    }

private:
    bool at_crlf() const {
        // A CR without an LF after it is no line end and stays in the field as text.
        return text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n';
    }

    void read_quoted(std::string& field, std::size_t record_line) {
        ++pos_;  // the opening quote
        for (;;) {
            if (pos_ >= text_.size()) {
                // An unclosed quote swallows the rest of the text, so the message gives the line
                // where the record began, not the one reached.
                throw DataError(line_label(record_line) +
                                " del CSV: faltan las comillas de cierre");
            }
            const char c = text_[pos_++];
            if (c == '"') {
                // A doubled quote stands for one quote character: "a""b" reads as a"b.
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    field += '"';
                    ++pos_;
                    continue;
                }
                return;
            }
            // Line breaks inside quotes belong to the field but still count, which keeps the line
            // numbers of later records right.
            if (c == '\n') ++line_;
            field += c;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    bool quoted_before_ = false;
};

// A line of commas alone is not blank: it has several fields and goes on to the later checks.
bool is_blank(const std::vector<std::string>& fields) {
    return fields.size() == 1 && trim_blanks(fields[0]).empty();
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::vector<ReplayRow> read_replay_csv(std::string_view bytes) {
    RecordReader reader(bytes);
    std::vector<std::string> fields;
    std::size_t line = 0;

    bool have_header = false;
    while (reader.next(fields, line)) {
        // "#" lines before the header are notes (an export of a replay names its log in them).
        if (!fields.empty() && trim_blanks(fields[0]).starts_with('#')) continue;
        if (!is_blank(fields)) {
            have_header = true;
            break;
        }
    }
    if (!have_header) throw DataError("El fichero CSV está vacío");

    // Counts the columns that are not used too. Extra columns are allowed, but each row must match
    // this width, so a lost comma cannot shift values into the wrong column.
    const std::size_t width = fields.size();
    std::array<std::optional<std::size_t>, COLUMNS.size()> where;
    for (std::size_t i = 0; i < width; ++i) {
        const std::string name = lower_ascii(trim_blanks(fields[i]));
        for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
            if (name != COLUMNS[k]) continue;
            // Only the needed columns must be unique; an unknown name may repeat, as it never gets
            // this far.
            if (where[k]) {
                throw DataError("La columna " + std::string(COLUMNS[k]) +
                                " aparece dos veces en la cabecera del CSV");
            }
            where[k] = i;
        }
    }
    // Past this loop each entry of where holds an index, which the row loop relies on when it
    // dereferences them.
    for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
        if (!where[k]) {
            throw DataError("Falta la columna " + std::string(COLUMNS[k]) +
                            " en la cabecera del CSV (se esperan timestamp, rpm, map, tps, clt, "
                            "afr y battery)");
        }
    }

    std::vector<ReplayRow> rows;
    while (reader.next(fields, line)) {
        if (is_blank(fields)) continue;
        if (fields.size() != width) {
            throw DataError(line_label(line) + " del CSV: tiene " +
                            text::integer(static_cast<std::int64_t>(fields.size())) +
                            " campos y la cabecera " +
                            text::integer(static_cast<std::int64_t>(width)));
        }
        std::array<double, COLUMNS.size()> values{};
        for (std::size_t k = 0; k < COLUMNS.size(); ++k) {
            const std::string_view field = trim_blanks(fields[*where[k]]);
            const std::optional<double> value = text::parse_decimal(field);
            if (!value) {
                throw DataError(line_label(line) + " del CSV: «" + shown(field) +
                                "» no es un número (columna " + std::string(COLUMNS[k]) + ")");
            }
            if (!std::isfinite(*value)) {
                throw DataError(line_label(line) + " del CSV: el valor de " +
                                std::string(COLUMNS[k]) + " no es finito");
            }
            values[k] = *value;
        }
        // The indices follow the order of COLUMNS, so a change there must be matched here.
        rows.push_back({values[0], TelemetryFrame{values[1], values[2], values[3], values[4],
                                                  values[5], values[6]}});
    }
    if (rows.empty()) throw DataError("El CSV no tiene filas de datos");
    return rows;
}

std::vector<ReplayRow> load_replay_file(const std::filesystem::path& path) {
    std::string bytes;
    // The simulator names the file itself, so its errors are the system's words alone.
    try {
        bytes = read_file_limited(path, MAX_REPLAY_BYTES,
                                  "pasa de 64 MiB; un log exportado es mucho menor");
    } catch (const FileInputError& e) {
        throw FileError(std::generic_category().message(e.error_number()));
    } catch (const DataError& e) {
        throw FileError(e.what());
    }
    // Called outside the try, so a DataError about the content is not turned into a FileError.
    return read_replay_csv(bytes);
}

}  // namespace qz::sim

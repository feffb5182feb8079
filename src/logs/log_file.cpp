/*
 * Reads a delimited text log into columns of floats with one shared time axis. read_log_file feeds
 * the parser in chunks and parse_log_text in one go; both then call finish once. The parser holds
 * back the first lines until decide_header can tell names from numbers, then sends the held rows
 * through data_line, where later lines go directly. The separator, width and cell map fixed by the
 * header apply to the rows after it. Time order and marker times are settled at the end, when all
 * rows are known.
 */
#include "logs/log_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "definitions/ini_preprocessor.h"
#include "platform/file_input.h"
#include "platform/system_error.h"
#include "telemetry/channels.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

// Marks a cell without a value; LogData::value turns it into an empty result.
constexpr float NO_VALUE = std::numeric_limits<float>::quiet_NaN();

// Before the first data row: at most this many lines or bytes are looked at to find the header.
constexpr std::size_t PREAMBLE_LINES = 1000;
constexpr std::size_t PREAMBLE_BYTES = 1 << 20;
// Hostile headers cannot make every short row cost megabytes.
constexpr std::size_t MAX_COLUMNS = 1024;
constexpr std::size_t MAX_NOTES = 64;
constexpr std::size_t MAX_NOTE_LENGTH = 200;
constexpr std::size_t MAX_MARKERS = 100000;
constexpr std::size_t MAX_NAME_LENGTH = 200;
constexpr std::size_t READ_CHUNK = 1 << 20;
// Limits the unfinished line carried from one read to the next, so a file without line feeds
// cannot grow the buffer without end.
constexpr std::size_t MAX_LINE_BYTES = 16 << 20;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Keeps ASCII letters and digits only: "Engine RPM" becomes "enginerpm". A name with none of these
// becomes empty, which callers must expect.
std::string normalized(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    }
    return out;
}

// Blank lines count as comments too. The separator test on bracketed lines keeps a header such as
// "[Time],[RPM]" from passing for a section title.
bool is_comment(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == '#' || line.starts_with("//") || line.front() == ';')
        return true;
    // A section title such as "[Channel Data]".
    return line.front() == '[' && line.back() == ']' &&
           line.find_first_of(",\t;") == std::string_view::npos;
}

// "MARK" needs nothing after it, while the other two spellings need a space, so a name that merely
// begins with "Mark" is not taken. One opening quote is skipped first.
bool is_marker(std::string_view line) {
    line = trim(line);
    if (!line.empty() && line.front() == '"') line.remove_prefix(1);
    return line.starts_with("MARK") || line.starts_with("Mark ") || line.starts_with("mark ");
}

// The separator of a line: a tab when it has one outside quotes, else a comma, else a semicolon.
char separator_of(std::string_view line) {
    bool quoted = false, comma = false, semicolon = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\t') return '\t';
        comma = comma || c == ',';
        semicolon = semicolon || c == ';';
    }
    // A line with no separator gets a comma, which makes it a single cell.
    return comma ? ',' : (semicolon ? ';' : ',');
}

// Cells of a header-like line: quotes removed (a doubled quote inside stands for one), blanks
// around each cell trimmed.
std::vector<std::string> split_text_cells(std::string_view line, char sep) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes, a pair of quotes yields one and the second is skipped; a lone
                // quote ends the quoted part, after which separators count again.
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            cells.emplace_back(trim(cell));
            cell.clear();
            // Stops at one cell over the limit, which is enough for decide_header to see that
            // there are too many columns.
            if (cells.size() > MAX_COLUMNS) return cells;
        } else {
            cell += c;
        }
    }
    // The last cell is added even when empty, so "a,b," gives three cells and an empty line gives
    // one.
    cells.emplace_back(trim(cell));
    return cells;
}

// Next cell of a data line starting at `pos`; moves `pos` past its separator. A quoted number
// gives its inner text.
std::string_view next_cell(std::string_view line, std::size_t& pos, char sep) {
    // `pos` must not be past line.size() on entry. A result of size + 1 tells the caller's loop
    // that the line is used up: for "1," the first call leaves `pos` at 2, which still allows one
    // empty cell, and the second sets it to 3.
    std::size_t start = pos;
    if (start < line.size() && line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        // An unclosed quote takes the rest of the line as its cell.
        if (close == std::string_view::npos) {
            pos = line.size() + 1;
            return line.substr(start + 1);
        }
        // Anything between the closing quote and the next separator is dropped.
        const std::size_t end = line.find(sep, close + 1);
        pos = end == std::string_view::npos ? line.size() + 1 : end + 1;
        return line.substr(start + 1, close - start - 1);
    }
    const void* hit = std::memchr(line.data() + start, sep, line.size() - start);
    const std::size_t end =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - line.data()) : line.size();
    pos = end + 1;
    return line.substr(start, end - start);
}

std::optional<double> cell_number(std::string_view cell) {
    if (cell.empty()) return std::nullopt;
    // Trimming can leave nothing, so the reads of the first two characters below check the length
    // again.
    if (cell.front() == ' ' || cell.back() == ' ' || cell.front() == '\t') cell = trim(cell);
    // Most cells are plain decimals: read them in one pass. Anything else (a sign before no
    // digit, an exponent out of range, a word) takes the full rules of parse_decimal.
    const char* first = cell.data();
    const char* last = first + cell.size();
    const char lead = cell.empty() ? '\0' : cell.front();
    const char next = cell.size() > 1 ? cell[1] : '\0';
    const auto digit = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    // from_chars would also accept words such as "inf" and "nan"; asking for a digit or a point
    // first keeps them out of the quick path.
    if (digit(lead) || (lead == '-' && digit(next))) {
        double value = 0.0;
        const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
        // The whole cell must be used: "12kPa" stops after 12 and goes on to parse_decimal instead
        // of passing as 12.
        if (error == std::errc() && end == last) return value;
    }
    return text::parse_decimal(cell);
}

// Counts cells without building them. A doubled quote flips the state twice and so leaves it
// unchanged.
std::size_t cell_count(std::string_view line, char sep) {
    std::size_t n = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == sep)
            ++n;
    }
    return n;
}

// A data row has more number cells than other filled cells.
bool is_data_line(std::string_view line, char sep) {
    if (is_comment(line) || is_marker(line)) return false;
    std::size_t numbers = 0, words = 0, pos = 0;
    while (pos <= line.size()) {
        const std::string_view cell = trim(next_cell(line, pos, sep));
        if (cell.empty()) continue;
        if (text::parse_decimal(cell))
            ++numbers;
        else
            ++words;
        if (numbers + words > MAX_COLUMNS) break;
    }
    // "12,3.5,ok" is a row with two numbers against one word; "12,ok" is a tie and is not. Empty
    // cells count for neither side.
    return numbers > 0 && numbers > words;
}

// Unused places in `names` are empty views, which channel_for_column_name has to skip.
struct AliasEntry {
    Channel channel;
    std::string_view names[8];
};

// Names other programs (and firmware output channels) give the standard channels, normalised:
// lower case letters and digits only.
const AliasEntry CHANNEL_ALIASES[] = {
    {Channel::rpm, {"rpm", "enginespeed", "enginerpm"}},
    {Channel::map, {"map", "mapkpa", "manifoldpressure", "manifoldabsolutepressure"}},
    {Channel::tps, {"tps", "throttle", "throttleposition", "tpspercent"}},
    {Channel::speed, {"speed", "vss", "vehiclespeed", "vss1"}},
    {Channel::clt, {"clt", "coolant", "coolanttemp", "coolanttemperature", "ect"}},
    {Channel::iat, {"iat", "mat", "intaketemp", "airtemp", "intakeairtemperature"}},
    {Channel::afr, {"afr", "afr1", "airfuelratio"}},
    {Channel::advance, {"advance", "sparkadvance", "ignitionadvance", "spksparkadvance"}},
    {Channel::pulse, {"pulse", "pw", "pw1", "pulsewidth", "pulsewidth1"}},
    {Channel::battery, {"battery", "batteryvoltage", "batt", "battv", "batteryv", "voltage"}},
};

// Expects a normalised name. Forms such as "times" and "timesec" arise from "Time (s)" and "Time
// (sec)" when a units line is present, because set_columns then leaves the suffix on the name.
bool is_time_name(std::string_view norm) {
    return norm == "time" || norm == "timestamp" || norm == "tiempo" || norm == "seconds" ||
           norm == "sec" || norm == "secs" || norm == "times" || norm == "timesec" ||
           norm == "offset";
}

// "MAP [kPa]", "Time (s)" → name and unit.
std::pair<std::string, std::string> split_unit_suffix(const std::string& cell) {
    if (cell.size() >= 3) {
        const char last = cell.back();
        const char open = last == ']' ? '[' : (last == ')' ? '(' : '\0');
        if (open) {
            // The last opening bracket is used, so "Temp (air) (C)" splits into "Temp (air)" and
            // "C". A cell that is nothing but "(s)" has no name before the bracket and stays
            // whole.
            const std::size_t at = cell.rfind(open);
            if (at != std::string::npos && at > 0) {
                const std::string_view name = trim(std::string_view(cell).substr(0, at));
                const std::string_view unit =
                    trim(std::string_view(cell).substr(at + 1, cell.size() - at - 2));
                if (!name.empty() && !unit.empty()) return {std::string(name), std::string(unit)};
            }
        }
    }
    return {cell, {}};
}

std::string clip(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// A header line with control bytes (NUL above all) is a binary file that happens to hold line
// feeds, a compressed log say; its "names" would be garbage.
void check_text_header(std::string_view line) {
    // Tab is the one control byte let through, as it may be the separator.
    for (const char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
            throw DataError(
                "El archivo no es un registro de texto: su línea de cabecera tiene bytes "
                "binarios (¿un archivo comprimido?).");
    }
    // Valid UTF-8 must leave here: its continuation bytes can fall in 0x80–0x9F and would fail the
    // test below.
    if (text::is_valid_utf8(line)) return;
    // Read as Latin-1, the bytes 0x80–0x9F are control characters too.
    for (const char ch : line) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 && byte <= 0x9F)
            throw DataError(
                "El archivo no es un registro de texto: su línea de cabecera no es UTF-8 ni "
                "Latin-1.");
    }
}

// Call feed as often as needed, with `at_end` set on the last call, then finish once, since it
// moves the result out. After each feed the caller must present the bytes beyond consumed() again,
// at the front of the next piece.
class LogParser {
public:
    // The size only serves to reserve memory; 0 means it is unknown.
    explicit LogParser(std::uint64_t total_bytes) : total_bytes_(total_bytes) {}

    // Whole lines of `bytes` (the text after its last line feed waits for more).
    void feed(std::string_view bytes, bool at_end) {
        std::size_t start = 0;
        while (start < bytes.size()) {
            const void* hit = std::memchr(bytes.data() + start, '\n', bytes.size() - start);
            if (!hit) break;
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
            line(bytes.substr(start, end - start), false);
            start = end + 1;
        }
        // Text without a line feed is parsed only at the end of the input and is flagged, because
        // its last cell may be incomplete.
        if (at_end && start < bytes.size()) line(bytes.substr(start), true);
        consumed_ = start;
    }
    std::size_t consumed() const { return consumed_; }

    LogData finish() {
        // A short file can end before two rows have confirmed each other; a single numeric line
        // still pending then counts as the first row.
        if (!header_done_) decide_header(pending_data_);
        // Must come before shrink, as it may add a column.
        finish_time();
        shrink();
        return std::move(log_);
    }

private:
    void line(std::string_view text, bool unterminated) {
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // The 1 stands for the line feed. The total is used only to estimate the rows still to
        // come, so a removed carriage return does not matter.
        bytes_seen_ += text.size() + 1;
        if (header_done_) {
            data_line(text, unterminated);
            return;
        }
        preamble_.emplace_back(text);
        preamble_bytes_ += text.size();
        preamble_cut_ = unterminated;
        // A numeric line starts the rows only when the next one is numeric too: some programs
        // put a line of channel numbers above the names.
        if (!is_comment(text) && !is_marker(text)) {
            const char sep = separator_of(text);
            const bool data = is_data_line(text, sep);
            if (pending_data_) {
                if (data && sep == separator_of(preamble_[*pending_data_])) {
                    decide_header(pending_data_);
                    return;
                }
                pending_data_.reset();
            }
            // Also reached after a reset: a numeric line with a different separator becomes the
            // new candidate itself.
            if (data) pending_data_ = preamble_.size() - 1;
        }
        // Past either limit the header is chosen from what is held, so a file without recognisable
        // rows does not pile up in memory.
        if (preamble_.size() >= PREAMBLE_LINES || preamble_bytes_ >= PREAMBLE_BYTES)
            decide_header(pending_data_);
    }

    // `data` is the first row when one was found. The header is the first line of that row's
    // shape that is no row itself (or, with no row yet, the first line of two or more cells); the
    // line right after it is a units line when it comes before the rows.
    void decide_header(std::optional<std::size_t> data) {
        header_done_ = true;
        std::vector<std::string> lines = std::move(preamble_);
        preamble_.clear();
        const std::size_t end = data.value_or(lines.size());
        std::optional<std::size_t> header;
        if (data) {
            sep_ = separator_of(lines[*data]);
            const std::size_t width = cell_count(lines[*data], sep_);
            // The first search wants the row's separator and its exact number of cells, which
            // passes over titles and free text above the names.
            for (std::size_t i = 0; i < end && !header; ++i)
                if (!is_comment(lines[i]) && !is_marker(lines[i]) &&
                    separator_of(lines[i]) == sep_ && cell_count(lines[i], sep_) == width &&
                    !is_data_line(lines[i], sep_))
                    header = i;
            // If no line has that shape, the nearest line above the row that is no comment or
            // marker is taken.
            for (std::size_t i = end; i-- > 0 && !header;)
                if (!is_comment(lines[i]) && !is_marker(lines[i])) header = i;
        } else {
            for (std::size_t i = 0; i < end && !header; ++i)
                if (!is_comment(lines[i]) && cell_count(lines[i], separator_of(lines[i])) >= 2)
                    header = i;
        }
        if (!header)
            throw DataError(
                "El registro no tiene una línea de cabecera con los nombres de los canales.");
        check_text_header(lines[*header]);
        // A header that is no UTF-8 is Latin-1, as definition files are read ("°C" as 0xB0).
        const bool latin1 = !text::is_valid_utf8(lines[*header]) ||
                            (*header + 1 < end && !text::is_valid_utf8(lines[*header + 1]));
        // Converts the notes, the header and the line after it, but stops before the first row.
        // This has to happen before names, units and notes are cut out of these lines.
        if (latin1)
            for (std::size_t i = 0; i <= *header + 1 && i < end; ++i)
                lines[i] = definition_text_as_utf8(lines[i]);
        // Replaces the separator taken from the row; when no row was found, this is where it is
        // first set. Later rows are cut with it.
        sep_ = separator_of(lines[*header]);
        // Lines above the header become notes: their filled cells joined by single spaces, without
        // the quotes.
        for (std::size_t i = 0; i < *header; ++i) {
            const std::string_view note = trim(lines[i]);
            if (note.empty() || log_.notes.size() >= MAX_NOTES) continue;
            std::string clean;
            for (const std::string& cell : split_text_cells(note, sep_)) {
                if (cell.empty()) continue;
                if (!clean.empty()) clean += ' ';
                clean += cell;
            }
            if (!clean.empty()) log_.notes.push_back(clip(std::move(clean), MAX_NOTE_LENGTH));
        }
        std::vector<std::string> names = split_text_cells(lines[*header], sep_);
        if (names.size() > MAX_COLUMNS)
            throw DataError("El registro tiene demasiadas columnas (más de " +
                            text::integer(static_cast<std::int64_t>(MAX_COLUMNS)) + ").");
        std::vector<std::string> units;
        // The test against `end` keeps the first row from being taken for units when it directly
        // follows the names.
        if (*header + 1 < end && !is_comment(lines[*header + 1]))
            units = split_text_cells(lines[*header + 1], sep_);
        set_columns(names, units);
        if (data) {
            estimate_rows(lines[*data].size() + 1);
            // The held lines include the confirming row, so they all go through data_line before
            // any new line does. Only the last one can be a cut line.
            for (std::size_t i = *data; i < lines.size(); ++i)
                data_line(lines[i], preamble_cut_ && i + 1 == lines.size());
        }
    }

    void set_columns(const std::vector<std::string>& header,
                     const std::vector<std::string>& units) {
        struct Named {
            std::string name, unit;
        };
        std::vector<Named> named;
        for (std::size_t i = 0; i < header.size(); ++i) {
            // A unit from the units line wins, and the name then keeps its full text. Only without
            // one is "MAP [kPa]" split into "MAP" and "kPa".
            const std::string unit = i < units.size() ? units[i] : std::string();
            auto [name, suffix_unit] =
                unit.empty() ? split_unit_suffix(header[i]) : std::pair{header[i], std::string()};
            // An unnamed third column becomes "Columna 3".
            if (name.empty()) name = "Columna " + text::integer(static_cast<std::int64_t>(i + 1));
            named.push_back({clip(name, MAX_NAME_LENGTH),
                             clip(unit.empty() ? suffix_unit : unit, MAX_NAME_LENGTH)});
        }
        width_ = named.size();
        // The first name that fits becomes the time axis; later ones stay ordinary columns.
        for (std::size_t i = 0; i < named.size() && !time_index_; ++i)
            if (is_time_name(normalized(named[i].name))) time_index_ = i;
        if (time_index_) {
            const Named& t = named[*time_index_];
            log_.time_name = t.name;
            const std::string unit = normalized(t.unit);
            // Milliseconds are turned into seconds, so 1500 is stored as 1.5. Any other unit
            // leaves the numbers as written.
            if (unit == "ms") time_scale_ = 0.001;
            log_.time_kind = normalized(t.name) == "timestamp" ? LogTimeKind::epoch_seconds
                                                               : LogTimeKind::seconds;
        } else {
            log_.time_name = "Fila";
            log_.time_kind = LogTimeKind::row_number;
        }
        // Maps a cell's place in the row to its column, with -1 for time, which has no column
        // here: "Time,RPM,MAP" gives -1, 0, 1.
        column_of_cell_.assign(width_, -1);
        for (std::size_t i = 0; i < named.size(); ++i) {
            if (time_index_ && i == *time_index_) continue;
            LogColumn column{named[i].name, named[i].unit, {}};
            // A column without a unit gets the usual one of the standard channel its name stands
            // for, if there is one.
            if (column.unit.empty())
                if (const auto channel = channel_for_column_name(column.name))
                    column.unit = channel_info(*channel).unit;
            column_of_cell_[i] = static_cast<int>(log_.columns.size());
            log_.columns.push_back(std::move(column));
        }
        values_.resize(log_.columns.size());
    }

    void estimate_rows(std::size_t first_row_bytes) {
        // With an unknown size nothing is reserved and the vectors grow as rows arrive.
        if (total_bytes_ == 0 || first_row_bytes == 0) return;
        const std::uint64_t left = total_bytes_ > bytes_seen_ ? total_bytes_ - bytes_seen_ : 0;
        // Rows differ a little in length: leave some room rather than grow by doubling.
        const std::uint64_t guess = left / first_row_bytes + left / first_row_bytes / 8 + 16;
        const std::size_t rows = static_cast<std::size_t>(std::min<std::uint64_t>(guess, 1u << 26));
        log_.time.reserve(rows);
        for (LogColumn& column : log_.columns) column.values.reserve(rows);
    }

    void data_line(std::string_view text, bool unterminated) {
        if (text.empty()) return;
        if (is_marker(text)) {
            if (log_.markers.size() < MAX_MARKERS) {
                std::string label;
                for (const std::string& cell : split_text_cells(trim(text), sep_))
                    if (!cell.empty()) label += (label.empty() ? "" : " ") + cell;
                // The time is filled in by finish_time, since the axis may still change to row
                // numbers; until then marker_rows_ remembers how many rows came before.
                log_.markers.push_back({NAN, clip(std::move(label), MAX_NOTE_LENGTH)});
                marker_rows_.push_back(log_.time.size());
            }
            return;
        }
        const char first = text.front();
        // A leading ";" is not treated as a comment here: in a log separated by semicolons it
        // follows an empty first cell.
        if (first == '#' || (first == '/' && text.starts_with("//"))) return;

        // Clears the previous row's numbers, so cells missing from a short row read as no value.
        std::fill(values_.begin(), values_.end(), NO_VALUE);
        double time = NAN;
        std::size_t cells = 0, pos = 0;
        // Cells beyond the header's width are ignored.
        while (pos <= text.size() && cells < width_) {
            const std::string_view cell = next_cell(text, pos, sep_);
            // The count already includes this cell, so the test below lets an unended line keep
            // its last value when the row has its full width.
            const std::size_t index = cells++;
            // The last cell of a cut line may itself be cut: it counts as no value.
            if (unterminated && pos > text.size() && cells < width_) break;
            const auto number = cell_number(cell);
            // The time cell must leave the loop here, because its entry in column_of_cell_ is -1
            // and no valid index.
            if (time_index_ && index == *time_index_) {
                if (number) time = *number * time_scale_;
                continue;
            }
            if (number) values_[column_of_cell_[index]] = static_cast<float>(*number);
        }
        // With 10 columns a row of 4 cells is skipped and one of 5 is kept. Where there is a time
        // column, a row without a finite time is skipped as well, since the searches by time need
        // one.
        if (cells * 2 < width_ || (time_index_ && !std::isfinite(time))) {
            ++log_.skipped_lines;
            return;
        }
        if (!time_index_) time = static_cast<double>(log_.time.size());
        // Equal times are allowed. A single step back is enough to make finish_time drop the time
        // axis for the whole log.
        if (!log_.time.empty() && time < log_.time.back()) ordered_ = false;
        // Time and every column grow by one entry together, which keeps a row index valid across
        // all of them.
        log_.time.push_back(time);
        for (std::size_t c = 0; c < values_.size(); ++c)
            log_.columns[c].values.push_back(values_[c]);
    }

    // A time column that goes back (a reset, a clock change) keeps its values as an ordinary
    // column, and the rows are drawn by their number instead.
    void finish_time() {
        if (!ordered_) {
            LogColumn column{log_.time_name, {}, {}};
            column.values.reserve(log_.time.size());
            for (double t : log_.time) column.values.push_back(static_cast<float>(t));
            // Inserting at the front shifts every column index, so column_of_cell_ no longer fits
            // and no row may be added after this.
            log_.columns.insert(log_.columns.begin(), std::move(column));
            for (std::size_t i = 0; i < log_.time.size(); ++i)
                log_.time[i] = static_cast<double>(i);
            log_.time_name = "Fila";
            log_.time_kind = LogTimeKind::row_number;
        }
        // Runs after the axis is final. A marker takes the time of the row before it: after 5 rows
        // that is index 4. One ahead of all rows takes the first row's time, and a log without
        // rows gives 0.
        for (std::size_t i = 0; i < log_.markers.size(); ++i) {
            const std::size_t row = marker_rows_[i];
            log_.markers[i].time =
                log_.time.empty() ? 0.0 : log_.time[row == 0 ? 0 : std::min(row, log_.rows()) - 1];
        }
    }

    void shrink() {
        auto fit = [](auto& v) {
            // Shrinking may copy the data, so spare room of up to a sixteenth plus 1024 entries is
            // left: 160,000 rows may keep space for 171,024.
            if (v.capacity() > v.size() + v.size() / 16 + 1024) v.shrink_to_fit();
        };
        fit(log_.time);
        for (LogColumn& column : log_.columns) fit(column.values);
    }

    LogData log_;
    std::uint64_t total_bytes_;
    std::uint64_t bytes_seen_ = 0;
    std::size_t consumed_ = 0;
    bool header_done_ = false;
    std::vector<std::string> preamble_;
    std::size_t preamble_bytes_ = 0;
    char sep_ = ',';
    // Cells per row as the header has them, the time cell included.
    std::size_t width_ = 0;
    std::optional<std::size_t> time_index_;
    double time_scale_ = 1.0;
    std::vector<int> column_of_cell_;
    // Values of the row being read, one per column, reused from line to line.
    std::vector<float> values_;
    // Runs parallel to log_.markers: the number of rows stored when each marker was met.
    std::vector<std::size_t> marker_rows_;
    bool ordered_ = true;
    std::optional<std::size_t> pending_data_;  // a numeric preamble line that may start the rows
    bool preamble_cut_ = false;                // the preamble's last line ended the file unended
};

}  // namespace

std::optional<double> LogData::value(std::size_t column, std::size_t row) const {
    // A column or row out of range gives the same empty result as a cell without a value.
    if (column >= columns.size() || row >= columns[column].values.size()) return std::nullopt;
    const float v = columns[column].values[row];
    if (std::isnan(v)) return std::nullopt;
    // The number the file wrote (31.8), not the float's binary neighbour (31.799999237060547):
    // the float's shortest decimal form read back as a double.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, v);
    // The plain conversion stays as the answer if the decimal form cannot be written.
    double exact = static_cast<double>(v);
    if (written.ec == std::errc()) std::from_chars(digits, written.ptr, exact);
    return exact;
}

// Ignores case for ASCII letters only; among columns of the same name the first is returned.
std::optional<std::size_t> LogData::find_column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& n = columns[i].name;
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            }))
            return i;
    }
    return std::nullopt;
}

// The first column with a fitting name wins, so with both "AFR" and "AFR1" present the one further
// left is used.
std::optional<std::size_t> LogData::channel_column(Channel channel) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (channel_for_column_name(columns[i].name) == channel) return i;
    return std::nullopt;
}

// Gives the last row at or before `t`: with times 0, 1, 2 and t = 1.5 the search stops at index 2
// and the result is 1. A time before the first row gives row 0, so only an empty log has no
// answer.
std::optional<std::size_t> LogData::row_at(double t) const {
    if (time.empty()) return std::nullopt;
    const auto it = std::upper_bound(time.begin(), time.end(), t);
    if (it == time.begin()) return 0;
    return static_cast<std::size_t>(it - time.begin()) - 1;
}

// Counts capacity rather than size, so memory reserved but not filled is included.
std::size_t LogData::memory_bytes() const {
    std::size_t bytes = sizeof(LogData) + time.capacity() * sizeof(double) + time_name.capacity();
    for (const LogColumn& c : columns)
        bytes += sizeof(LogColumn) + c.values.capacity() * sizeof(float) + c.name.capacity() +
                 c.unit.capacity();
    for (const LogMarker& m : markers) bytes += sizeof(LogMarker) + m.label.capacity();
    for (const std::string& n : notes) bytes += sizeof(std::string) + n.capacity();
    return bytes;
}

// The whole normalised name must equal an alias: "Engine RPM" is found, "RPM limit" is not.
std::optional<Channel> channel_for_column_name(std::string_view name) {
    const std::string norm = normalized(name);
    if (norm.empty()) return std::nullopt;
    for (const AliasEntry& entry : CHANNEL_ALIASES)
        for (std::string_view alias : entry.names)
            if (!alias.empty() && alias == norm) return entry.channel;
    return std::nullopt;
}

LogData parse_log_text(std::string_view bytes) {
    LogParser parser(bytes.size());
    parser.feed(bytes, true);
    return parser.finish();
}

// An empty result means the read was cancelled; failures are reported by exceptions.
std::optional<LogData> read_log_file(const std::filesystem::path& path,
                                     const LogReadOptions& options) {
    const FileHandle file = open_for_reading(path);
    std::error_code size_error;
    const std::uint64_t total = std::filesystem::file_size(path, size_error);
    LogParser parser(size_error ? 0 : total);

    std::string buffer;
    std::size_t held = 0;  // bytes of an unfinished line carried into the next read
    std::uint64_t done = 0, reported = 0;
    // Progress is reported about 200 times for a large file and at least 1 MiB apart for a small
    // one: 1,000,000,000 bytes give steps of 5,000,000.
    const std::uint64_t report_step = std::max<std::uint64_t>(total / 200, READ_CHUNK);
    if (options.progress) options.progress(0, total);
    for (;;) {
        // Checked once per chunk, so a cancel takes effect before the next read.
        if (options.cancel && options.cancel->load(std::memory_order_relaxed)) return std::nullopt;
        // The carried bytes stay at the front and the new chunk goes behind them; a line longer
        // than a chunk makes the buffer grow.
        buffer.resize(held + READ_CHUNK);
        const std::size_t got = std::fread(buffer.data() + held, 1, READ_CHUNK, file.get());
        if (got == 0 && std::ferror(file.get())) throw FileError(system_error_text(EIO, path));
        // fread returns less than asked for only at the end of the file or on an error, so a short
        // read is the last one.
        const bool at_end = got < READ_CHUNK;
        const std::size_t filled = held + got;
        parser.feed(std::string_view(buffer.data(), filled), at_end);
        const std::size_t consumed = parser.consumed();
        held = filled - consumed;
        if (held > MAX_LINE_BYTES)
            throw DataError(
                "El registro tiene una línea de más de 16 MB: no es un registro de texto.");
        // The unfinished line moves to the front for the next read. Source and target may overlap,
        // hence memmove; if nothing was consumed it is already there.
        if (held > 0 && consumed > 0) std::memmove(buffer.data(), buffer.data() + consumed, held);
        done += got;
        if (options.progress && (done - reported >= report_step || at_end)) {
            // A file still being written can yield more than its size at the start, so the total
            // is raised to keep progress from passing it.
            options.progress(done, std::max(total, done));
            reported = done;
        }
        if (at_end) break;
    }
    return parser.finish();
}

}  // namespace qz

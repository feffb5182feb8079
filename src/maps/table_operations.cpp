/*
 * Edits a rectangle of a map's cells in memory and turns cells into tab-separated text and back.
 * Each edit first asks rect_fits, because read_block and write_block index the rows without
 * checking. The arithmetic edits go through change_cells, which computes on a copy and stores it
 * once every result has proved finite; smoothing does the same with a second, unchanged copy to
 * read from. Interpolation checks its anchors instead and then writes in place. A paste is
 * measured, checked for shape and parsed in full before the map is touched. A returned message
 * means refusal, nullopt means done, and nothing is kept between calls.
 */
#include "maps/table_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

// These messages are returned directly as a TableRefusal, which copies the text into its own
// string; success is nullopt, so a caller tests for the presence of a message, not for its
// content.
constexpr const char* OUTSIDE = "La selección está fuera de la tabla";
constexpr const char* NOT_FINITE_RESULT =
    "El resultado no sería un número finito; no se cambió nada";
constexpr const char* NOT_FINITE_VALUE = "El valor debe ser un número finito";
constexpr const char* ENDS_NOT_FINITE =
    "Los extremos de la selección deben ser números finitos para interpolar";

std::string count_text(int value) {
    return text::integer(value);
}

// Applies `change` to every finite cell of the rectangle, or to none when any result would not
// be finite.
template <class Change>
TableRefusal change_cells(MapData& map, const CellRect& rect, Change change) {
    // This check has to come first: read_block and write_block below trust the rectangle and would
    // index past the rows if it did not fit.
    if (!rect_fits(map, rect)) return OUTSIDE;
    CellBlock block = read_block(map, rect);
    for (auto& row : block) {
        for (double& cell : row) {
            // The skip sits here rather than in the callers, so a NaN cell stays NaN even under
            // set_cells, whose change ignores the old value.
            if (!std::isfinite(cell)) continue;
            const double result = change(cell);
            // Returning here drops the local copy, so cells already computed in this loop never
            // reach the map. Adding 1e308 to the cells 5 and 1e308 refuses both, although the
            // first result was finite.
            if (!std::isfinite(result)) return NOT_FINITE_RESULT;
            cell = result;
        }
    }
    write_block(map, rect, block);
    return std::nullopt;
}

// Where each of `count` positions from `first` stands between the two ends, 0 to 1: from the
// bins when they run strictly one way across the range, else evenly.
std::vector<double> positions(const std::optional<MapAxis>& axis, int first, int count) {
    std::vector<double> t(static_cast<std::size_t>(count));
    const int last = first + count - 1;
    // The axis may hold fewer bins than the map has cells, so its size is tested against the last
    // index needed. A single position has no span to divide by and takes the even path, which
    // gives it 0.
    bool from_bins = axis && static_cast<int>(axis->values.size()) > last && count > 1;
    if (from_bins) {
        const auto& bins = axis->values;
        const double span = bins[std::size_t(last)] - bins[std::size_t(first)];
        for (int i = first; i < last && from_bins; ++i) {
            const double step = bins[std::size_t(i) + 1] - bins[std::size_t(i)];
            // Every step must have the sign of the whole span, so rising and falling bins both
            // pass, while a repeated bin or a turn does not. Bins 1000, 3000, 2000, 4000 have a
            // span of +3000 but one step of −1000, so the cells count as evenly spaced.
            if (!std::isfinite(step) || step == 0.0 || (step > 0) != (span > 0)) from_bins = false;
        }
        // Steps can all be finite while their total overflows; such an axis also falls through to
        // even spacing. Otherwise bins 1000, 2000, 4000 give 0, 1/3 and 1, and falling bins 100,
        // 60, 20 give 0, 0.5 and 1, since both differences are negative.
        if (from_bins && std::isfinite(span)) {
            for (int i = 0; i < count; ++i)
                t[std::size_t(i)] =
                    (bins[std::size_t(first + i)] - bins[std::size_t(first)]) / span;
            t.back() = 1.0;
            return t;
        }
    }
    // Even spacing: four positions give 0, 1/3, 2/3 and 1. The test on count avoids dividing by
    // zero when there is one position.
    for (int i = 0; i < count; ++i) t[std::size_t(i)] = count > 1 ? double(i) / (count - 1) : 0.0;
    return t;
}

double lerp(double a, double b, double t) {
    // Exact at both ends, so the selection's edges keep their values, and never beyond the
    // larger of the two: no overflow between huge anchors.
    if (t == 0.0) return a;
    if (t == 1.0) return b;
    // For a = −1e308 and b = 1e308 the difference is infinite, so the weighted form is used and t
    // = 0.5 gives −5e307 + 5e307 = 0.
    const double span = b - a;
    // The usual form keeps a flat run exactly flat; the weighted one serves anchors so far apart
    // that their difference overflows.
    return std::isfinite(span) ? a + span * t : (1.0 - t) * a + t * b;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The text as the user will read it in a message: at most 20 characters.
std::string shown(std::string_view cell) {
    std::string out;
    std::size_t pos = 0;
    int chars = 0;
    // Counts decoded characters, not bytes, so the cut falls between characters and an accented
    // letter is not split in two.
    while (pos < cell.size() && chars < 20) {
        const auto step = text::decode_utf8_at(cell, pos);
        pos += step.length;
        ++chars;
    }
    out = text::utf8_replace_invalid(cell.substr(0, pos));
    // The ellipsis appears only when some of the cell was left out; a cell of exactly 20
    // characters is shown without it.
    if (pos < cell.size()) out += "…";
    return out;
}

// The lines of pasted text: a last line end does not start another row.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // The loop stops once start reaches the end of the text, so "1\n2\n" gives two lines,
        // while "1\n\n" gives "1" and an empty second line. parse_tsv_block counts lines by the
        // same rule and the two must stay in step.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Removes the CR of a CR LF ending, which would otherwise become part of the row's last
        // cell.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Cells are one more than the tabs, so an empty line still counts as one cell and a trailing tab
// adds an empty cell at the end.
std::size_t count_cells(std::string_view line) {
    std::size_t cells = 1;
    for (char ch : line)
        if (ch == '\t') ++cells;
    return cells;
}

// Takes the pasted size as counts only, so it can be called before any cell has been parsed.
// Negative room is shown as 0.
std::string too_large(std::size_t rows, std::size_t cols, int max_rows, int max_cols) {
    return "El bloque pegado (" + text::integer(std::int64_t(rows)) + " × " +
           text::integer(std::int64_t(cols)) + ") no cabe: desde la celda elegida solo quedan " +
           count_text(std::max(0, max_rows)) + " × " + count_text(std::max(0, max_cols)) +
           " celdas";
}

}  // namespace

// The precondition for read_block and write_block. Negative and inverted rectangles are rejected
// first, which makes the conversions to std::size_t further down valid.
bool rect_fits(const MapData& map, const CellRect& rect) {
    if (rect.top < 0 || rect.left < 0 || rect.bottom < rect.top || rect.right < rect.left)
        return false;
    if (rect.bottom >= map.rows || rect.right >= map.cols) return false;
    // The map's declared rows and cols are separate from the vectors that hold its cells, so the
    // stored sizes are tested as well. Only the rows the rectangle touches are looked at; a short
    // row elsewhere does not matter.
    if (static_cast<std::size_t>(rect.bottom) >= map.values.size()) return false;
    for (int r = rect.top; r <= rect.bottom; ++r)
        if (static_cast<std::size_t>(rect.right) >= map.values[std::size_t(r)].size()) return false;
    return true;
}

// Returns a copy, so callers can change it freely without touching the map. The rectangle must
// already have passed rect_fits.
CellBlock read_block(const MapData& map, const CellRect& rect) {
    CellBlock block;
    block.reserve(std::size_t(rect.row_count()));
    for (int r = rect.top; r <= rect.bottom; ++r) {
        const auto& row = map.values[std::size_t(r)];
        // The right column is included but an iterator range excludes its end, hence the + 1: left
        // 2 and right 4 copy columns 2, 3 and 4.
        block.emplace_back(row.begin() + rect.left, row.begin() + rect.right + 1);
    }
    return block;
}

// Only the top-left corner of the rectangle is used; how far the writing reaches comes from the
// block's own size, so the block must match the area that was checked.
void write_block(MapData& map, const CellRect& rect, const CellBlock& block) {
    for (std::size_t r = 0; r < block.size(); ++r) {
        auto& row = map.values[std::size_t(rect.top) + r];
        for (std::size_t c = 0; c < block[r].size(); ++c)
            row[std::size_t(rect.left) + c] = block[r][c];
    }
}

TableRefusal set_cells(MapData& map, const CellRect& rect, double value) {
    if (!std::isfinite(value)) return NOT_FINITE_VALUE;
    return change_cells(map, rect, [value](double) { return value; });
}

TableRefusal add_to_cells(MapData& map, const CellRect& rect, double delta) {
    if (!std::isfinite(delta)) return NOT_FINITE_VALUE;
    return change_cells(map, rect, [delta](double v) { return v + delta; });
}

TableRefusal scale_cells(MapData& map, const CellRect& rect, double percent) {
    if (!std::isfinite(percent)) return NOT_FINITE_VALUE;
    // percent = 12.5 gives a factor of 1.125, so a cell of 8 becomes 9; −100 gives 0 and clears
    // the finite cells to zero.
    const double factor = 1.0 + percent / 100.0;
    return change_cells(map, rect, [factor](double v) { return v * factor; });
}

TableRefusal interpolate_cells(MapData& map, const CellRect& rect,
                               InterpolationDirection direction) {
    if (!rect_fits(map, rect)) return OUTSIDE;
    const int rows = rect.row_count();
    const int cols = rect.col_count();
    // Phrased as "not the other direction" so that both sets the two flags, and then needs at
    // least two columns and two rows.
    const bool across = direction != InterpolationDirection::vertical;
    const bool down = direction != InterpolationDirection::horizontal;
    if (across && cols < 2)
        return direction == InterpolationDirection::both
                   ? "Para interpolar en las dos direcciones selecciona al menos dos filas y dos "
                     "columnas"
                   : "Para interpolar en horizontal selecciona al menos dos columnas";
    if (down && rows < 2)
        return direction == InterpolationDirection::both
                   ? "Para interpolar en las dos direcciones selecciona al menos dos filas y dos "
                     "columnas"
                   : "Para interpolar en vertical selecciona al menos dos filas";

    const auto top = std::size_t(rect.top);
    const auto bottom = std::size_t(rect.bottom);
    const auto left = std::size_t(rect.left);
    const auto right = std::size_t(rect.right);
    auto& cells = map.values;

    // The anchors first: nothing is written unless every one of them is a number. The weighted
    // form (1 − t)·a + t·b of finite anchors is finite and exact at both ends, so once they pass,
    // every cell can be written in place.
    if (direction == InterpolationDirection::both) {
        // The surface depends on the four corners alone, so the other edge cells may be non-finite
        // here; the one-way directions below need both ends of every row or column.
        for (double corner :
             {cells[top][left], cells[top][right], cells[bottom][left], cells[bottom][right]})
            if (!std::isfinite(corner)) return ENDS_NOT_FINITE;
    } else if (across) {
        for (std::size_t r = top; r <= bottom; ++r)
            if (!std::isfinite(cells[r][left]) || !std::isfinite(cells[r][right]))
                return ENDS_NOT_FINITE;
    } else {
        for (std::size_t c = left; c <= right; ++c)
            if (!std::isfinite(cells[top][c]) || !std::isfinite(cells[bottom][c]))
                return ENDS_NOT_FINITE;
    }

    // Positions are relative to the selection: index 0 is its left column or top row, whatever its
    // place in the map. That is why the loops below subtract left or top before indexing.
    const std::vector<double> tc = positions(map.col_axis, rect.left, cols);
    const std::vector<double> tr = positions(map.row_axis, rect.top, rows);
    if (direction == InterpolationDirection::horizontal) {
        for (std::size_t r = top; r <= bottom; ++r) {
            double* row = cells[r].data();
            const double a = row[left];
            const double b = row[right];
            // The end columns are the anchors and are left out of the loop, so a selection two
            // columns wide passes without changing a cell.
            for (std::size_t c = left + 1; c < right; ++c)
                if (std::isfinite(row[c])) row[c] = lerp(a, b, tc[c - left]);
        }
        return std::nullopt;
    }
    // Vertical and both: the top and bottom edges of the result, then each row between them.
    std::vector<double> upper(cells[top].begin() + rect.left, cells[top].begin() + rect.right + 1);
    // Both edges are copied because the loop below also writes the top and bottom rows of the map;
    // reading the anchors from there would mix old and new values.
    std::vector<double> lower(cells[bottom].begin() + rect.left,
                              cells[bottom].begin() + rect.right + 1);
    if (direction == InterpolationDirection::both) {
        const double tl = upper.front(), trc = upper.back(), bl = lower.front(), br = lower.back();
        for (std::size_t i = 0; i < upper.size(); ++i) {
            // Replaces the copied edges with straight lines between the corners. With 10 and 20 on
            // top and 30 and 40 below, the middle of the edges is 15 and 35, and the centre of the
            // surface then comes out as 25.
            upper[i] = lerp(tl, trc, tc[i]);
            lower[i] = lerp(bl, br, tc[i]);
        }
    }
    for (std::size_t r = top; r <= bottom; ++r) {
        double* row = cells[r].data() + left;
        const double t = tr[r - top];
        for (std::size_t i = 0; i < upper.size(); ++i)
            if (std::isfinite(row[i])) row[i] = lerp(upper[i], lower[i], t);
    }
    return std::nullopt;
}

TableRefusal smooth_cells(MapData& map, const CellRect& rect) {
    if (!rect_fits(map, rect)) return OUTSIDE;
    const CellBlock source = read_block(map, rect);
    // Results go into a second copy while source stays as it was, so a cell's mean does not depend
    // on neighbours already smoothed.
    CellBlock block = source;
    const int rows = rect.row_count();
    const int cols = rect.col_count();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!std::isfinite(source[std::size_t(r)][std::size_t(c)])) continue;
            // Each neighbour is divided first, so that a sum of huge values cannot overflow.
            double mean = 0.0;
            int count = 0;
            // The window is clipped to the selection, not to the map: a corner cell averages at
            // most four cells. The centre is finite at this point, so count is at least 1 and the
            // division below is defined.
            for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr)
                for (int cc = std::max(0, c - 1); cc <= std::min(cols - 1, c + 1); ++cc)
                    if (std::isfinite(source[std::size_t(rr)][std::size_t(cc)])) ++count;
            double sum = 0.0;
            for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr)
                for (int cc = std::max(0, c - 1); cc <= std::min(cols - 1, c + 1); ++cc) {
                    const double v = source[std::size_t(rr)][std::size_t(cc)];
                    if (std::isfinite(v)) sum += v;
                }
            mean = sum / count;
            // The plain sum is tried first and the divided form is used only when it overflows.
            // Nine cells of 1e308 sum to infinity, but nine shares of 1e308 / 9 add up to about
            // 1e308.
            if (!std::isfinite(mean)) {
                mean = 0.0;
                for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr)
                    for (int cc = std::max(0, c - 1); cc <= std::min(cols - 1, c + 1); ++cc) {
                        const double v = source[std::size_t(rr)][std::size_t(cc)];
                        if (std::isfinite(v)) mean += v / count;
                    }
            }
            if (!std::isfinite(mean)) return NOT_FINITE_RESULT;
            block[std::size_t(r)][std::size_t(c)] = mean;
        }
    }
    write_block(map, rect, block);
    return std::nullopt;
}

std::optional<double> parse_cell_text(std::string_view raw) {
    const std::string valid = text::utf8_replace_invalid(raw);
    const std::string_view trimmed = text::trim_unicode_space(valid);
    std::string number(trimmed);
    const auto comma = number.find(',');
    // A comma becomes the decimal point only when it is the one separator: "14,7" reads as 14.7
    // and "1,234" as 1.234, while "1,234.5" and "1,2,3" go to the parser unchanged.
    if (comma != std::string::npos && number.find('.') == std::string::npos &&
        number.find(',', comma + 1) == std::string::npos)
        number[comma] = '.';
    const std::optional<double> value = text::parse_decimal(number);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

ParsedBlock parse_tsv_block(std::string_view text, int max_rows, int max_cols) {
    ParsedBlock parsed;
    // The size first, without storing anything: a clipboard of a million lines is refused as
    // cheaply as one of two.
    std::size_t line_count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++line_count) {
        const std::size_t end = text.find('\n', pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    if (line_count > std::size_t(std::max(0, max_rows))) {
        // The search returns npos for text without a line end, and the minimum turns that into the
        // text's length. The column count in this message comes from the first line alone.
        const std::size_t first_end = std::min(text.find('\n'), text.size());
        parsed.error =
            too_large(line_count, count_cells(text.substr(0, first_end)), max_rows, max_cols);
        return parsed;
    }
    const std::vector<std::string_view> lines = split_lines(text);
    // Only a single blank line counts as nothing to paste, and tabs are blank here too, so a lone
    // row of empty cells gets this message rather than a complaint about its first cell.
    if (lines.empty() || (lines.size() == 1 && trim(lines[0]).empty())) {
        parsed.error = "No hay nada que pegar";
        return parsed;
    }
    const std::size_t cols = count_cells(lines[0]);
    for (std::size_t r = 0; r < lines.size(); ++r) {
        const std::size_t here = count_cells(lines[r]);
        if (here != cols) {
            parsed.error = "El texto pegado no es una tabla rectangular: la fila " +
                           count_text(int(r + 1)) + " tiene " + text::integer(std::int64_t(here)) +
                           " celdas y la primera " + text::integer(std::int64_t(cols));
            return parsed;
        }
    }
    if (lines.size() > std::size_t(std::max(0, max_rows)) ||
        cols > std::size_t(std::max(0, max_cols))) {
        parsed.error = too_large(lines.size(), cols, max_rows, max_cols);
        return parsed;
    }
    CellBlock cells(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        cells[r].reserve(cols);
        std::size_t start = 0;
        for (std::size_t c = 0; c < cols; ++c) {
            // Every line is known to hold exactly cols cells by now, so the last one runs to the
            // end of the line and start is not used after it passes that end.
            std::size_t end = lines[r].find('\t', start);
            if (end == std::string_view::npos) end = lines[r].size();
            const std::string_view cell = lines[r].substr(start, end - start);
            const std::optional<double> value = parse_cell_text(cell);
            if (!value) {
                parsed.error = "El texto pegado no es una tabla de números: «" + shown(cell) +
                               "» en la fila " + text::integer(std::int64_t(r + 1)) + ", columna " +
                               text::integer(std::int64_t(c + 1));
                return parsed;
            }
            cells[r].push_back(*value);
            start = end + 1;
        }
    }
    // Handed over only after the last cell has parsed, so each refusal above leaves cells empty.
    parsed.cells = std::move(cells);
    return parsed;
}

TableRefusal paste_tsv(MapData& map, const CellRect& rect, std::string_view text,
                       CellRect* pasted) {
    if (!rect_fits(map, rect)) return OUTSIDE;
    // The room is measured from the selection's top-left cell to the map's edges, so a pasted
    // block may reach beyond the selection.
    ParsedBlock parsed = parse_tsv_block(text, map.rows - rect.top, map.cols - rect.left);
    if (!parsed.error.empty()) return parsed.error;
    // Both ends are inclusive, hence the − 1: a block of 2 × 4 at row 2, column 3 ends at row 3,
    // column 6. The parser refuses empty text, so cells[0] exists.
    CellRect target{rect.top, rect.left, rect.top + static_cast<int>(parsed.cells.size()) - 1,
                    rect.left + static_cast<int>(parsed.cells[0].size()) - 1};
    if (parsed.cells.size() == 1 && parsed.cells[0].size() == 1) {
        // One number fills the selection, as spreadsheets do.
        target = rect;
        // The filled row is built from cells[0][0] before assign replaces the contents, so the
        // number is read in time.
        parsed.cells.assign(std::size_t(rect.row_count()),
                            std::vector<double>(std::size_t(rect.col_count()), parsed.cells[0][0]));
    }
    write_block(map, target, parsed.cells);
    if (pasted) *pasted = target;
    return std::nullopt;
}

std::string cell_text(double value) {
    return text::shortest(value);
}

std::string cell_text(double value, int decimals) {
    return text::fixed(value, decimals);
}

int table_decimals(const MapData& map) {
    if (map.digits) return std::clamp(*map.digits, 0, 9);
    constexpr int MOST = 3;
    int decimals = 1;
    for (const std::vector<double>& row : map.values)
        for (double v : row) {
            if (!std::isfinite(v)) continue;
            const std::string text = text::shortest(v);
            // An exponent hides how many decimals the number has, so "1e-05" goes straight to the
            // upper limit.
            if (text.find('e') != std::string::npos) return MOST;
            const std::size_t point = text.find('.');
            // Counts the characters after the point: "14.75" gives 2, "35.0" gives 1. The largest
            // count wins, and the scan ends as soon as it reaches three.
            if (point != std::string::npos)
                decimals = std::max(decimals, static_cast<int>(text.size() - point - 1));
            if (decimals >= MOST) return MOST;
        }
    return decimals;
}

std::string copy_tsv(const MapData& map, const CellRect& rect) {
    std::string out;
    // A rectangle that does not fit gives an empty string, whereas one that fits gives at least
    // one line end. Text copied from a non-finite cell is refused when pasted back, because
    // parse_cell_text accepts finite numbers only.
    if (!rect_fits(map, rect)) return out;
    for (int r = rect.top; r <= rect.bottom; ++r) {
        for (int c = rect.left; c <= rect.right; ++c) {
            if (c > rect.left) out += '\t';
            out += cell_text(map.values[std::size_t(r)][std::size_t(c)]);
        }
        out += '\n';
    }
    return out;
}

}  // namespace qz

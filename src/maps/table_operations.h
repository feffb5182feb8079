#pragma once
// Edits of a rectangle of map cells, as a tuner makes them on a table: set, add, scale,
// interpolate, smooth, paste, and the tab-separated text that goes to and from spreadsheets.
//
// Every operation works on the whole rectangle or changes nothing. Cells that are not finite
// numbers (NaN, ±infinity) keep their value, and no operation ever writes one: an operation whose
// result would not be finite is refused with a Spanish message for the user.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_data.h"

namespace qz {

// Rows top..bottom and columns left..right, both ends included.
struct CellRect {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;

    int row_count() const { return bottom - top + 1; }
    int col_count() const { return right - left + 1; }
    bool contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
    bool operator==(const CellRect&) const = default;
};

// The cells of a rectangle, row by row.
using CellBlock = std::vector<std::vector<double>>;

// Empty when the operation was done; otherwise the message that says why nothing changed.
using TableRefusal = std::optional<std::string>;

enum class InterpolationDirection { horizontal, vertical, both };

// True when the rectangle lies inside the map's cells (and the map is rectangular there).
bool rect_fits(const MapData& map, const CellRect& rect);

CellBlock read_block(const MapData& map, const CellRect& rect);
// Writes `block` with its top-left cell at (rect.top, rect.left); the block must fit.
void write_block(MapData& map, const CellRect& rect, const CellBlock& block);

// Every finite cell becomes `value`.
TableRefusal set_cells(MapData& map, const CellRect& rect, double value);
// Every finite cell grows by `delta` (negative to subtract).
TableRefusal add_to_cells(MapData& map, const CellRect& rect, double delta);
// Every finite cell changes by `percent` per cent of itself: +5 multiplies by 1.05, −10 by 0.90.
TableRefusal scale_cells(MapData& map, const CellRect& rect, double percent);

// Straight lines between the ends of each row (horizontal) or column (vertical) of the rectangle,
// or the bilinear surface through its four corners (both). When the map has an axis on that side,
// the bins set the spacing (as the ECU reads the table); otherwise the cells are evenly spaced.
// The ends must be finite; cells inside that are not finite keep their value.
TableRefusal interpolate_cells(MapData& map, const CellRect& rect,
                               InterpolationDirection direction);

// Each finite cell becomes the mean of the finite cells of its 3 × 3 neighbourhood that lie inside
// the rectangle (itself included), all read before any is changed.
TableRefusal smooth_cells(MapData& map, const CellRect& rect);

// Spreadsheet text: rows on lines (LF or CR LF, one line end at the very end allowed), cells
// separated by tabs. A cell is a decimal number with blanks around it allowed and a decimal comma
// taken as a point when it holds no point ("14,7"). At most `max_rows` × `max_cols` cells are
// accepted, so a huge clipboard is refused before it is stored.
struct ParsedBlock {
    CellBlock cells;
    std::string error;  // set when the text is refused; then `cells` is empty
};
ParsedBlock parse_tsv_block(std::string_view text, int max_rows, int max_cols);

// Puts the pasted text with its top-left cell at the rectangle's top-left. One single number fills
// the whole rectangle. A block larger than the room left in the map, or text that is not a table
// of numbers, changes nothing. `pasted` receives the rectangle that changed.
TableRefusal paste_tsv(MapData& map, const CellRect& rect, std::string_view text,
                       CellRect* pasted = nullptr);

// The rectangle as spreadsheet text: cells in their shortest form, separated by tabs, each row
// ended by LF.
std::string copy_tsv(const MapData& map, const CellRect& rect);

// A number typed by the user into a cell: as a pasted cell (decimal point or comma, blanks around).
std::optional<double> parse_cell_text(std::string_view text);

// How a cell's value is copied: its shortest form ("35.0", "1e-05", "nan").
std::string cell_text(double value);
// How a cell's value is shown in a table of `decimals` places: "35.0", "69.3", "nan".
std::string cell_text(double value, int decimals);

// The resolution of the map's cells, in decimals: its `digits` when the file declares them (0 to
// 9), else the decimals its finite cells use in their shortest form, at least one and at most
// three. Every edit is rounded to it, so what a cell shows is what its file will hold.
int table_decimals(const MapData& map);

}  // namespace qz

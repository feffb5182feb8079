#pragma once
// Cell-by-cell comparison of two maps over the area they share.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "maps/map_data.h"

namespace qz {

// A difference this large or larger (as computed in double precision) is listed.
inline constexpr double DIFFERENCE_THRESHOLD = 0.01;

struct CellDifference {
    int row = 0;  // zero-based
    int col = 0;
    double a = 0.0;
    double b = 0.0;

    // Worked out again when asked: the same double every time, and a smaller record for the
    // comparison of two large maps.
    double difference() const { return b - a; }
};

struct MapComparison {
    // The listed cells, row by row, each row column by column; `row` and `col` are map A's.
    std::vector<CellDifference> cells;
    // The largest magnitude of b − a over every compared cell, listed or not; a difference that
    // is not a number leaves it alone. 0 when nothing was compared.
    double maximum = 0.0;
    // Map A's axes when the maps were matched by their bins: they name the cells.
    std::optional<MapAxis> row_axis;
    std::optional<MapAxis> col_axis;
    // Empty when both maps lie on the same cells; else "los ejes no coinciden: …" or
    // "los tamaños no coinciden: …", saying what differs.
    std::string mismatch;
    // True when the maps have axes on both sides that differ: B can then be read at A's bins.
    bool can_interpolate = false;
};

// Two maps with axes on both sides are matched by bin values: a cell of A is compared with the
// cell of B at the same row and column bins, and cells whose bins B lacks are not compared. Maps
// without axes are compared over their overlap: the smaller row count by the smaller column
// count; a cell missing from a short row is not compared. Either way `mismatch` says when the
// sizes or bins differ.
MapComparison compare_map_cells(const MapData& a, const MapData& b);

// Map B read at map A's bins: each cell of the result is B's bilinear value at A's row and column
// bins (held at B's edge bins beyond them), on A's axes. Needs rising or falling axes on both
// sides of both maps; otherwise B comes back unchanged.
MapData interpolate_at_bins(const MapData& b, const MapData& a);

// "2500 rpm · 100 kPa": the column bin, then the row bin, each with its units (else its name).
// "R{row} / C{col}" when the comparison has no axes.
std::string cell_place_text(const MapComparison& comparison, int row, int col);

// The table row of one listed cell: its place (as above, or "R{row} / C{col}"), "{a:.2f}",
// "{b:.2f}", "{difference:+.2f}". Infinities read "inf" and "-inf" ("+inf" in the signed column).
std::array<std::string, 4> difference_row_texts(const CellDifference& cell);
std::array<std::string, 4> difference_row_texts(const CellDifference& cell,
                                                const MapComparison& comparison);

// "{count} celdas diferentes · máximo {maximum:.2f}", and " · {mismatch}" when there is one.
std::string comparison_summary(const MapComparison& comparison);

}  // namespace qz

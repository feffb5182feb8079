#pragma once
// Cell-by-cell comparison of two maps over the area they share.

#include <array>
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
    // The listed cells, row by row, each row column by column.
    std::vector<CellDifference> cells;
    // The largest magnitude of b − a over every compared cell, listed or not; a difference that
    // is not a number leaves it alone. 0 when nothing was compared.
    double maximum = 0.0;
};

// Compares the overlap of the two maps: the smaller row count by the smaller column count. Cells
// outside it are neither listed nor counted; a cell missing from a short row is not compared.
MapComparison compare_map_cells(const MapData& a, const MapData& b);

// The table row of one listed cell: "R{row} / C{col}", "{a:.2f}", "{b:.2f}", "{difference:+.2f}".
// Infinities read "inf" and "-inf" ("+inf" in the signed column).
std::array<std::string, 4> difference_row_texts(const CellDifference& cell);

// "{count} celdas diferentes · máximo {maximum:.2f}".
std::string comparison_summary(const MapComparison& comparison);

}  // namespace qz

#pragma once
// Which cell of a map a pointer position over the map view names, and the hover line that says so.
// The rule follows the view's rectangle, not the drawn cells, and is the same in 3D and 2D.

#include <optional>
#include <string>

#include "maps/map_data.h"

namespace qz {

struct HoverCell {
    int row = 0;  // zero-based
    int col = 0;
};

// The cell for the position (x, y) in pixels from the view's top-left corner, in a view of
// width × height (each taken as at least 1). A position left of or above the view counts as the
// first column or row, one beyond the right or bottom edge as the last. Nothing for a map without
// cells, or when the named cell is missing from a short row.
std::optional<HoverCell> hover_cell(const MapData& map, double x, double y, double width,
                                    double height);

// "Celda R{row}/C{col} · valor {value:.2f} · Ajuste: …" for that cell, or nothing as above.
std::optional<std::string> map_hover_text(const MapData& map, double x, double y, double width,
                                          double height);

}  // namespace qz

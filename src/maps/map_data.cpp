/*
 * Fills a map with a default surface when it is given no cells, and copies a map under a new name
 * if one is passed.
 */
#include "maps/map_data.h"

#include <cmath>

#include "text/number_format.h"

namespace qz {

std::vector<std::vector<double>> default_map_values(int rows, int cols) {
    // A negative count gives an empty table; cast unchecked, it would ask for a huge one.
    std::vector<std::vector<double>> values(static_cast<std::size_t>(rows > 0 ? rows : 0));
    for (int r = 0; r < rows; ++r) {
        auto& row = values[static_cast<std::size_t>(r)];
        row.reserve(static_cast<std::size_t>(cols > 0 ? cols : 0));
        for (int c = 0; c < cols; ++c) {
            // For r = 1 and c = 2 this is 35 + 2.2 + 2.7 + 3.366 = 43.266, stored as 43.3.
            const double raw = 35 + r * 2.2 + c * 1.35 + std::sin(c / 2.0) * 4;
            // The nearest one-decimal value of the exact double, then the double nearest to it.
            row.push_back(text::decimal_to_double(text::fixed(raw, 1)));
        }
    }
    return values;
}

MapData::MapData(std::string name_, int rows_, int cols_)
    : name(std::move(name_)), rows(rows_), cols(cols_), values(default_map_values(rows_, cols_)) {}

MapData::MapData(std::string name_, int rows_, int cols_, std::vector<std::vector<double>> values_)
    : name(std::move(name_)), rows(rows_), cols(cols_), values(std::move(values_)) {
    // Tests the member, because the parameter has already been moved from.
    if (values.empty()) values = default_map_values(rows, cols);
}

MapData MapData::clone(const std::string& new_name) const {
    MapData copy(*this);
    if (!new_name.empty()) copy.name = new_name;
    return copy;
}

}  // namespace qz

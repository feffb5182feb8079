#pragma once
// A tune map: a named rectangular table of doubles, with optional bins along its rows and columns.

#include <optional>
#include <string>
#include <vector>

namespace qz {

// The bins of one side of a table: one value per row (or per column), with what they measure.
struct MapAxis {
    std::string name;   // "RPM", "MAP"; may be empty
    std::string units;  // "rpm", "kPa", "%"; may be empty
    std::vector<double> values;
    bool operator==(const MapAxis&) const = default;
};

struct MapData {
    std::string name = "Base Map";
    int rows = 16;
    int cols = 16;
    // `rows` rows of `cols` cells each. A cell may hold any double, NaN and the infinities too.
    std::vector<std::vector<double>> values;
    // Bins down the rows (the load side of a fuel table) and across the columns (engine speed).
    // Present only with exactly one value per row or per column.
    std::optional<MapAxis> row_axis;
    std::optional<MapAxis> col_axis;
    // What the cells measure ("AFR", "deg", "%"), as its file says; may be empty.
    std::string units;
    // The decimals its file keeps for each cell (a tune constant's `digits`); absent when the
    // file says nothing, and then the decimals the cells themselves use stand for it.
    std::optional<int> digits;

    // The default contents for rows × cols.
    MapData(std::string name = "Base Map", int rows = 16, int cols = 16);
    // Takes `values` unchanged when it is not empty.
    MapData(std::string name, int rows, int cols, std::vector<std::vector<double>> values);

    // An independent copy; an empty `new_name` keeps this map's name.
    MapData clone(const std::string& new_name = {}) const;

    bool has_cells() const { return rows > 0 && cols > 0; }
    bool has_axes() const { return row_axis.has_value() || col_axis.has_value(); }
};

// 35 + 2.2·r + 1.35·c + 4·sin(c/2), rounded to one decimal (exact value, ties to even).
std::vector<std::vector<double>> default_map_values(int rows, int cols);

}  // namespace qz

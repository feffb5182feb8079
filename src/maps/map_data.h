#pragma once
// A tune map: a named rectangular table of doubles, replaced whole, never edited cell by cell.

#include <string>
#include <vector>

namespace qz {

struct MapData {
    std::string name = "Base Map";
    int rows = 16;
    int cols = 16;
    // `rows` rows of `cols` cells each. A cell may hold any double, NaN and the infinities too.
    std::vector<std::vector<double>> values;

    // The default contents for rows × cols.
    MapData(std::string name = "Base Map", int rows = 16, int cols = 16);
    // Takes `values` unchanged when it is not empty.
    MapData(std::string name, int rows, int cols, std::vector<std::vector<double>> values);

    // An independent copy; an empty `new_name` keeps this map's name.
    MapData clone(const std::string& new_name = {}) const;

    bool has_cells() const { return rows > 0 && cols > 0; }
};

// 35 + 2.2·r + 1.35·c + 4·sin(c/2), rounded to one decimal (exact value, ties to even).
std::vector<std::vector<double>> default_map_values(int rows, int cols);

}  // namespace qz

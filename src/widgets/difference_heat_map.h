#pragma once
// A table or curve of one tune against another, cell by cell: each cell holds B − A and is
// colored by it, red where B is higher, blue where it is lower, the stronger the nearer the
// largest difference of the table; a cell that did not change keeps the panel's color.

#include <QTableWidget>

#include <optional>
#include <string>
#include <vector>

#include "widgets/palette.h"

namespace qz {

// The color of a cell whose difference is `difference` (B − A) in a table whose largest
// difference, in size, is `largest`. Unchanged cells (0, or not a number) are the panel color.
Color difference_color(double difference, double largest);

class DifferenceHeatMap : public QTableWidget {
public:
    explicit DifferenceHeatMap(QWidget* parent = nullptr);

    // `differences` holds rows × cols values, row by row (B − A); each is written with `digits`
    // decimals when given, else in its shortest form, with its sign.
    void set_differences(int rows, int cols, const std::vector<double>& differences,
                         std::optional<int> digits);
    void clear_differences();
};

}  // namespace qz

#pragma once
// Two tunes side by side: every value that differs (a scalar old → new, an option by its text, a
// table or curve cell by cell with its largest difference), and the values only one of them has.

#include <string>
#include <vector>

#include "maps/tune/tune_model.h"

namespace qz {

struct TuneCellDifference {
    int row = 0;
    int col = 0;
    std::string before;  // the texts as each file writes them
    std::string after;
};

enum class DifferenceKind { value, shape, units, digits, kind };

struct ValueDifference {
    std::string name;
    DifferenceKind what = DifferenceKind::value;
    std::string before;  // scalars, options, strings, shapes ("16x16"), units and digits
    std::string after;
    std::vector<TuneCellDifference>
        cells;           // value differences of arrays (and one cell for scalars)
    double largest = 0;  // the largest difference between two numeric cells
    bool numeric = false;
    bool single = false;  // a value of one cell: shown as before → after
};

struct TuneComparison {
    std::vector<ValueDifference> changed;  // in the first tune's order
    std::vector<std::string> only_in_a;
    std::vector<std::string> only_in_b;

    bool equal() const { return changed.empty() && only_in_a.empty() && only_in_b.empty(); }
};

std::string_view difference_kind_name(DifferenceKind kind);

TuneComparison compare_tunes(const TuneModel& a, const TuneModel& b);

}  // namespace qz

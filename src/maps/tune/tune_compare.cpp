/*
 * Compares two tunes by value name. One pass over the first tune finds each name in the second and
 * records differences from the coarsest to the finest: numeric or text, shape, units and digits,
 * then cells. A second pass collects the names found just in the second tune.
 */
#include "maps/tune/tune_compare.h"

#include <cmath>

#include "text/number_format.h"

namespace qz {

namespace {

std::string shape_text(const TuneValue& value) {
    return text::integer(value.rows) + "x" + text::integer(value.cols);
}

}  // namespace

std::string_view difference_kind_name(DifferenceKind kind) {
    static constexpr std::string_view NAMES[] = {"value", "shape", "units", "digits", "kind"};
    // The array follows the order of DifferenceKind, so a new kind needs its name at the same
    // position.
    return NAMES[static_cast<int>(kind)];
}

TuneComparison compare_tunes(const TuneModel& a, const TuneModel& b) {
    TuneComparison result;
    for (const TuneValue& left : a.values()) {
        const TuneValue* right = b.find(left.name);
        if (!right) {
            result.only_in_a.push_back(left.name);
            continue;
        }
        const auto add = [&](DifferenceKind what, std::string before, std::string after) {
            ValueDifference difference;
            difference.name = left.name;
            difference.what = what;
            difference.before = std::move(before);
            difference.after = std::move(after);
            result.changed.push_back(std::move(difference));
        };
        // A number and a text have no cells to compare, so this ends the work on the value.
        if (left.is_numeric() != right->is_numeric()) {
            add(DifferenceKind::kind, std::string(left.kind_name()),
                std::string(right->kind_name()));
            continue;
        }
        // With different shapes the same flat index means different positions, so cells are not
        // compared.
        if (left.rows != right->rows || left.cols != right->cols) {
            add(DifferenceKind::shape, shape_text(left), shape_text(*right));
            continue;
        }
        // Units and digits do not stop the comparison: one name can get an entry for each and
        // another for its cells.
        if (left.units != right->units)
            add(DifferenceKind::units, left.units.value_or(""), right->units.value_or(""));
        if (left.digits != right->digits)
            add(DifferenceKind::digits, left.digits ? text::integer(*left.digits) : "",
                right->digits ? text::integer(*right->digits) : "");
        ValueDifference difference;
        difference.name = left.name;
        difference.numeric = left.is_numeric();
        for (std::size_t i = 0; i < left.cells.size() && i < right->cells.size(); ++i) {
            // Numbers are compared by value, so "1.5" and "1.50" are the same; other values are
            // compared by their text.
            const bool same = left.is_numeric() ? left.numbers[i] == right->numbers[i]
                                                : left.cells[i] == right->cells[i];
            if (same) continue;
            const int cols = std::max(1, left.cols);
            // Cells lie row after row: with 16 columns, index 18 is row 1, column 2.
            difference.cells.push_back({static_cast<int>(i) / cols, static_cast<int>(i) % cols,
                                        left.cells[i], right->cells[i]});
            if (left.is_numeric())
                difference.largest =
                    std::max(difference.largest, std::fabs(right->numbers[i] - left.numbers[i]));
        }
        if (!difference.cells.empty()) {
            difference.single = left.cells.size() == 1;
            if (difference.single) {
                difference.before = left.cells[0];
                difference.after = right->cells[0];
            }
            result.changed.push_back(std::move(difference));
        }
    }
    for (const TuneValue& right : b.values())
        if (!a.find(right.name)) result.only_in_b.push_back(right.name);
    return result;
}

}  // namespace qz

#pragma once
// The text forms of qz-tune: one line per value for `show` (stable and diff-friendly, so that a
// git textconv driver can show the changes of a tune), the lines of `diff`, their JSON forms, and
// the NAME[R][C]=VALUE assignments of `set`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_model.h"

namespace qz::tool {

std::string show_text(const TuneModel& model);
std::string show_json(const TuneModel& model);
std::string diff_text(const TuneComparison& comparison);
std::string diff_json(const TuneComparison& comparison, const TuneModel& a, const TuneModel& b);

struct Assignment {
    std::string name;
    std::optional<int> row;
    std::optional<int> col;
    std::string value;
};

// "NAME=VALUE", "NAME[R]=VALUE", "NAME[R][C]=VALUE"; DataError with the Spanish reason.
Assignment read_assignment(std::string_view text);

// Applies the assignment to the model (checked as any edit); DataError when refused.
void apply_assignment(TuneModel& model, const Assignment& assignment);

}  // namespace qz::tool

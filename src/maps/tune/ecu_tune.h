#pragma once
// The tune an ECU holds, between its pages and an XML tune: every constant the definition places
// on a page decoded into a tune file of the usual page/constant layout (units and digits from the
// definition), which TuneModel reads like any other; and the way back, a tune's values encoded
// into pages where the definition places them.

#include <string>
#include <string_view>
#include <vector>

#include "definitions/tune_constants.h"
#include "definitions/tune_pages.h"
#include "maps/tune/tune_model.h"

namespace qz {

struct EcuTuneText {
    std::string xml;                    // UTF-8
    std::vector<std::string> warnings;  // constants left out, in Spanish
};

// The XML tune of `pages` (one string of bytes per page of `layout`). `write_date` is written as
// the file's date ("2026-12-18T14:05:00").
EcuTuneText ecu_tune_xml(const ConstantTable& constants, const TunePageLayout& layout,
                         const std::vector<std::string>& pages, std::string_view signature,
                         std::string_view write_date);

// The pages `tune` gives: each constant the definition places on a page written from the tune's
// value of that name; every other byte `fill(page index, offset)`. Constants the tune lacks, or
// whose value does not fit, are listed in `warnings`.
std::vector<std::string> pages_from_tune(const TuneModel& tune, const ConstantTable& constants,
                                         const TunePageLayout& layout,
                                         std::vector<std::string>* warnings = nullptr);

// The bytes the simulator fills a page with where no constant lies: a fixed, recognisable pattern.
char filler_byte(std::size_t page_index, std::size_t offset);

}  // namespace qz

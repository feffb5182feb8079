#pragma once
// The firmware makers' own first screen, from a definition's [FrontPage] section: the gauges by
// slot ("gauge1 = tachometer", names of [GaugeConfigurations] entries) and the indicators, each a
// condition with the texts and colors it shows off and on.
//
//   gauge1    = tachometer
//   indicator = { running }, "Parado", "En marcha", white, black, green, black

#include <filesystem>
#include <string>
#include <vector>

#include "definitions/ini_preprocessor.h"

namespace qz {

struct FrontPageIndicator {
    std::string expression;  // without its braces: "running", "(tps > 90) && (rpm < 400)"
    std::string off_text;
    std::string on_text;
    std::string off_background;  // color names as written: "white", "red"
    std::string off_foreground;
    std::string on_background;
    std::string on_foreground;

    bool operator==(const FrontPageIndicator&) const = default;
};

struct FrontPage {
    // Gauge names in slot order (gauge1 first); a slot the section skips is left out.
    std::vector<std::string> gauges;
    std::vector<FrontPageIndicator> indicators;

    bool empty() const { return gauges.empty() && indicators.empty(); }
    bool operator==(const FrontPage&) const = default;
};

// The [FrontPage] of a preprocessed definition; empty when it has none.
FrontPage read_front_page(const PreprocessedDefinition& definition);

// Reads and preprocesses the file at `path`; empty when it cannot be read (the front page is a
// suggestion: the definition's other readings report the file's faults).
FrontPage load_front_page(const std::filesystem::path& path);

}  // namespace qz

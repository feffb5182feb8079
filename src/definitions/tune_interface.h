#pragma once
// How a definition lets the tuner reach the values of a tune: the curves of [CurveEditor], the
// menus of [Menu] and the dialogs of [UserDefined]. A condition in braces ("{ nCylinders > 4 }")
// enables or shows an entry; it is kept as its text and worked out over the open tune.
//
//   [CurveEditor]
//   curve = warmup_curve, "Warmup Enrichment"
//      columnLabel = "Coolant", "WUE %"
//      xAxis = -40, 210, 9
//      yAxis = 0, 240, 6
//      xBins = wueBins, coolant
//      yBins = wueRates
//
//   [Menu]
//   menuDialog = main
//      menu = "&Fuel"
//         subMenu = injChars, "Injector Characteristics", 0, { nCylinders > 1 }
//         subMenu = std_separator
//         groupMenu = "Protection"
//            groupChildMenu = revLimits, "Rev Limits"
//
//   [UserDefined]
//   dialog = injChars, "Injector Characteristics"
//      field = "Injector open time", injOpen, { injType == 0 }
//      panel = injDeadTimes, North

#include <cstddef>
#include <string>
#include <vector>

#include "definitions/ini_preprocessor.h"
#include "definitions/tune_constants.h"

namespace qz {

struct CurveAxis {
    DefinitionNumber low;
    DefinitionNumber high;
    std::optional<int> divisions;
};

struct CurveDefinition {
    std::string name;
    std::string title;
    std::string x_label;
    std::string y_label;
    CurveAxis x_axis;
    CurveAxis y_axis;
    std::string x_bins;               // constant of the x values
    std::string x_channel;            // output channel moving along them, may be empty
    std::vector<std::string> y_bins;  // one constant per line of the curve
    std::vector<std::string> line_labels;
    std::string gauge;
    std::size_t line = 0;
};

// "{ cond }" → "cond"; an empty text for no condition.
struct Conditions {
    std::string enable;
    std::string visible;
};

struct MenuItem {
    enum class Kind { entry, separator, group };
    Kind kind = Kind::entry;
    std::string target;  // the dialog, table or curve it opens (entries)
    std::string label;   // without the "&" of keyboard shortcuts
    std::optional<int> page;
    Conditions conditions;
    std::vector<MenuItem> children;  // a group's entries
};

struct Menu {
    std::string dialog;  // "main", or the dialog the menu belongs to
    std::string title;   // without "&"
    Conditions conditions;
    std::vector<MenuItem> items;
};

struct DialogItem {
    enum class Kind { field, label, panel, other };
    Kind kind = Kind::other;
    std::string label;     // field label (without quotes; "#" headings keep their text)
    std::string target;    // the constant of a field, the dialog/table/curve of a panel
    std::string position;  // a panel's place ("North", "Center" …), may be empty
    std::string keyword;   // the line's key ("field", "panel", "commandButton" …)
    Conditions conditions;
};

struct DialogDefinition {
    std::string name;
    std::string title;
    std::string layout;  // "xAxis", "yAxis", "border" …, may be empty
    std::vector<DialogItem> items;
    std::size_t line = 0;
};

std::vector<CurveDefinition> read_curve_editor(const PreprocessedDefinition& definition);
std::vector<Menu> read_menus(const PreprocessedDefinition& definition);
std::vector<DialogDefinition> read_dialogs(const PreprocessedDefinition& definition);

// A label without the "&" that marks a keyboard shortcut ("&&" keeps one "&").
std::string menu_label(std::string_view text);

}  // namespace qz

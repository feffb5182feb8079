/*
 * Reads the curves, menus and dialogs of a preprocessed definition. Each reader passes a callback
 * to for_each_key, which feeds it the keys of one section in line order. The format is flat: a
 * curve, menu or dialog key opens a new entry and the keys after it fill the last one opened, so
 * line order carries the nesting. Conditions in braces can follow a varying number of optional
 * fields, so they are found by their braces and not by position.
 */
#include "definitions/tune_interface.h"

#include <optional>

#include "definitions/ini_text.h"
#include "text/number_format.h"

namespace qz {

namespace {

// The size test keeps front() and back() off an empty field and guarantees the two braces that
// condition_text strips.
bool is_condition(std::string_view field) {
    return field.size() >= 2 && field.front() == '{' && field.back() == '}';
}

// Call it only on a field that passed is_condition; with fewer than two characters the length
// size() - 2 would wrap around.
std::string condition_text(std::string_view field) {
    return std::string(trim_blanks(field.substr(1, field.size() - 2)));
}

// The conditions among `fields` from `from` on: the first in braces enables, the second shows.
Conditions conditions_from(const std::vector<std::string_view>& fields, std::size_t from) {
    Conditions conditions;
    int seen = 0;
    for (std::size_t i = from; i < fields.size(); ++i) {
        // Other fields are stepped over, so in "x, "Label", 0, {a}, {b}" starting from 1 gives
        // enable "a" and visible "b". Empty braces still count as a condition: "{}, {b}" leaves
        // enable empty and sets visible to "b".
        if (!is_condition(fields[i])) continue;
        (seen++ == 0 ? conditions.enable : conditions.visible) = condition_text(fields[i]);
        if (seen == 2) break;
    }
    return conditions;
}

std::optional<int> whole(std::string_view text) {
    const auto value = text::parse_decimal(trim_blanks(text));
    if (!value || *value != static_cast<double>(static_cast<long long>(*value)) || *value < -1e9 ||
        *value > 1e9)
        return std::nullopt;
    return static_cast<int>(*value);
}

template <typename Fn>
void for_each_key(const PreprocessedDefinition& definition, std::string_view section, Fn&& fn) {
    // With the section absent the callback is never called, so the readers return an empty list
    // and not an error.
    const PreprocessedSection* found = definition.find_section(section);
    if (!found) return;
    for (const PreprocessedLine& line : found->lines) {
        std::string_view key, value;
        if (split_key_line(line.text, key, value)) fn(key, value, line.number);
    }
}

// Missing trailing fields leave their members as they were constructed, so an axis may give only
// its low end or omit the divisions.
CurveAxis read_axis(const std::vector<std::string_view>& fields) {
    CurveAxis axis;
    if (!fields.empty()) axis.low = read_definition_number(fields[0]);
    if (fields.size() > 1) axis.high = read_definition_number(fields[1]);
    if (fields.size() > 2) axis.divisions = whole(fields[2]);
    return axis;
}

MenuItem read_menu_item(std::string_view value) {
    const std::vector<std::string_view> fields = split_fields(value);
    MenuItem item;
    item.target = std::string(fields[0]);
    // A separator has no label, page or conditions to read, so the remaining fields are ignored.
    if (item.target == "std_separator") {
        item.kind = MenuItem::Kind::separator;
        return item;
    }
    // Label and page are both optional. A condition standing in their place is not taken for
    // either one and is left for conditions_from.
    if (fields.size() > 1 && !is_condition(fields[1])) item.label = menu_label(unquoted(fields[1]));
    if (fields.size() > 2 && !is_condition(fields[2])) item.page = whole(fields[2]);
    // The search starts at 1 and not after the page, because with "x, {a}" the first condition is
    // already at field 1.
    item.conditions = conditions_from(fields, 1);
    return item;
}

}  // namespace

// A single '&' is dropped and a doubled one becomes a literal '&', so "&Fuel && Air" gives "Fuel &
// Air".
std::string menu_label(std::string_view text) {
    std::string label;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                label += '&';
                // Skips the second '&' of the pair, which would otherwise be looked at again as
                // the start of a new one.
                ++i;
            }
            continue;
        }
        label += text[i];
    }
    return label;
}

std::vector<CurveDefinition> read_curve_editor(const PreprocessedDefinition& definition) {
    std::vector<CurveDefinition> curves;
    for_each_key(definition, "CurveEditor",
                 [&](std::string_view key, std::string_view value, std::size_t number) {
                     const std::vector<std::string_view> fields = split_fields(value);
                     if (key == "curve") {
                         CurveDefinition curve;
                         curve.name = std::string(fields[0]);
                         if (fields.size() > 1) curve.title = std::string(unquoted(fields[1]));
                         curve.line = number;
                         curves.push_back(std::move(curve));
                         return;
                     }
                     // Keys before the first curve line have no entry to describe and are dropped.
                     // The return leaves the callback for this line only; the walk through the
                     // section goes on.
                     if (curves.empty()) return;
                     CurveDefinition& curve = curves.back();
                     if (key == "columnLabel") {
                         curve.x_label = std::string(unquoted(fields[0]));
                         if (fields.size() > 1) curve.y_label = std::string(unquoted(fields[1]));
                     } else if (key == "xAxis") {
                         curve.x_axis = read_axis(fields);
                     } else if (key == "yAxis") {
                         curve.y_axis = read_axis(fields);
                     } else if (key == "xBins") {
                         curve.x_bins = std::string(fields[0]);
                         if (fields.size() > 1) curve.x_channel = std::string(fields[1]);
                     } else if (key == "yBins") {
                         // yBins and lineLabel append where the other keys replace, so a curve can
                         // hold several lines. The two lists follow their own line order and are
                         // not checked against each other for length.
                         curve.y_bins.emplace_back(fields[0]);
                     } else if (key == "lineLabel") {
                         curve.line_labels.emplace_back(unquoted(fields[0]));
                     } else if (key == "gauge") {
                         curve.gauge = std::string(fields[0]);
                     }
                 });
    return curves;
}

std::vector<Menu> read_menus(const PreprocessedDefinition& definition) {
    std::vector<Menu> menus;
    // Menus before any menuDialog line belong to "main". Once set, the name holds for all the
    // menus that follow until the next menuDialog.
    std::string dialog = "main";
    for_each_key(definition, "Menu",
                 [&](std::string_view key, std::string_view value, std::size_t) {
                     const std::vector<std::string_view> fields = split_fields(value);
                     if (key == "menuDialog") {
                         dialog = std::string(fields[0]);
                     } else if (key == "menu") {
                         Menu menu;
                         menu.dialog = dialog;
                         menu.title = menu_label(unquoted(fields[0]));
                         menu.conditions = conditions_from(fields, 1);
                         menus.push_back(std::move(menu));
                     } else if (menus.empty()) {
                         // This test comes after menuDialog and menu because those two are valid
                         // with no menu open; the item keys below need menus.back() to exist.
                         return;
                     } else if (key == "subMenu") {
                         menus.back().items.push_back(read_menu_item(value));
                     } else if (key == "groupMenu") {
                         MenuItem group;
                         group.kind = MenuItem::Kind::group;
                         group.label = menu_label(unquoted(fields[0]));
                         group.conditions = conditions_from(fields, 1);
                         menus.back().items.push_back(std::move(group));
                     } else if (key == "groupChildMenu") {
                         auto& items = menus.back().items;
                         MenuItem child = read_menu_item(value);
                         // A child joins a group only while that group is the menu's last item.
                         // After a subMenu in between, or with no group at all, it becomes an
                         // ordinary item of the menu and is not lost.
                         if (!items.empty() && items.back().kind == MenuItem::Kind::group)
                             items.back().children.push_back(std::move(child));
                         else
                             items.push_back(std::move(child));
                     }
                 });
    return menus;
}

std::vector<DialogDefinition> read_dialogs(const PreprocessedDefinition& definition) {
    std::vector<DialogDefinition> dialogs;
    for_each_key(definition, "UserDefined",
                 [&](std::string_view key, std::string_view value, std::size_t number) {
                     const std::vector<std::string_view> fields = split_fields(value);
                     if (key == "dialog") {
                         DialogDefinition dialog;
                         dialog.name = std::string(fields[0]);
                         if (fields.size() > 1) dialog.title = std::string(unquoted(fields[1]));
                         if (fields.size() > 2) dialog.layout = std::string(fields[2]);
                         dialog.line = number;
                         dialogs.push_back(std::move(dialog));
                         return;
                     }
                     // Items need an open dialog to go into, so keys before the first dialog line
                     // are ignored.
                     if (dialogs.empty()) return;
                     DialogItem item;
                     item.keyword = std::string(key);
                     if (key == "field") {
                         item.label = std::string(unquoted(fields[0]));
                         // A field with no second part, or with a condition there, is bound to no
                         // constant and becomes plain text: "field = "Note", {a}" is a label
                         // enabled by a.
                         if (fields.size() > 1 && !is_condition(fields[1])) {
                             item.kind = DialogItem::Kind::field;
                             item.target = std::string(fields[1]);
                         } else {
                             item.kind = DialogItem::Kind::label;
                         }
                         item.conditions = conditions_from(fields, 1);
                     } else if (key == "panel") {
                         item.kind = DialogItem::Kind::panel;
                         item.target = std::string(fields[0]);
                         // The position may be left out, in which case field 1 can already be a
                         // condition and must not be stored as a position.
                         if (fields.size() > 1 && !is_condition(fields[1]))
                             item.position = std::string(fields[1]);
                         item.conditions = conditions_from(fields, 1);
                     } else {
                         // Keywords without a branch of their own are kept too: the item holds the
                         // keyword, its first field as label and its conditions, while kind stays
                         // at its default. The other fields are not stored.
                         if (!fields.empty()) item.label = std::string(unquoted(fields[0]));
                         item.conditions = conditions_from(fields, 1);
                     }
                     dialogs.back().items.push_back(std::move(item));
                 });
    return dialogs;
}

}  // namespace qz

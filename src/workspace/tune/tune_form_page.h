#pragma once
// The TUNE tab's forms: a definition's dialog as a page of numbers with units and limits, options
// as drop-down lists, arrays as grids, labels and headings, and panels (nested dialogs, tables
// and curves) in the definition's order, side by side where its layout puts them. Fields are
// greyed out or hidden by their conditions; every field follows the tune through the page's
// bindings, and every edit goes through the tab's edit step.

#include <QString>

#include <functional>
#include <map>
#include <string>

#include "definitions/tune_definition.h"
#include "workspace/tune/tune_page_context.h"

class QWidget;

namespace qz {

class TuneTablePages;

class TuneForms {
public:
    // Tables in panels are built by `tables`.
    TuneForms(TunePageContext& context, TuneTablePages& tables)
        : context_(context), tables_(tables) {}

    // The definition changed: the standard dialogs built for the last one are forgotten.
    void forget_standard_dialogs() { standard_.clear(); }
    // The definition's dialog of that name, or the standard one built for it (kept until the
    // definition changes); nullptr without a definition or for an unknown name.
    const DialogDefinition* find_dialog(const std::string& name);

    // The page of `dialog`; `depth` counts the panels it lies in.
    QWidget* dialog_page(const DialogDefinition& dialog, int depth = 0);
    // One value of the tune with its caption (the name when empty), editor, units and limits.
    QWidget* value_field(const std::string& name, const QString& label);

private:
    QWidget* item_widget(const DialogItem& item, bool standard, int depth, QWidget* box);
    QWidget* panel(const std::string& target, int depth, QWidget* box);
    QWidget* option_editor(const std::string& name, QWidget* row);
    QWidget* line_editor(const std::string& name, QWidget* row);
    QWidget* grid(const std::string& name);
    void add_required_fuel_calculator(QWidget* field);
    void show_required_fuel_calculator();

    TunePageContext& context_;
    TuneTablePages& tables_;
    std::map<std::string, DialogDefinition, std::less<>> standard_;  // built when first opened
};

}  // namespace qz

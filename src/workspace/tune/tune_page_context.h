#pragma once
// What the TUNE tab's pages (forms, tables, curves) share with the tab: the open tune and its
// definition, the line that shows a refusal, the bindings that fill the page's widgets from the
// tune, and the tab's own edit step. Owned by the tab; the pages it builds keep a reference.

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "definitions/tune_definition.h"
#include "maps/tune/tune_model.h"

class QLabel;
class QWidget;

namespace qz {

// A widget of the page in front and how it follows the tune.
struct TuneBinding {
    std::function<void()> refresh;  // reads the model into the widget
    QWidget* widget = nullptr;      // shown and enabled by the conditions below, when set
    std::string enable;
    std::string visible;
};

struct TunePageContext {
    TuneModel* tune = nullptr;
    const TuneDefinition* definition = nullptr;  // none: the tune is shown without one
    // The tab: the context of the pages' connections and the parent of their dialogs.
    QWidget* owner = nullptr;
    QLabel* error = nullptr;  // a refusal, or why a typed text was not taken
    std::vector<TuneBinding> bindings;
    bool refreshing =
        false;  // while the bindings fill the widgets: their edits are not the tuner's
    // Runs a change of the tune as one step, shows its refusal, refreshes the page and tells the
    // window; false when refused.
    std::function<bool(const std::function<void()>&)> edit;
    // Refreshes the page, the menu's conditions and the changes list after anything changed.
    std::function<void()> after_change;

    // Runs every binding: each widget reads the tune, and is shown and enabled by its conditions.
    void refresh_bindings();
};

// A number typed by the tuner: the point or the comma as the decimal mark.
std::optional<double> typed_number(const QString& text);

}  // namespace qz

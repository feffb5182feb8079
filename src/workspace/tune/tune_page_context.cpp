/*
 * Fills the page's widgets from the tune while the refreshing flag is up, and turns typed text
 * into numbers.
 */
#include "workspace/tune/tune_page_context.h"

#include <QWidget>

#include <algorithm>

#include "text/number_format.h"

namespace qz {

void TunePageContext::refresh_bindings() {
    refreshing = true;
    for (const TuneBinding& binding : bindings) {
        if (binding.refresh) binding.refresh();
        if (!binding.widget) continue;
        if (!binding.visible.empty()) {
            const auto shown = tune->evaluate(std::string_view(binding.visible));
            // A condition that gives no result leaves the widget shown; only a zero hides it.
            binding.widget->setVisible(!shown || *shown != 0);
        }
        if (!binding.enable.empty()) {
            const auto enabled = tune->evaluate(std::string_view(binding.enable));
            binding.widget->setEnabled(!enabled || *enabled != 0);
        }
    }
    refreshing = false;
}

std::optional<double> typed_number(const QString& text) {
    std::string value = text.trimmed().toStdString();
    // With the comma replaced, " 12,5 " is parsed as 12.5.
    std::replace(value.begin(), value.end(), ',', '.');
    return text::parse_decimal(value);
}

}  // namespace qz

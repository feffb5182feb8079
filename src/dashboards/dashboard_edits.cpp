/*
 * Computes edits to a dashboard without touching the one given: each operation copies it, changes
 * the copy and returns it with the Spanish name of the step. An empty result means there was
 * nothing to do, as with a bad index or an unchanged widget, while a refusal carries a reason to
 * show. Places set by adding, moving or copying pass through snapped_to_grid, which keeps them
 * inside the canvas.
 */
#include "dashboards/dashboard_edits.h"

#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <utility>

#include "dashboards/dashboard_defaults.h"

namespace qz {

namespace {

// Nearest multiple of `step`: 0.13 with a step of 0.05 is 2.6 steps, rounded to 3, so 0.15.
double snap(double value, double step) {
    return std::round(value / step) * step;
}

// Checked before the cast to size_t, where a negative index would turn into a huge one.
bool has_widget(const Dashboard& dashboard, int index) {
    return index >= 0 && index < static_cast<int>(dashboard.widgets.size());
}

DashboardEditResult changed(Dashboard after, std::string step) {
    DashboardEditResult result;
    result.after = std::move(after);
    result.step = std::move(step);
    return result;
}

// Expects the new widget to be at the end already. Its index must be worked out before `after` is
// moved away.
DashboardEditResult added(Dashboard after, std::string step) {
    const int index = static_cast<int>(after.widgets.size()) - 1;
    DashboardEditResult result = changed(std::move(after), std::move(step));
    result.added = index;
    return result;
}

DashboardEditResult refused(std::string reason) {
    DashboardEditResult result;
    result.refusal = std::move(reason);
    return result;
}

}  // namespace

// The size is settled first because the limits for the position depend on it: a widget 0.4 wide
// may start at 0.6 at most. A size that would round to nothing becomes one grid step.
QRectF snapped_to_grid(const QRectF& place) {
    const double w = std::clamp(snap(place.width(), GRID_X), GRID_X, 1.0);
    const double h = std::clamp(snap(place.height(), GRID_Y), GRID_Y, 1.0);
    const double x = std::clamp(snap(place.x(), GRID_X), 0.0, 1.0 - w);
    const double y = std::clamp(snap(place.y(), GRID_Y), 0.0, 1.0 - h);
    return QRectF(x, y, w, h);
}

namespace edits {

DashboardEditResult add_widget(const Dashboard& dashboard, WidgetKind kind, std::optional<double> x,
                               std::optional<double> y,
                               const std::vector<GaugeConfiguration>& gauges) {
    // The same limit as when reading, so an edit cannot build a dashboard too long to load again.
    if (dashboard.widgets.size() >= MAX_DASHBOARD_WIDGETS) return {};
    Dashboard after = dashboard;
    const std::string channel = kind == WidgetKind::label ? "" : "rpm";
    DashboardWidget w = new_widget(kind, x.value_or(0.05), y.value_or(0.05), channel, gauges);
    // Both coordinates are needed to count as a chosen place; with just one, the search below may
    // replace it as well.
    if (!x || !y) {
        // Not on top of another: the first free space, else a step past the last one added.
        if (const auto place = free_place(after, w.width, w.height)) {
            w.x = place->first;
            w.y = place->second;
        } else if (!after.widgets.empty()) {
            const DashboardWidget& last = after.widgets.back();
            // Two grid steps from the last widget keep both visible, and the minimum stops the new
            // one at the canvas edge.
            w.x = std::min(1.0 - w.width, last.x + 2 * GRID_X);
            w.y = std::min(1.0 - w.height, last.y + 2 * GRID_Y);
        }
    }
    w.set_rect(snapped_to_grid(w.rect()));
    after.widgets.push_back(std::move(w));
    return added(std::move(after), "Añadir " + std::string(widget_kind_label(kind)));
}

DashboardEditResult place_widget(const Dashboard& dashboard, int index, const QRectF& place) {
    if (!has_widget(dashboard, index)) return {};
    Dashboard after = dashboard;
    DashboardWidget& w = after.widgets[static_cast<std::size_t>(index)];
    // Snapped before comparing, so a drag too short to reach another grid position is no edit.
    const QRectF at = snapped_to_grid(place);
    // QRectF compares fuzzily: a place that differs only in rounding is no move.
    if (w.rect() == at) return {};
    // Has to be worked out before set_rect replaces the old size. A change of both size and
    // position is named as a resize.
    const bool resized = at.size() != w.rect().size();
    w.set_rect(at);
    return changed(std::move(after), resized ? "Cambiar tamaño" : "Mover");
}

DashboardEditResult copy_widget(const Dashboard& dashboard, int index) {
    if (!has_widget(dashboard, index)) return {};
    if (dashboard.widgets.size() >= MAX_DASHBOARD_WIDGETS) return {};
    Dashboard after = dashboard;
    DashboardWidget copy = after.widgets[static_cast<std::size_t>(index)];
    // One grid step right and down, so the copy does not hide the original; near the edge the
    // snapping holds it inside the canvas.
    copy.set_rect(snapped_to_grid(copy.rect().translated(GRID_X, GRID_Y)));
    after.widgets.push_back(std::move(copy));
    return added(std::move(after), "Copiar");
}

// Widgets after the deleted one move down by one, so an index held from before may point to
// another widget afterwards.
DashboardEditResult delete_widget(const Dashboard& dashboard, int index) {
    if (!has_widget(dashboard, index)) return {};
    Dashboard after = dashboard;
    after.widgets.erase(after.widgets.begin() + index);
    return changed(std::move(after), "Eliminar");
}

DashboardEditResult configure_widget(const Dashboard& dashboard, int index,
                                     const DashboardWidget& settings) {
    if (!has_widget(dashboard, index)) return {};
    Dashboard after = dashboard;
    DashboardWidget& w = after.widgets[static_cast<std::size_t>(index)];
    // The place stays; a scale that is no scale or a graph without channels is refused whole.
    DashboardWidget next = settings;
    // Whatever place `settings` carries is ignored, so a change made through it cannot move the
    // widget.
    next.set_rect(w.rect());
    // Written as a negation so that a NaN at either end is refused as well; equal ends are refused
    // too.
    if (!(next.maximum > next.minimum) || next.digits < 0 || next.digits > MAX_DIGITS)
        return refused("El mínimo debe ser menor que el máximo.");
    if (next.kind == WidgetKind::graph &&
        (next.graph_channels.empty() || next.graph_channels.size() > MAX_GRAPH_CHANNELS))
        return refused("Una gráfica lleva de 1 a 3 canales.");
    // Compares every field, unknown keys included, after the place has been restored; otherwise a
    // different place in `settings` would pass for a change.
    if (next == w) return {};
    w = std::move(next);
    return changed(std::move(after), "Configurar");
}

}  // namespace edits

}  // namespace qz

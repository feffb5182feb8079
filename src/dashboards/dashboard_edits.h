#pragma once
// The edits the DASHBOARDS tab makes to a dashboard (add, move, resize, copy, delete and
// configure a widget) as rules on plain values: each takes the dashboard as it is and the edit,
// and gives the dashboard after it with the name of its undo step, or nothing, with the Spanish
// reason when the user is to be told why. No rule touches a window: the tab shows the reason or
// pushes the new dashboard as one undoable step.

#include <QRectF>
#include <optional>
#include <string>
#include <vector>

#include "dashboards/dashboard.h"
#include "definitions/gauge_configurations.h"

namespace qz {

// Places snap to a grid of 1/64 of the width and 1/36 of the height: 30 px at 1920 × 1080. The
// view draws and drags on the same grid.
inline constexpr double GRID_X = 1.0 / 64.0;
inline constexpr double GRID_Y = 1.0 / 36.0;

// `place` (fractions) with its edges on the grid, at least one cell in size, inside the canvas.
QRectF snapped_to_grid(const QRectF& place);

// What an edit gives.
struct DashboardEditResult {
    // The dashboard after the edit; nothing when the edit is refused or changes nothing.
    std::optional<Dashboard> after;
    // The undo step's name: "Añadir Reloj", "Mover", "Cambiar tamaño", "Copiar", "Eliminar",
    // "Configurar".
    std::string step;
    // Why the edit was refused, to be shown to the user ("El mínimo debe ser menor que el
    // máximo."); empty when it was not, and for the refusals said to nobody: a widget that is
    // not there, a dashboard already full, an edit that changes nothing.
    std::string refusal;
    // The widget added (add, copy): the last one of `after`.
    std::optional<int> added;

    bool changed() const { return after.has_value(); }
};

namespace edits {

// A widget of `kind` (on "rpm", a label on nothing) at (x, y), or, without both, in the first
// free space (else a step past the last widget); its place snapped to the grid. Refused when the
// dashboard has MAX_DASHBOARD_WIDGETS already.
DashboardEditResult add_widget(const Dashboard& dashboard, WidgetKind kind, std::optional<double> x,
                               std::optional<double> y,
                               const std::vector<GaugeConfiguration>& gauges);
// Widget `index` moved or resized to `place`, snapped to the grid: "Cambiar tamaño" when its size
// changes, else "Mover"; nothing when it stays where it is.
DashboardEditResult place_widget(const Dashboard& dashboard, int index, const QRectF& place);
// A copy of widget `index` one grid cell right and down, added last.
DashboardEditResult copy_widget(const Dashboard& dashboard, int index);
DashboardEditResult delete_widget(const Dashboard& dashboard, int index);
// Widget `index` takes `settings`, all but its place. A scale that is no scale (or digits out of
// 0…MAX_DIGITS) or a graph without 1 to 3 channels is refused whole, with its reason; nothing
// when the settings are the ones it has.
DashboardEditResult configure_widget(const Dashboard& dashboard, int index,
                                     const DashboardWidget& settings);

}  // namespace edits

}  // namespace qz

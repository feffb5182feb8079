#pragma once
// The pictures of a dashboard's widgets, as scenes: a pure function of the widget, what the last
// tick made of its channel and the rectangle it fills. The dashboard view paints them; tests
// check them without a screen.

#include <deque>
#include <optional>
#include <vector>

#include "dashboards/dashboard.h"
#include "dashboards/dashboard_live.h"
#include "widgets/scene_model.h"

namespace qz {

struct WidgetPicture {
    const DashboardWidget* widget = nullptr;
    WidgetState state;
    const std::vector<std::deque<TimedValue>>* traces = nullptr;  // graphs
    double now = 0.0;                                             // newest sample time
    bool flash_on = true;  // the alarm flash's phase: a widget in alarm is red while on
};

// The color a value is drawn in for its band: the accent, amber or red.
Color level_color(BandLevel level, Color accent);

// The text of a value at the widget's digits, "—" when not delivered.
std::string widget_value_text(const DashboardWidget& widget, const std::optional<double>& value);

// A widget's picture in two layers: the face, which changes only with the widget's settings, its
// place and its alarm flash, and what moves with every value. The view keeps each face painted
// and draws only the moving layer over it on a tick.
struct WidgetLayers {
    Scene face;
    Scene live;
};

// The widget drawn inside `rect` (pixels of the dashboard's surface). Fonts are given in points
// for `pixels_per_point`, so they fill the same share of the widget on any screen.
WidgetLayers widget_layers(const WidgetPicture& picture, Box rect, double pixels_per_point = 1.0);
// Both layers as one scene, the face first.
Scene widget_scene(const WidgetPicture& picture, Box rect, double pixels_per_point = 1.0);

// Appends `scene` to `into`, scaled by `scale` and moved by (dx, dy): points, boxes and widths;
// font sizes by `font_scale`, or `scale` without one.
void append_transformed(Scene& into, const Scene& scene, double scale, double dx, double dy,
                        std::optional<double> font_scale = std::nullopt);

}  // namespace qz

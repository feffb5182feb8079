#pragma once
// The dashboards the program offers before the user designs one: the firmware makers' own front
// page when a definition is loaded, otherwise one made of the standard channels.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dashboards/dashboard.h"
#include "definitions/front_page.h"
#include "definitions/gauge_configurations.h"

namespace qz {

// Dials, bars, numbers, a graph and a hot-engine lamp on the standard channels.
Dashboard standard_dashboard();

// The front page's gauges as dials in rows of four, in slot order, and its indicators as lamps
// below them (an indicator lit on red is an alarm lamp). Slots naming a gauge the definition does
// not configure are left out. Empty widgets when the page has nothing usable.
Dashboard front_page_dashboard(const FrontPage& page,
                               const std::vector<GaugeConfiguration>& gauges);

// A new widget's channel settings: title, units, range, bands and digits from the channel's
// gauge configuration when it has one, else from the channel table for a standard channel, else
// a plain 0–100 range named after the channel.
void apply_channel_defaults(DashboardWidget& widget, const std::string& channel,
                            const std::vector<GaugeConfiguration>& gauges);

// A widget of `kind` at (x, y) with the usual size for its kind and `channel`'s settings.
DashboardWidget new_widget(WidgetKind kind, double x, double y, const std::string& channel,
                           const std::vector<GaugeConfiguration>& gauges);

// Where a new widget of `width` × `height` goes when the user did not point at a place: the first
// free spot, row by row from the top left, that overlaps no widget; nothing when none is free.
std::optional<std::pair<double, double>> free_place(const Dashboard& dashboard, double width,
                                                    double height);

}  // namespace qz

/*
 * Builds widgets and whole dashboards from gauge configurations, the channel table and a small
 * table of limits. new_widget gets its settings from apply_channel_defaults and then sets a size
 * by kind; standard_dashboard goes through it and overrides the place. front_page_dashboard
 * instead converts gauges directly with from_gauge and computes a grid, with the lamps under the
 * dials. free_place searches an existing dashboard for a gap. Places are fractions of the canvas
 * throughout.
 */
#include "dashboards/dashboard_defaults.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

#include "telemetry/channels.h"

namespace qz {

namespace {

// A band limit counts only inside the scale: definitions write 0 for "none", and a limit at
// the scale's end would flag every value beyond it.
std::optional<double> inside(std::optional<double> limit, double low, double high) {
    // Both comparisons are strict. On a scale from 0 to 8000, a limit of 0 or 8000 is dropped and
    // 6500 is kept.
    if (limit && *limit > low && *limit < high) return limit;
    return std::nullopt;
}

// Copies the gauge's settings and leaves the place at the widget's defaults, so the caller has to
// set it. A gauge without a digit count shows whole numbers.
DashboardWidget from_gauge(const GaugeConfiguration& g, WidgetKind kind) {
    DashboardWidget w;
    w.kind = kind;
    w.channel = g.channel;
    w.title = g.title;
    w.units = g.units;
    w.minimum = g.low;
    w.maximum = g.high;
    w.warning = {inside(g.low_warning, g.low, g.high), inside(g.high_warning, g.low, g.high)};
    w.danger = {inside(g.low_danger, g.low, g.high), inside(g.high_danger, g.low, g.high)};
    w.digits = g.value_digits.value_or(0);
    return w;
}

// Scales and limits for the standard channels that have a well-known unsafe side.
struct StandardBands {
    // Matched against the channel's key. There is no maximum here, as the upper end of the scale
    // comes from the channel table.
    std::string_view key;
    double minimum;
    Band warning;
    Band danger;
    int digits;
};
// Bands list `below` first and then `above`. A battery at 11.8 is below 12.0 and so in the warning
// band, but not below 11.5, so not in danger. Rows with empty bands are there for their digits.
const StandardBands STANDARD_BANDS[] = {
    {"rpm", 0, {{}, 6500.0}, {{}, 7200.0}, 0},
    {"clt", -40, {{}, 100.0}, {{}, 105.0}, 0},
    {"iat", -40, {{}, 60.0}, {{}, 75.0}, 0},
    {"afr", 10, {{}, 16.0}, {{}, 17.0}, 1},
    {"battery", 8, {12.0, 14.8}, {11.5, 15.5}, 1},
    {"pulse", 0, {}, {}, 2},
    {"advance", 0, {}, {}, 1},
};

}  // namespace

// Overwrites the channel, title, units, range, bands and digits, including values set before. The
// kind, place, lamp texts, condition and graph channels stay, so it can also be used on a widget
// that already has a place.
void apply_channel_defaults(DashboardWidget& w, const std::string& channel,
                            const std::vector<GaugeConfiguration>& gauges) {
    w.channel = channel;
    if (const GaugeConfiguration* g = find_gauge_for_channel(gauges, channel)) {
        // Copied field by field from a temporary, because assigning the whole widget would reset
        // its place and the other kept settings.
        const DashboardWidget from = from_gauge(*g, w.kind);
        w.title = from.title;
        w.units = from.units;
        w.minimum = from.minimum;
        w.maximum = from.maximum;
        w.warning = from.warning;
        w.danger = from.danger;
        w.digits = from.digits;
        return;
    }
    if (const auto id = channel_by_key(channel)) {
        const ChannelInfo& info = channel_info(*id);
        w.title = std::string(info.title);
        w.units = std::string(info.unit);
        w.minimum = 0.0;
        w.maximum = info.gauge_max;
        w.warning = {};
        w.danger = {};
        w.digits = 0;
        // Refines the general settings just made. A standard channel without a row keeps a minimum
        // of 0, empty bands and no decimals.
        for (const StandardBands& b : STANDARD_BANDS) {
            if (b.key != channel) continue;
            w.minimum = b.minimum;
            w.warning = b.warning;
            w.danger = b.danger;
            w.digits = b.digits;
        }
        // Keeps the maximum above the minimum, as the file reader demands. With a minimum of 0 and
        // a table maximum of 0, the scale becomes 0 to 100.
        if (!(w.maximum > w.minimum)) w.maximum = w.minimum + 100.0;
        return;
    }
    w.title = channel;
    w.units.clear();
    w.minimum = 0.0;
    w.maximum = 100.0;
    w.warning = {};
    w.danger = {};
    w.digits = 1;
}

DashboardWidget new_widget(WidgetKind kind, double x, double y, const std::string& channel,
                           const std::vector<GaugeConfiguration>& gauges) {
    DashboardWidget w;
    w.kind = kind;
    // A label shows its own text, so `channel` is ignored for it and stays empty.
    if (kind != WidgetKind::label) apply_channel_defaults(w, channel, gauges);
    double width = 0.2, height = 0.3;
    switch (kind) {
        case WidgetKind::dial:
            width = 0.2, height = 0.34;
            break;
        case WidgetKind::horizontal_bar:
            width = 0.3, height = 0.1;
            break;
        case WidgetKind::vertical_bar:
            width = 0.08, height = 0.34;
            break;
        case WidgetKind::digital:
            width = 0.18, height = 0.16;
            break;
        case WidgetKind::lamp:
            width = 0.12, height = 0.08;
            // Starts the lamp with a condition that can be edited, such as "rpm > 0". Without a
            // channel the condition is left empty.
            w.condition = channel.empty() ? "" : channel + " > " + std::string("0");
            w.on_text = "ON";
            w.off_text = "OFF";
            break;
        case WidgetKind::graph:
            width = 0.4, height = 0.3;
            // A graph needs at least one channel to be readable from a file again, hence the
            // fallback when none is given.
            w.graph_channels = {channel.empty() ? std::string("rpm") : channel};
            break;
        case WidgetKind::label:
            width = 0.2, height = 0.06;
            w.title = "Texto";
            break;
    }
    // Moves the widget back inside the canvas without shrinking it: a dial asked for at x 0.95 is
    // 0.2 wide and lands at 0.8. The sizes above must stay at or below 1, or clamp would get an
    // upper bound under its lower one.
    w.set_rect(
        QRectF(std::clamp(x, 0.0, 1.0 - width), std::clamp(y, 0.0, 1.0 - height), width, height));
    return w;
}

Dashboard standard_dashboard() {
    // An empty gauge list makes every channel take its settings from the standard tables.
    const std::vector<GaugeConfiguration> none;
    Dashboard d;
    d.title = "Canales estándar";
    // Sets the place again after new_widget, which knows just the usual sizes. The returned
    // pointer leads into the vector and may dangle after the next add, so finish with it before
    // adding another widget.
    auto add = [&](WidgetKind kind, const char* channel, double x, double y, double w, double h) {
        DashboardWidget widget = new_widget(kind, x, y, channel, none);
        widget.set_rect(QRectF(x, y, w, h));
        d.widgets.push_back(std::move(widget));
        return &d.widgets.back();
    };
    add(WidgetKind::dial, "rpm", 0.01, 0.02, 0.30, 0.46);
    add(WidgetKind::dial, "speed", 0.32, 0.02, 0.30, 0.46);
    add(WidgetKind::digital, "afr", 0.63, 0.02, 0.18, 0.22);
    add(WidgetKind::digital, "battery", 0.81, 0.02, 0.18, 0.22);
    add(WidgetKind::vertical_bar, "clt", 0.63, 0.26, 0.09, 0.42);
    add(WidgetKind::vertical_bar, "iat", 0.73, 0.26, 0.09, 0.42);
    DashboardWidget* hot = add(WidgetKind::lamp, "clt", 0.83, 0.26, 0.16, 0.10);
    // Replaces the "clt > 0" that new_widget wrote. The limit equals the danger limit for "clt" in
    // STANDARD_BANDS, so the lamp and the coolant bar agree; change them together.
    hot->condition = "clt > 105";
    hot->on_text = "MOTOR CALIENTE";
    hot->off_text = "Temperatura OK";
    hot->alarm = true;
    add(WidgetKind::digital, "advance", 0.83, 0.38, 0.16, 0.15);
    add(WidgetKind::digital, "pulse", 0.83, 0.53, 0.16, 0.15);
    add(WidgetKind::horizontal_bar, "map", 0.01, 0.50, 0.30, 0.09);
    add(WidgetKind::horizontal_bar, "tps", 0.32, 0.50, 0.30, 0.09);
    DashboardWidget* graph = add(WidgetKind::graph, "rpm", 0.01, 0.70, 0.98, 0.28);
    // new_widget had put in just "rpm"; three is the most a graph may carry.
    graph->graph_channels = {"rpm", "map", "tps"};
    graph->title = "RPM · MAP · TPS";
    return d;
}

Dashboard front_page_dashboard(const FrontPage& page,
                               const std::vector<GaugeConfiguration>& gauges) {
    Dashboard d;
    d.title = "Portada de la definición";
    // Points into the caller's `gauges`, which stays unchanged while the page is built.
    std::vector<const GaugeConfiguration*> shown;
    // Follows the page's order, not the order of the configurations. The first gauge with the name
    // wins, and a name listed twice gives two dials.
    for (const std::string& name : page.gauges)
        for (const GaugeConfiguration& g : gauges)
            if (g.name == name) {
                shown.push_back(&g);
                break;
            }

    constexpr std::size_t PER_ROW = 4;
    constexpr std::size_t LAMPS_PER_ROW = 6;
    constexpr std::size_t MAX_LAMP_ROWS = 3;
    // At most 18 lamps, in three rows of six; indicators beyond that are left out.
    const std::size_t lamp_count = std::min(page.indicators.size(), LAMPS_PER_ROW * MAX_LAMP_ROWS);
    // Division rounded up: 7 lamps give (7 + 5) / 6 = 2 rows, which take 0.16 of the height.
    const std::size_t lamp_rows = (lamp_count + LAMPS_PER_ROW - 1) / LAMPS_PER_ROW;
    const double lamp_row_height = 0.08;
    const double lamp_area = static_cast<double>(lamp_rows) * lamp_row_height;
    const std::size_t gauge_rows = (shown.size() + PER_ROW - 1) / PER_ROW;
    // The dials share what the lamps leave. Without dials the area is 0, so the lamps start at the
    // top.
    const double gauge_area = shown.empty() ? 0.0 : 1.0 - lamp_area;
    const double margin = 0.005;

    for (std::size_t i = 0; i < shown.size(); ++i) {
        DashboardWidget w = from_gauge(*shown[i], WidgetKind::dial);
        const double cell_w = 1.0 / PER_ROW;
        // No division by zero: the loop runs only with gauges to show, so there is at least one
        // row.
        const double cell_h = gauge_area / static_cast<double>(gauge_rows);
        // With 8 dials and 7 lamps the cells are 0.25 by 0.42. Dial 5 is in column 1 of row 1, at
        // (0.255, 0.425), and measures 0.24 by 0.41 once the margin is taken off each side.
        w.set_rect(QRectF(static_cast<double>(i % PER_ROW) * cell_w + margin,
                          static_cast<double>(i / PER_ROW) * cell_h + margin, cell_w - 2 * margin,
                          cell_h - 2 * margin));
        d.widgets.push_back(std::move(w));
    }
    for (std::size_t i = 0; i < lamp_count; ++i) {
        const FrontPageIndicator& indicator = page.indicators[i];
        DashboardWidget w;
        w.kind = WidgetKind::lamp;
        w.condition = indicator.expression;
        w.title = indicator.on_text;
        w.on_text = indicator.on_text;
        w.off_text = indicator.off_text;
        w.alarm = indicator.on_background == "red";
        // A lamp is on or off, so its scale ends at 1 instead of the usual 100.
        w.maximum = 1.0;
        const double cell_w = 1.0 / LAMPS_PER_ROW;
        w.set_rect(
            QRectF(static_cast<double>(i % LAMPS_PER_ROW) * cell_w + margin,
                   gauge_area + static_cast<double>(i / LAMPS_PER_ROW) * lamp_row_height + margin,
                   cell_w - 2 * margin, lamp_row_height - 2 * margin));
        d.widgets.push_back(std::move(w));
    }
    return d;
}

std::optional<std::pair<double, double>> free_place(const Dashboard& dashboard, double width,
                                                    double height) {
    // Steps of 1/32 of the dashboard: the view's grid snaps within them.
    constexpr int STEPS = 32;
    // Two rectangles overlap when they do so on both axes. The 1e-9 lets edges that merely touch,
    // or cross by a rounding error, count as free.
    const auto overlaps = [&](double x, double y) {
        for (const DashboardWidget& w : dashboard.widgets) {
            const QRectF taken = w.rect();
            if (x < taken.right() - 1e-9 && taken.left() < x + width - 1e-9 &&
                y < taken.bottom() - 1e-9 && taken.top() < y + height - 1e-9)
                return true;
        }
        return false;
    };
    // With a single widget of 0.2 by 0.3 in the top left corner, a new one 0.2 wide overlaps at
    // 6/32 (0.1875) and fits at 7/32, giving (0.21875, 0).
    for (int row = 0; row <= STEPS; ++row) {
        const double y = double(row) / STEPS;
        // Positions grow from here on, so once one sticks out, the later ones do too. A widget
        // larger than the canvas finds no place at all.
        if (y + height > 1.0 + 1e-9) break;
        for (int column = 0; column <= STEPS; ++column) {
            const double x = double(column) / STEPS;
            if (x + width > 1.0 + 1e-9) break;
            if (!overlaps(x, y)) return std::pair{x, y};
        }
    }
    return std::nullopt;
}

}  // namespace qz

/*
 * Turns a log and a view state into drawable scenes and lets mouse, wheel and keys change that
 * state. Input on the graph area becomes a log time through the same geometry the scenes use. The
 * pure view functions then return a new state fitted to the log, and the area stores it in its
 * owner and asks for a redraw. The redraw keeps the costly traces between calls and builds
 * markers, selection and cursor readouts anew each time. Times in the state are log times; only
 * the printed ones count from the log's start.
 */
#include "widgets/log_review_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "logs/log_decimate.h"
#include "telemetry/channels.h"
#include "text/clamp.h"
#include "text/number_format.h"

namespace qz {

namespace {

// In seconds. Besides limiting the zoom, it keeps the divisor in log_x_of away from zero.
constexpr double MIN_SPAN = 1e-3;
constexpr std::size_t FIRST_CHANNELS = 4;
// Counted in bytes of UTF-8, without the ellipsis that clipped() appends.
constexpr std::size_t MARKER_LABEL = 28;

// Indexed by column number modulo the eight entries, so columns 1 and 9 both get green when
// neither name is a known channel.
const Color OTHER_COLORS[] = {
    COLORS.blue,   COLORS.green,          COLORS.amber,          COLORS.red,
    COLORS.silver, Color::hex("#B780FF"), Color::hex("#38D6FF"), Color::hex("#FF5CC8")};

struct Span {
    double t0, t1;
};

// A log whose end is not after its start still gets one second of width: start 5 and end 5 give 5
// to 6. Everything that divides by the span relies on this.
Span full_span(const LogData& log) {
    const double t0 = log.start_time();
    const double t1 = log.end_time();
    return {t0, t1 > t0 ? t1 : t0 + 1.0};
}

// Keeps a span inside the log, as wide as asked when it fits.
LogViewState with_span(LogViewState state, const LogData& log, double t0, double t1) {
    // A NaN or infinite end leaves the view as it was, since neither could be compared or clamped
    // sensibly below.
    if (!std::isfinite(t0) || !std::isfinite(t1)) return state;
    // The ends may come in either order, as when a span is dragged from right to left.
    if (t1 < t0) std::swap(t0, t1);
    const Span all = full_span(log);
    double span = std::max(t1 - t0, MIN_SPAN);
    // Must come before the clamp: with a span wider than the log, the upper limit all.t1 - span
    // would lie below all.t0.
    if (span >= all.t1 - all.t0) {
        state.t0 = all.t0;
        state.t1 = all.t1;
        return state;
    }
    // Slides the span back inside instead of cutting it. In a log from 0 to 100, asking for 95 to
    // 105 clamps t0 to 90 and shows 90 to 100, still 10 wide.
    t0 = clamp(t0, all.t0, all.t1 - span);
    state.t0 = t0;
    state.t1 = t0 + span;
    return state;
}

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over `span`.
double nice_step(double span, double count) {
    // The step is rounded up, so there are about `count` ticks or fewer. A span of 10 with count 7
    // gives raw 1.43 and power 1, and the first multiple not below it is 2.
    const double raw = span / std::max(1.0, count);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power) return m * power;
    // Reached when raw lies above 5 times its power of ten: 7 becomes 10.
    return 10.0 * power;
}

// Decimals that tell neighbouring values of a range apart.
int decimals_for(double range) {
    // Written as a negation so that a NaN range also ends here, with no decimals.
    if (!(range > 0) || range >= 100) return 0;
    if (range >= 1) return 1;
    if (range >= 0.01) return 3;
    return 5;
}

std::string value_text(double value, int decimals) {
    return text::fixed(value, decimals);
}

std::string seconds_text(double seconds, double step) {
    const int decimals =
        step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step))));
    return text::fixed(seconds, decimals) + " s";
}

// A label cut to a length, at a character boundary.
std::string clipped(const std::string& label, std::size_t n) {
    if (label.size() <= n) return label;
    // A UTF-8 continuation byte has the top bits 10. While the first byte to be dropped is one,
    // the cut would split a character, so it moves back to that character's lead byte.
    std::size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80) --cut;
    return label.substr(0, cut) + "…";
}

// With `any` false the column has no value in view, and low and high are just 0 and 1 to keep the
// scaling defined.
struct PanelRange {
    double low, high;
    bool any;
};

// The value range of a column over the visible rows, widened a little so a trace never touches
// its frame.
PanelRange visible_range(const LogData& log, std::size_t column, RowRange rows) {
    // Starting from the inverted infinities means the first real value replaces both ends.
    // Comparisons with NaN are false, so missing values leave both untouched.
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    const auto& values = log.columns[column].values;
    for (std::size_t i = rows.first; i < rows.last; ++i) {
        const float v = values[i];
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
    // Still inverted: no rows, or nothing but NaN among them.
    if (!(low <= high)) return {0.0, 1.0, false};
    double lo = low, hi = high;
    // A constant column needs a height of its own, or y_of would divide by zero. A steady 14.7
    // becomes 13.7 to 15.7, and a steady 3000 gets 5 percent, 2850 to 3150, putting the trace at
    // mid-height.
    if (hi - lo < 1e-9) {
        const double pad = std::max(1.0, std::abs(hi) * 0.05);
        lo -= pad;
        hi += pad;
    } else {
        // Six percent at each end: values from 1000 to 3000 give a panel from 880 to 3120.
        const double pad = (hi - lo) * 0.06;
        lo -= pad;
        hi += pad;
    }
    return {lo, hi, true};
}

const Font NAME_FONT{"Arial", 9, true};
const Font SMALL_FONT{"Arial", 8, false};

}  // namespace

// Panels share the height equally after the margins and gaps are taken off. With three panels and
// a height of 238 the plots end at 212, each is (212 - 8 - 12) / 3 = 64 high, and they span 8 to
// 72, 78 to 142 and 148 to 212. The horizontal edges do not depend on the panel count, which the
// mouse handlers rely on.
LogReviewGeometry log_review_geometry(std::size_t panels, double width, double height) {
    const double W = std::max(1.0, width);
    const double H = std::max(1.0, height);
    LogReviewGeometry g;
    g.left = LOG_REVIEW_LEFT;
    // At least one pixel right of the left edge, since log_time_at and log_x_of scale by the
    // difference.
    g.right = std::max(g.left + 1.0, W - LOG_REVIEW_RIGHT);
    const double plots_bottom = std::max(LOG_REVIEW_TOP + 1.0, H - LOG_REVIEW_AXIS);
    g.axis_y = plots_bottom + LOG_REVIEW_AXIS / 2.0;
    // The edges and the axis line are already set; only the division by the panel count has to be
    // avoided.
    if (panels == 0) return g;
    const double n = static_cast<double>(panels);
    // On a surface too low for all panels each keeps one pixel, so the stack may run past
    // plots_bottom.
    const double each =
        std::max(1.0, (plots_bottom - LOG_REVIEW_TOP - LOG_REVIEW_GAP * (n - 1.0)) / n);
    for (std::size_t i = 0; i < panels; ++i) {
        const double top = LOG_REVIEW_TOP + static_cast<double>(i) * (each + LOG_REVIEW_GAP);
        g.panels.push_back({top, top + each});
    }
    return g;
}

// The inverse of log_x_of. Nothing is clamped: an x in the margin gives a time outside the span,
// so callers limit it themselves. With edges 64 and 788 and a view from 10 to 20, x = 426 is
// halfway and gives 15.
double log_time_at(const LogViewState& state, const LogReviewGeometry& g, double x) {
    return state.t0 + (x - g.left) / (g.right - g.left) * (state.t1 - state.t0);
}

// Needs t1 different from t0. Times outside the span land outside the plot, which the traces use
// to find where a line must be cut.
double log_x_of(const LogViewState& state, const LogReviewGeometry& g, double t) {
    return g.left + (t - state.t0) / (state.t1 - state.t0) * (g.right - g.left);
}

LogViewState initial_view(const LogData& log) {
    LogViewState state;
    const Span all = full_span(log);
    state.t0 = all.t0;
    state.t1 = all.t1;
    // What a tuner looks at first: engine speed, mixture, load, throttle.
    for (Channel channel :
         {Channel::rpm, Channel::afr, Channel::map, Channel::tps, Channel::clt, Channel::iat,
          Channel::battery, Channel::advance, Channel::pulse, Channel::speed}) {
        // The list above is in order of preference, so a later channel gets a place only when
        // earlier ones are absent from the log.
        if (state.channels.size() >= FIRST_CHANNELS) break;
        if (const auto column = log.channel_column(channel)) state.channels.push_back(*column);
    }
    // Preference decided which channels are taken; from here the column order decides how the
    // panels stack.
    std::sort(state.channels.begin(), state.channels.end());
    // Fills the remaining places with the first columns not taken yet, appended after the standard
    // ones. A log with fewer columns simply shows fewer.
    for (std::size_t c = 0; c < log.columns.size() && state.channels.size() < FIRST_CHANNELS; ++c)
        if (std::find(state.channels.begin(), state.channels.end(), c) == state.channels.end())
            state.channels.push_back(c);
    return state;
}

// Scales the distance from `at` to each end. A view of 0 to 10 zoomed by 0.5 at 2 becomes 1 to 6,
// where 2 still sits a fifth of the way in. Near the log's ends with_span may slide the result,
// and then `at` moves on screen.
LogViewState zoom_view(const LogViewState& state, const LogData& log, double at, double factor) {
    if (!(factor > 0) || !std::isfinite(at)) return state;
    const double t0 = at - (at - state.t0) * factor;
    const double t1 = at + (state.t1 - at) * factor;
    // with_span alone would widen a too short span to the right of t0. Centering it here keeps the
    // zoomed time in view, or the nearest end when `at` lay outside the span.
    if (t1 - t0 < MIN_SPAN) {
        const double mid = clamp(at, t0, t1);
        return with_span(state, log, mid - MIN_SPAN / 2, mid + MIN_SPAN / 2);
    }
    return with_span(state, log, t0, t1);
}

// A positive share moves to later times. At an end of the log the span stops with its width
// unchanged, because with_span slides it instead of cutting it.
LogViewState pan_view(const LogViewState& state, const LogData& log, double share) {
    const double shift = (state.t1 - state.t0) * share;
    return with_span(state, log, state.t0 + shift, state.t1 + shift);
}

LogViewState span_view(const LogViewState& state, const LogData& log, double t0, double t1) {
    return with_span(state, log, t0, t1);
}

// A column number beyond the log is never used to read a name; it still gets a color from the
// fixed set.
Color log_column_color(const LogData& log, std::size_t column) {
    if (column < log.columns.size())
        if (const auto channel = channel_for_column_name(log.columns[column].name))
            return Color::hex(channel_info(*channel).color);
    return OTHER_COLORS[column % std::size(OTHER_COLORS)];
}

Scene log_traces_scene(const LogData& log, const LogViewState& state, double width, double height) {
    Scene scene;
    const double W = std::max(1.0, width);
    const double H = std::max(1.0, height);
    // Both tests are needed: a log that has columns but no rows goes on past this message.
    if (log.empty() && log.columns.empty()) {
        scene.add(TextItem{{W / 2, H / 2},
                           "Abre un registro para revisarlo",
                           COLORS.muted,
                           Anchor::center,
                           Font{"Arial", 11, true}});
        return scene;
    }
    // The state may name columns this log does not have. They are dropped here, before anything
    // indexes log.columns, and log_overlay_scene filters the same way so its panels match these.
    std::vector<std::size_t> shown;
    for (std::size_t c : state.channels)
        if (c < log.columns.size()) shown.push_back(c);
    if (shown.empty()) {
        scene.add(TextItem{{W / 2, H / 2},
                           "Elige canales en la lista de la izquierda",
                           COLORS.muted,
                           Anchor::center,
                           Font{"Arial", 11, true}});
        return scene;
    }
    const LogReviewGeometry g = log_review_geometry(shown.size(), W, H);
    const double plot_width = g.right - g.left;
    const std::size_t columns = static_cast<std::size_t>(std::max(1.0, std::floor(plot_width)));
    // Half open: rows.first is included and rows.last is not.
    const RowRange rows = rows_between(log.time, state.t0, state.t1);
    // Aims at a tick about every 110 pixels.
    const double step = nice_step(state.t1 - state.t0, plot_width / 110.0);
    // Ticks sit on multiples of the step, not at offsets from the left edge, so they travel with
    // the data while panning. With t0 = 3.4 and a step of 2 the first is 4.
    const double first_tick = std::ceil(state.t0 / step) * step;

    for (std::size_t p = 0; p < shown.size(); ++p) {
        const std::size_t column = shown[p];
        const auto& panel = g.panels[p];
        const Color color = log_column_color(log, column);
        scene.add(PolygonItem{{{g.left, panel.top},
                               {g.right, panel.top},
                               {g.right, panel.bottom},
                               {g.left, panel.bottom}},
                              COLORS.bg,
                              COLORS.grid,
                              1.0});
        // The same ticks as the label loop at the end, so each label stands under its grid line.
        for (double t = first_tick; t <= state.t1; t += step) {
            const double x = log_x_of(state, g, t);
            scene.add(LineItem{{{x, panel.top}, {x, panel.bottom}}, COLORS.grid, 1.0});
        }

        const PanelRange range = visible_range(log, column, rows);
        const double span = range.high - range.low;
        // Flipped because y grows downwards. In a panel from 8 to 72 with the range 880 to 3120,
        // the value 2000 lands on 40.
        auto y_of = [&](double v) {
            return panel.bottom - (v - range.low) / span * (panel.bottom - panel.top);
        };
        if (range.any) {
            const int decimals = decimals_for(span);
            // The printed ends are those of the widened range, not the extreme values: data from
            // 1000 to 3000 reads 3120 here and 880 below.
            scene.add(TextItem{{6.0, panel.top + 7.0},
                               value_text(range.high, decimals),
                               COLORS.muted,
                               Anchor::west,
                               SMALL_FONT});
            scene.add(TextItem{{6.0, panel.bottom - 7.0},
                               value_text(range.low, decimals),
                               COLORS.muted,
                               Anchor::west,
                               SMALL_FONT});
        }

        const auto& values = log.columns[column].values;
        // Points of one unbroken stretch; a missing value closes it and the next value starts
        // another.
        std::vector<Point> run;
        auto end_run = [&] {
            // The rows one step beyond the span end the line on the frame, not past it.
            if (run.size() >= 2) {
                // Moves the outer point along its own segment to the frame, keeping the slope.
                // From (54, 10) outside to (74, 30) inside with the edge at 64, k is 0.5 and the
                // new point is (64, 20).
                auto clip_to = [](Point& outside, const Point& inside, double x) {
                    const double k = (x - inside.x) / (outside.x - inside.x);
                    outside = {x, inside.y + (outside.y - inside.y) * k};
                };
                if (run[0].x < g.left) clip_to(run[0], run[1], g.left);
                if (run.back().x > g.right) clip_to(run.back(), run[run.size() - 2], g.right);
                scene.add(LineItem{std::move(run), color, 1.0});
            }
            // Also needed after the move above, which leaves the vector in an unspecified state.
            run.clear();
        };
        // The other branch makes two points per pixel column, so up to that many rows can be drawn
        // as they are at no greater cost. A plot 724 pixels wide draws up to 1448 rows directly.
        if (rows.size() <= 2 * columns) {
            // Few rows: the rows themselves, one step beyond each edge so the line meets them.
            const std::size_t from = rows.first > 0 ? rows.first - 1 : 0;
            const std::size_t to = std::min(log.rows(), rows.last + 1);
            for (std::size_t i = from; i < to; ++i) {
                // Breaks the line, so a gap in the data shows as a gap and is not bridged.
                if (std::isnan(values[i])) {
                    end_run();
                    continue;
                }
                run.push_back({log_x_of(state, g, log.time[i]), y_of(values[i])});
            }
            // A lone row still shows, as a short dash.
            if (run.size() == 1) run.push_back({run.front().x + 1.0, run.front().y});
            end_run();
        } else {
            const auto ranges = min_max_columns(log.time, values, state.t0, state.t1, columns);
            for (std::size_t c = 0; c < ranges.size(); ++c) {
                // A pixel column without any value; the line breaks here as it does for a missing
                // row.
                if (std::isnan(ranges[c].low)) {
                    end_run();
                    continue;
                }
                const double x = g.left + static_cast<double>(c) + 0.5;
                // Low and high at the same x make a vertical stroke, joined to the next column's.
                // A spike of a single row therefore stays visible however many rows share the
                // pixel. The x is the middle of the pixel column, inside the frame, so end_run has
                // nothing to clip.
                run.push_back({x, y_of(ranges[c].low)});
                run.push_back({x, y_of(ranges[c].high)});
            }
            end_run();
        }

        std::string title = log.columns[column].name;
        if (!log.columns[column].unit.empty()) title += " (" + log.columns[column].unit + ")";
        scene.add(
            TextItem{{g.left + 6.0, panel.top + 3.0}, title, color, Anchor::north_west, NAME_FONT});
        if (!range.any)
            scene.add(TextItem{{(g.left + g.right) / 2, (panel.top + panel.bottom) / 2},
                               "sin datos en este tramo",
                               COLORS.muted,
                               Anchor::center,
                               SMALL_FONT});
    }

    for (double t = first_tick; t <= state.t1; t += step) {
        const double x = log_x_of(state, g, t);
        // Shown relative to the log's start: in a log starting at 5, the tick at 20 reads 15 s.
        scene.add(TextItem{{x, g.axis_y},
                           seconds_text(t - log.start_time(), step),
                           COLORS.silver,
                           Anchor::center,
                           SMALL_FONT});
    }
    return scene;
}

// Rebuilt on every redraw, so it reads the column data only when the cursor is in view. Its
// geometry has to agree with log_traces_scene, or markers and values would sit beside the panels
// they belong to.
Scene log_overlay_scene(const LogData& log, const LogViewState& state, double width,
                        double height) {
    Scene scene;
    std::vector<std::size_t> shown;
    for (std::size_t c : state.channels)
        if (c < log.columns.size()) shown.push_back(c);
    if (shown.empty()) return scene;
    const LogReviewGeometry g = log_review_geometry(shown.size(), width, height);
    const double top = g.panels.front().top;
    const double bottom = g.panels.back().bottom;
    auto visible = [&](double t) { return t >= state.t0 && t <= state.t1; };

    auto marker = [&](double t, const std::string& label) {
        const double x = log_x_of(state, g, t);
        scene.add(LineItem{{{x, top}, {x, bottom}}, COLORS.amber, 1.0});
        // On a small dark plate, so a trace under the label does not hide it.
        const std::string text = clipped(label, MARKER_LABEL);
        // Six pixels for each UTF-16 unit plus 8 for padding. Counting bytes would make plates too
        // wide for accented text: "Presión" has 8 bytes but 7 units, giving 50 pixels.
        const double plate = 8.0 + 6.0 * static_cast<double>(QString::fromStdString(text).size());
        scene.add(PolygonItem{{{x + 1.0, bottom - 16.0},
                               {x + 1.0 + plate, bottom - 16.0},
                               {x + 1.0 + plate, bottom - 1.0},
                               {x + 1.0, bottom - 1.0}},
                              COLORS.panel2,
                              std::nullopt,
                              1.0});
        scene.add(
            TextItem{{x + 4.0, bottom - 15.0}, text, COLORS.amber, Anchor::north_west, SMALL_FONT});
    };
    for (const LogMarker& m : log.markers)
        if (visible(m.time)) marker(m.time, m.label);
    // The number comes from the place in the list and is counted for hidden markers too, so a
    // marker keeps its name while the view moves.
    for (std::size_t i = 0; i < state.markers.size(); ++i)
        if (visible(state.markers[i]))
            marker(state.markers[i], "M" + text::integer(static_cast<std::int64_t>(i + 1)));

    // The drag may run leftwards and may leave the plot, so the ends are ordered first and then
    // held to the plot's edges.
    if (state.selection) {
        const double a = log_x_of(state, g, state.selection->first);
        const double b = log_x_of(state, g, state.selection->second);
        const double x0 = clamp(std::min(a, b), g.left, g.right);
        const double x1 = clamp(std::max(a, b), g.left, g.right);
        scene.add(PolygonItem{
            {{x0, top}, {x1, top}, {x1, bottom}, {x0, bottom}}, std::nullopt, COLORS.blue, 1.0});
    }

    // The test for an empty log protects the unconditional dereference of row_at below.
    if (state.cursor && visible(*state.cursor) && !log.empty()) {
        const double x = log_x_of(state, g, *state.cursor);
        scene.add(LineItem{{{x, top}, {x, bottom}}, COLORS.white, 1.0});
        const std::size_t row = *log.row_at(*state.cursor);
        // Values sit right of the line, or left of it near the right edge.
        const bool left_side = x > g.right - 150.0;
        const double text_x = left_side ? x - 146.0 : x + 6.0;
        const RowRange rows = rows_between(log.time, state.t0, state.t1);
        for (std::size_t p = 0; p < shown.size(); ++p) {
            const std::size_t column = shown[p];
            // Computed over the same rows as the panel's labels, so the value is rounded according
            // to the range shown beside it.
            const PanelRange range = visible_range(log, column, rows);
            const auto value = log.value(column, row);
            std::string line = "—";
            if (value) {
                line = value_text(*value, decimals_for(range.high - range.low));
                if (!log.columns[column].unit.empty()) line += " " + log.columns[column].unit;
            }
            scene.add(TextItem{{text_x, g.panels[p].top + 20.0},
                               line,
                               log_column_color(log, column),
                               Anchor::north_west,
                               NAME_FONT});
        }
        // The time of the row whose values are listed, which can differ a little from the cursor
        // line when the cursor falls between two rows.
        const std::string when = "t = " + text::fixed(log.time[row] - log.start_time(), 3) + " s";
        // The box is 90 wide and centered on the cursor until it would pass an edge. With the
        // right edge at 788 and x = 780, 735 is pulled back to 698.
        const double box_x = clamp(x - 45.0, 0.0, std::max(0.0, g.right - 90.0));
        scene.add(PolygonItem{{{box_x, g.axis_y - 9.0},
                               {box_x + 90.0, g.axis_y - 9.0},
                               {box_x + 90.0, g.axis_y + 9.0},
                               {box_x, g.axis_y + 9.0}},
                              COLORS.panel2,
                              COLORS.white,
                              1.0});
        scene.add(
            TextItem{{box_x + 45.0, g.axis_y}, when, COLORS.white, Anchor::center, SMALL_FONT});
    }
    return scene;
}

// The overlay's items are appended after the traces. The widget joins the two in the same way in
// redraw(), but from its stored traces.
Scene log_review_scene(const LogData& log, const LogViewState& state, double width, double height) {
    Scene scene = log_traces_scene(log, state, width, height);
    Scene overlay = log_overlay_scene(log, state, width, height);
    for (SceneItem& item : overlay.items) scene.items.push_back(std::move(item));
    return scene;
}

// ---- the widget ----

LogReviewView::LogReviewView(QWidget* parent) : QWidget(parent) {
    setObjectName("log_review");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto* side = new QVBoxLayout;
    auto* list_title = new QLabel("Canales", this);
    side->addWidget(list_title);
    channel_list_ = new QListWidget(this);
    channel_list_->setObjectName("log_channels");
    channel_list_->setFixedWidth(190);
    side->addWidget(channel_list_, 1);
    layout->addLayout(side);

    auto* main = new QVBoxLayout;
    auto* bar = new QHBoxLayout;
    title_ = new QLabel("Sin registro abierto", this);
    title_->setObjectName("log_review_title");
    bar->addWidget(title_, 1);
    auto* all = new QPushButton("Ver todo", this);
    all->setObjectName("log_show_all");
    auto* mark = new QPushButton("Marca en el cursor", this);
    mark->setObjectName("log_add_marker");
    auto* clear = new QPushButton("Borrar marcas", this);
    clear->setObjectName("log_clear_markers");
    bar->addWidget(all);
    bar->addWidget(mark);
    bar->addWidget(clear);
    main->addLayout(bar);
    graph_ = new LogGraphArea(this);
    main->addWidget(graph_, 1);
    auto* hint = new QLabel(
        "Rueda: zoom · arrastrar: elegir tramo · botón derecho: desplazar · doble clic: marca",
        this);
    hint->setObjectName("log_review_hint");
    main->addWidget(hint);
    layout->addLayout(main, 1);

    connect(all, &QPushButton::clicked, this, &LogReviewView::show_all);
    connect(mark, &QPushButton::clicked, this, &LogReviewView::add_marker_at_cursor);
    connect(clear, &QPushButton::clicked, this, &LogReviewView::clear_markers);
    // Qt sends itemChanged for changes made by code as well as by the user, which is why
    // fill_channel_list raises filling_.
    connect(channel_list_, &QListWidget::itemChanged, this, &LogReviewView::channel_toggled);
    // Puts the prompt to open a log on the new graph area, as log_ is still null.
    redraw();
}

// A null log closes the review. The state starts over, so cursor, markers and span of the previous
// log do not carry across. log_ and state_ must both be set before the list and the picture are
// made from them.
void LogReviewView::set_log(std::shared_ptr<const LogData> log, const QString& name) {
    log_ = std::move(log);
    state_ = log_ ? initial_view(*log_) : LogViewState{};
    if (log_)
        title_->setText(
            name + " · " +
            QString::fromStdString(text::integer(static_cast<std::int64_t>(log_->rows())) +
                                   " filas · " + text::fixed(log_->duration(), 1) + " s"));
    else
        title_->setText("Sin registro abierto");
    fill_channel_list();
    redraw();
}

// Stored as given, without being fitted to the log: the caller provides t0 below t1. The list is
// refilled because the shown channels may have changed.
void LogReviewView::set_state(LogViewState state) {
    state_ = std::move(state);
    fill_channel_list();
    redraw();
}

void LogReviewView::show_all() {
    if (!log_) return;
    // Only the span changes; channels, cursor and markers stay.
    state_ = span_view(state_, *log_, log_->start_time(), log_->end_time());
    redraw();
}

// Does nothing until the mouse has set a cursor. Repeating it at the same place adds a further
// marker with the next number.
void LogReviewView::add_marker_at_cursor() {
    if (!log_ || !state_.cursor) return;
    state_.markers.push_back(*state_.cursor);
    redraw();
}

void LogReviewView::clear_markers() {
    state_.markers.clear();
    redraw();
}

void LogReviewView::fill_channel_list() {
    // Setting an item's data already fires itemChanged while its box is still unchecked. Without
    // this flag channel_toggled would take that for the user unchecking it and erase the channel
    // from state_ before its check mark is set.
    filling_ = true;
    channel_list_->clear();
    if (log_) {
        for (std::size_t c = 0; c < log_->columns.size(); ++c) {
            const LogColumn& column = log_->columns[c];
            QString label = QString::fromStdString(column.name);
            if (!column.unit.empty()) label += " (" + QString::fromStdString(column.unit) + ")";
            // Created with the list as parent, which then owns it; clear() above deletes the
            // former items.
            auto* item = new QListWidgetItem(label, channel_list_);
            // The column number travels with the item, so channel_toggled need not depend on row
            // or label.
            item->setData(Qt::UserRole, static_cast<qulonglong>(c));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool shown = std::find(state_.channels.begin(), state_.channels.end(), c) !=
                               state_.channels.end();
            item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
            item->setForeground(log_column_color(*log_, c).qcolor());
        }
    }
    filling_ = false;
}

// Compares the box with the state and acts only when they differ, so other item changes neither
// add a channel twice nor remove one that is not there.
void LogReviewView::channel_toggled(QListWidgetItem* item) {
    if (filling_ || !log_) return;
    const std::size_t column = item->data(Qt::UserRole).toULongLong();
    auto& shown = state_.channels;
    const auto at = std::find(shown.begin(), shown.end(), column);
    if (item->checkState() == Qt::Checked && at == shown.end()) {
        // Kept in the list's order, so the panels stand as the channels are listed.
        shown.push_back(column);
        std::sort(shown.begin(), shown.end());
    } else if (item->checkState() != Qt::Checked && at != shown.end()) {
        shown.erase(at);
    }
    redraw();
}

void LogReviewView::redraw() {
    // Null until the constructor has stored the new LogGraphArea; a redraw asked for before that
    // has no surface.
    if (!graph_) return;
    static const LogData empty;
    const LogData& log = log_ ? *log_ : empty;
    const double w = graph_->draw_width();
    const double h = graph_->draw_height();
    const QSize size(static_cast<int>(w), static_cast<int>(h));
    // Cursor, markers and selection are left out of this comparison on purpose: moving the mouse
    // changes only those, and the traces, which may cost a pass over many rows, are reused.
    if (traces_.empty() || size != traces_size_ || traces_state_.t0 != state_.t0 ||
        traces_state_.t1 != state_.t1 || traces_state_.channels != state_.channels || !log_) {
        traces_ = log_traces_scene(log, state_, w, h);
        traces_state_ = state_;
        traces_size_ = size;
    }
    // A copy, because the overlay is appended to it and the stored traces must stay without one.
    Scene scene = traces_;
    Scene overlay = log_overlay_scene(log, state_, w, h);
    for (SceneItem& item : overlay.items) scene.items.push_back(std::move(item));
    graph_->set_scene(std::move(scene));
}

LogGraphArea::LogGraphArea(LogReviewView* owner) : SceneView(owner, COLORS.panel), owner_(owner) {
    setObjectName("log_graph");
    // Delivers move events with no button held, so the cursor follows the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 200);
}

double LogGraphArea::time_at(double x) const {
    // The channel count only affects panel heights; the time under x depends on the left and right
    // edges alone. That is also why other handlers ask for the geometry of a single panel.
    const LogReviewGeometry g = log_review_geometry(
        std::max<std::size_t>(1, owner_->state_.channels.size()), draw_width(), draw_height());
    return log_time_at(owner_->state_, g, x);
}

void LogGraphArea::wheelEvent(QWheelEvent* event) {
    if (!owner_->log_) return;
    // A usual wheel notch is 120 units. One notch up scales the span by 0.8, so 10 seconds become
    // 8; one down scales it by 1.25. Finer devices give fractions of a step.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    owner_->state_ = zoom_view(owner_->state_, *owner_->log_, time_at(event->position().x()),
                               std::pow(0.8, steps));
    owner_->redraw();
    event->accept();
}

void LogGraphArea::mousePressEvent(QMouseEvent* event) {
    if (!owner_->log_) return;
    const double x = event->position().x();
    // The selection starts at a log time, so its anchor stays on the data if the wheel zooms
    // during the drag. Panning keeps a pixel position instead, since it measures pointer travel.
    if (event->button() == Qt::LeftButton) drag_from_ = time_at(x);
    if (event->button() == Qt::RightButton) pan_from_x_ = x;
}

void LogGraphArea::mouseMoveEvent(QMouseEvent* event) {
    if (!owner_->log_) return;
    const double x = event->position().x();
    LogViewState& state = owner_->state_;
    // Panning wins when both buttons are held.
    if (pan_from_x_) {
        const LogReviewGeometry g = log_review_geometry(1, draw_width(), draw_height());
        // Moving the pointer right gives a negative share and so earlier times, which makes the
        // picture follow the hand.
        const double share = (*pan_from_x_ - x) / (g.right - g.left);
        state = pan_view(state, *owner_->log_, share);
        // Each move is measured from the previous one; keeping the first position would apply the
        // earlier travel again.
        pan_from_x_ = x;
    } else if (drag_from_) {
        state.selection = std::pair{*drag_from_, time_at(x)};
    }
    // Read after any pan, so it is the time under the pointer in the new view.
    state.cursor = time_at(x);
    owner_->redraw();
    emit owner_->cursor_moved(*state.cursor);
}

void LogGraphArea::mouseReleaseEvent(QMouseEvent* event) {
    if (!owner_->log_) return;
    LogViewState& state = owner_->state_;
    if (event->button() == Qt::LeftButton && drag_from_) {
        const double to = time_at(event->position().x());
        const LogReviewGeometry g = log_review_geometry(1, draw_width(), draw_height());
        const double pixels = std::abs(log_x_of(state, g, to) - log_x_of(state, g, *drag_from_));
        // Up to 4 pixels counts as a click, which only places the cursor; a longer drag zooms to
        // the chosen span.
        if (pixels > 4.0) state = span_view(state, *owner_->log_, *drag_from_, to);
        state.cursor = to;
        state.selection.reset();
        drag_from_.reset();
        owner_->redraw();
    }
    if (event->button() == Qt::RightButton) pan_from_x_.reset();
}

// Qt sends this in place of the second press, so drag_from_ stays unset and the release that
// follows changes nothing.
void LogGraphArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!owner_->log_ || event->button() != Qt::LeftButton) return;
    owner_->state_.markers.push_back(time_at(event->position().x()));
    owner_->redraw();
}

void LogGraphArea::keyPressEvent(QKeyEvent* event) {
    // Without a log, and for keys not handled below, the base class decides.
    if (!owner_->log_) return SceneView::keyPressEvent(event);
    LogViewState& state = owner_->state_;
    const double middle = (state.t0 + state.t1) / 2;
    switch (event->key()) {
        case Qt::Key_Left:
            state = pan_view(state, *owner_->log_, -0.1);
            break;
        case Qt::Key_Right:
            state = pan_view(state, *owner_->log_, 0.1);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // Zooms around the cursor, or around the middle of the view when there is none yet.
            state = zoom_view(state, *owner_->log_, state.cursor.value_or(middle), 0.5);
            break;
        case Qt::Key_Minus:
            state = zoom_view(state, *owner_->log_, state.cursor.value_or(middle), 2.0);
            break;
        case Qt::Key_Home:
            owner_->show_all();
            // Returns at once because show_all redraws by itself, as add_marker_at_cursor does
            // below.
            return;
        case Qt::Key_M:
            owner_->add_marker_at_cursor();
            return;
        default:
            return SceneView::keyPressEvent(event);
    }
    owner_->redraw();
}

void LogGraphArea::resizeEvent(QResizeEvent* event) {
    SceneView::resizeEvent(event);
    // Scenes are laid out in pixels of the surface, so a new size needs a new layout.
    owner_->redraw();
}

}  // namespace qz

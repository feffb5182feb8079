/*
 * Turns a dashboard widget and its latest state into scene items, sorted into a face layer and a
 * live layer. widget_layers draws the panel, insets the rectangle by two pixels a side and hands
 * the rest to the drawing function for the widget's kind, which appends to both layers as it
 * needs. Shared helpers at the top derive accents, scale fractions, band stretches and font sizes.
 * Items appended later lie over earlier ones, so backgrounds go in first. The dial alone starts
 * from a ready gauge scene, which it edits, splits and scales into place with append_transformed.
 * Nothing is kept between calls.
 */
#include "widgets/dashboard_scene.h"

#include <algorithm>
#include <cmath>

#include "telemetry/channels.h"
#include "text/number_format.h"
#include "widgets/round_gauge.h"
#include "widgets/value_color.h"

namespace qz {

namespace {

// graph() picks from these with c % 3, so the length of this table and that modulus have to change
// together.
constexpr Color GRAPH_COLORS[] = {COLORS.blue, COLORS.green, COLORS.amber};

double width_of(const Box& b) {
    return b.x1 - b.x0;
}
// y grows downward in a scene: y0 is the top edge and y1 the bottom, which is why the drawing code
// subtracts from y1 to rise.
double height_of(const Box& b) {
    return b.y1 - b.y0;
}

// The corners run clockwise on screen from the top left. An empty fill or outline leaves that part
// out, as the band strips do with their outline.
PolygonItem rectangle(const Box& b, std::optional<Color> fill, std::optional<Color> outline,
                      double width = 1.0) {
    return PolygonItem{
        {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}, fill, outline, width};
}

// A font whose letters stand about `pixels` tall on the screen.
Font font_for(double pixels, double pixels_per_point, bool bold = false) {
    // Converts pixels to points: 20 pixels at one pixel per point give 15 points, and 7.5 at two.
    // The floor of 4 points means very small text stops shrinking and can stand taller than asked.
    return Font{"Arial", std::max(4.0, pixels / pixels_per_point * 0.75), bold};
}

// The height at which `text` of `chars` characters fits `width`, capped at `height`.
double fitting_height(std::size_t chars, double width, double height) {
    // Takes a character as 0.62 of its height wide, so 10 characters in 124 pixels fit at a height
    // of 20. Empty text counts as one character to avoid dividing by zero.
    const double by_width = width / (0.62 * static_cast<double>(std::max<std::size_t>(chars, 1)));
    // The floor of 6 wins over both limits, so long text in a narrow widget overruns its width
    // rather than vanishing.
    return std::max(6.0, std::min(height, by_width));
}

// Counts the bytes that do not continue a UTF-8 sequence, so "—", three bytes long, counts as one
// character and fitting_height does not shrink it for its size in bytes.
std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A channel key the table does not know falls back to blue, so custom channels still get an
// accent.
Color accent_of(const DashboardWidget& w) {
    if (const auto id = channel_by_key(w.channel))
        return normal_value_color(Color::hex(channel_info(*id).color));
    return COLORS.blue;
}

std::string title_of(const DashboardWidget& w) {
    return w.title.empty() ? w.channel : w.title;
}

// Needs maximum above minimum, since it divides by their difference. On a scale of 0 to 200, 50
// gives 0.25 and 250 is held to 1, so nothing placed by a fraction leaves its track.
double fraction_of(const DashboardWidget& w, double value) {
    return std::clamp((value - w.minimum) / (w.maximum - w.minimum), 0.0, 1.0);
}

// Warning and danger stretches of a scale, as fractions from..to with their colors, warning
// first so danger lies on top.
struct Stretch {
    double from;
    double to;
    Color color;
};
// A lower limit makes a stretch from the start of the scale, an upper one a stretch to its end,
// and a limit not set makes none. On 0 to 8000 with a warning above 6000 and danger above 7000,
// the result is amber 0.75 to 1, then red 0.875 to 1.
std::vector<Stretch> band_stretches(const DashboardWidget& w) {
    std::vector<Stretch> out;
    const std::pair<const Band*, Color> bands[] = {{&w.warning, COLORS.amber},
                                                   {&w.danger, COLORS.red}};
    for (const auto& [band, color] : bands) {
        if (band->below) out.push_back({0.0, fraction_of(w, *band->below), color});
        if (band->above) out.push_back({fraction_of(w, *band->above), 1.0, color});
    }
    return out;
}

// Has gauge_scene build the dial at its own fixed size, adjusts the items there, and only then
// scales them into the rectangle. The edits find items by position, so they depend on the order in
// which gauge_scene emits them.
void dial(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp) {
    const DashboardWidget& w = *p.widget;
    const Color accent = level_color(p.state.level, accent_of(w));
    GaugeDial face{title_of(w), w.units, w.maximum, accent, std::nullopt, w.digits, w.minimum};
    // Held to the scale so that a limit set outside it still lands on the dial. Without an upper
    // danger limit the dial gets no redline.
    if (w.danger.above) face.redline = std::clamp(*w.danger.above, w.minimum, w.maximum);
    // Without a value the needle rests at the minimum. The next step needs the second item from
    // the end to be a TextItem, as std::get throws for another kind.
    Scene gauge = gauge_scene(face, p.state.value.value_or(w.minimum));
    // The value (the text before the unit, the last item) at the widget's digits, "—" without one.
    std::get<TextItem>(gauge.items[gauge.items.size() - 2]).text =
        widget_value_text(w, p.state.value);
    // Low danger and the warning stretches over the scale, under the needle (the high danger
    // stretch is the dial's own red zone).
    const double rr = GAUGE_RADIUS - 7;
    const Box scale{GAUGE_CX - rr, GAUGE_CY - rr, GAUGE_CX + rr, GAUGE_CY + rr};
    std::vector<SceneItem> arcs;
    for (const Stretch& s : band_stretches(w)) {
        if (s.color == COLORS.red && s.to == 1.0 && w.danger.above) continue;
        // The scale starts at 210 degrees and sweeps 240 degrees in the negative direction, so a
        // stretch from 0.75 to 1 starts at 210 - 180 = 30 and sweeps -60.
        arcs.push_back(
            ArcItem{scale, 210.0 - 240.0 * s.from, -240.0 * (s.to - s.from), s.color, 8.0});
    }
    // The arcs go in after the first two items, which stay beneath them. Positions counted from
    // the end of the list still hold after this insertion; those counted from the front do not.
    gauge.items.insert(gauge.items.begin() + 2, arcs.begin(), arcs.end());
    // The smaller ratio keeps the dial's proportions and fits it both ways; dx and dy then center
    // it along the side with room to spare.
    const double k = std::min(width_of(r) / RoundGauge::WIDTH, height_of(r) / RoundGauge::HEIGHT);
    const double dx = r.x0 + (width_of(r) - RoundGauge::WIDTH * k) / 2.0;
    const double dy = r.y0 + (height_of(r) - RoundGauge::HEIGHT * k) / 2.0;
    // The needle, its cap and the value move; the rest of the dial is the face. The dial's own
    // last five items are the needle, the cap, the title, the value and the unit.
    Scene still, moving;
    // With 22 items the needle is 17, the cap 18 and the value 20, while the title at 19 and the
    // unit at 21 stay on the face.
    const std::size_t needle_at = gauge.items.size() - 5;
    const std::size_t shown_value_at = gauge.items.size() - 2;
    for (std::size_t i = 0; i < gauge.items.size(); ++i) {
        const bool moves = i == needle_at || i == needle_at + 1 || i == shown_value_at;
        (moves ? moving : still).items.push_back(std::move(gauge.items[i]));
    }
    // The dial's fonts are in points for one pixel per point.
    append_transformed(out.face, still, k, dx, dy, k / ppp);
    append_transformed(out.live, moving, k, dx, dy, k / ppp);
}

// Serves both directions. The title is at the top in both; the value stands beside it on a
// horizontal bar and under the track on a vertical one. Title, track and band strips go to the
// face, the value text and the fill to the live layer.
void bar(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp, bool vertical) {
    const DashboardWidget& w = *p.widget;
    const Color accent = level_color(p.state.level, accent_of(w));
    const double pad = std::max(3.0, std::min(width_of(r), height_of(r)) * 0.06);
    const double title_h = std::clamp(height_of(r) * (vertical ? 0.09 : 0.28), 8.0, 28.0);
    // The unit is joined on only when there is a value, so a missing one reads "—" alone.
    const std::string value = widget_value_text(w, p.state.value) +
                              (w.units.empty() || !p.state.value ? "" : " " + w.units);
    out.face.add(TextItem{
        {r.x0 + pad, r.y0 + pad + title_h / 2},
        title_of(w),
        COLORS.silver,
        Anchor::west,
        font_for(fitting_height(characters(title_of(w)),
                                vertical ? width_of(r) - 2 * pad : (width_of(r) - 2 * pad) * 0.55,
                                title_h),
                 ppp, true)});
    Box track;
    if (vertical) {
        const double value_h = title_h;
        out.live.add(
            TextItem{{(r.x0 + r.x1) / 2, r.y1 - pad - value_h / 2},
                     value,
                     accent,
                     Anchor::center,
                     font_for(fitting_height(characters(value), width_of(r) - 2 * pad, value_h),
                              ppp, true)});
        const double track_w = std::min(width_of(r) * 0.45, 60.0);
        const double cx = (r.x0 + r.x1) / 2;
        track = {cx - track_w / 2, r.y0 + 2 * pad + title_h, cx + track_w / 2,
                 r.y1 - 2 * pad - value_h};
    } else {
        // The value takes the right 40% of the padded width and the title at most 55%. In 200
        // pixels that is 80 and 110, leaving a gap of 10.
        out.live.add(TextItem{
            {r.x1 - pad - (width_of(r) - 2 * pad) * 0.4, r.y0 + pad + title_h / 2},
            value,
            accent,
            Anchor::west,
            font_for(fitting_height(characters(value), (width_of(r) - 2 * pad) * 0.4, title_h), ppp,
                     true)});
        track = {r.x0 + pad, r.y0 + 2 * pad + title_h, r.x1 - pad, r.y1 - pad};
    }
    // Too small for a track, the bar still shows the title and value already added.
    if (height_of(track) < 2 || width_of(track) < 2) return;
    out.face.add(rectangle(track, Color::hex("#080B0D"), COLORS.grid));
    // Bands as thin strips along the track's edge.
    for (const Stretch& s : band_stretches(w)) {
        // A vertical bar fills upward, so the end of the stretch gives the strip's top and its
        // start the bottom. The strips lie just outside the track, where the fill cannot cover
        // them.
        Box strip = vertical ? Box{track.x1 + 2, track.y1 - height_of(track) * s.to, track.x1 + 6,
                                   track.y1 - height_of(track) * s.from}
                             : Box{track.x0 + width_of(track) * s.from, track.y1 + 1,
                                   track.x0 + width_of(track) * s.to, track.y1 + 4};
        out.face.add(rectangle(strip, s.color, std::nullopt));
    }
    // Without a value the track stays empty but keeps its band strips.
    if (!p.state.value) return;
    const double f = fraction_of(w, *p.state.value);
    // The fill keeps 2 pixels clear of the track's outline, and the fraction applies to what
    // remains: in a vertical track 104 high, 0.5 fills 50 pixels.
    const Box fill = vertical ? Box{track.x0 + 2, track.y1 - (height_of(track) - 4) * f - 2,
                                    track.x1 - 2, track.y1 - 2}
                              : Box{track.x0 + 2, track.y0 + 2,
                                    track.x0 + 2 + (width_of(track) - 4) * f, track.y1 - 2};
    out.live.add(rectangle(fill, accent, std::nullopt));
}

// Title, value and unit are centered at 16%, 54% and 87% of the height. The value may take 46% of
// it, so it reaches from 31% to 77% and clears both neighbors.
void digital(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp) {
    const DashboardWidget& w = *p.widget;
    const Color accent = level_color(p.state.level, accent_of(w));
    const double h = height_of(r);
    const double title_h = std::clamp(h * 0.2, 8.0, 30.0);
    const std::string value = widget_value_text(w, p.state.value);
    out.face.add(TextItem{
        {(r.x0 + r.x1) / 2, r.y0 + h * 0.16},
        title_of(w),
        COLORS.silver,
        Anchor::center,
        font_for(fitting_height(characters(title_of(w)), width_of(r) * 0.9, title_h), ppp, true)});
    out.live.add(TextItem{
        {(r.x0 + r.x1) / 2, r.y0 + h * 0.54},
        value,
        accent,
        Anchor::center,
        font_for(fitting_height(characters(value), width_of(r) * 0.9, h * 0.46), ppp, true)});
    if (!w.units.empty())
        out.face.add(TextItem{
            {(r.x0 + r.x1) / 2, r.y0 + h * 0.87},
            w.units,
            COLORS.muted,
            Anchor::center,
            font_for(fitting_height(characters(w.units), width_of(r) * 0.9, h * 0.15), ppp)});
}

void lamp(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp) {
    const DashboardWidget& w = *p.widget;
    const double h = height_of(r);
    // Bounding the lamp by width as well leaves room for text in a narrow widget. At 200 by 100 it
    // is 60 across and the text starts 95 pixels from the left.
    const double d = std::min(h * 0.6, width_of(r) * 0.3);
    const double cx = r.x0 + h * 0.2 + d / 2;
    const double cy = (r.y0 + r.y1) / 2;
    // An unknown state is drawn as an unlit lamp; only the text below tells the two apart.
    const bool lit = p.state.lit.value_or(false);
    const Color on = w.alarm ? COLORS.red : COLORS.green;
    out.live.add(OvalItem{{cx - d / 2, cy - d / 2, cx + d / 2, cy + d / 2},
                          lit ? on : Color::hex("#202A30"),
                          lit ? COLORS.white : COLORS.grid,
                          1.5});
    // Unknown shows "—", lit shows on_text or "ON" when that is empty, and unlit shows off_text as
    // it stands, even if empty.
    const std::string text =
        !p.state.lit ? "—" : (lit ? (w.on_text.empty() ? "ON" : w.on_text) : w.off_text);
    const double left = cx + d / 2 + h * 0.15;
    // A lamp says what it watches (a front page's indicator text) above its state, so one whose
    // state is not known yet still reads as something.
    const bool titled = !w.title.empty() && w.title != text;
    if (titled)
        out.face.add(
            TextItem{{left, r.y0 + h * 0.3},
                     w.title,
                     COLORS.muted,
                     Anchor::west,
                     font_for(fitting_height(characters(w.title), r.x1 - left - 4, h * 0.3), ppp)});
    const double text_y = titled ? r.y0 + h * 0.7 : cy;
    const double text_h = titled ? h * 0.34 : h * 0.42;
    out.live.add(
        TextItem{{left, text_y},
                 text,
                 lit ? on : COLORS.silver,
                 Anchor::west,
                 font_for(fitting_height(characters(text), r.x1 - left - 4, text_h), ppp, true)});
}

// Draws the plot and its grid on the face, then a legend entry and a curve for each channel on the
// live layer. The legend is live because it carries the newest value.
void graph(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp) {
    const DashboardWidget& w = *p.widget;
    const double pad = 6.0;
    const double legend_h = std::clamp(height_of(r) * 0.12, 9.0, 22.0);
    const Box plot{r.x0 + pad, r.y0 + pad + legend_h + 4, r.x1 - pad, r.y1 - pad};
    if (width_of(plot) < 4 || height_of(plot) < 4) return;
    out.face.add(rectangle(plot, Color::hex("#080B0D"), COLORS.grid));
    for (int k = 1; k < 4; ++k) {
        const double y = plot.y0 + height_of(plot) * k / 4.0;
        out.face.add(LineItem{{{plot.x0, y}, {plot.x1, y}}, COLORS.grid, 1.0});
    }
    double legend_x = r.x0 + pad;
    // Each entry gets an equal share for MAX_GRAPH_CHANNELS whatever the number in use, so entries
    // keep their places when channels are added.
    const double legend_w = (width_of(r) - 2 * pad) / static_cast<double>(MAX_GRAPH_CHANNELS);
    for (std::size_t c = 0; c < w.graph_channels.size(); ++c) {
        const std::string& key = w.graph_channels[c];
        const Color color = GRAPH_COLORS[c % 3];
        // Null when no traces were given or there are fewer traces than channels; the legend entry
        // is then drawn with "—" and no curve.
        const std::deque<TimedValue>* trace =
            p.traces && c < p.traces->size() ? &(*p.traces)[c] : nullptr;
        std::string label = key;
        if (const auto id = channel_by_key(key)) label = std::string(channel_info(*id).title);
        label += " " + (trace && !trace->empty() ? text::fixed(trace->back().v, w.digits)
                                                 : std::string("—"));
        out.live.add(TextItem{
            {legend_x, r.y0 + pad + legend_h / 2},
            label,
            color,
            Anchor::west,
            font_for(fitting_height(characters(label), legend_w - 6, legend_h), ppp, true)});
        legend_x += legend_w;
        // A line needs two samples. The legend entry is already in and legend_x already advanced,
        // so the next channel keeps its place.
        if (!trace || trace->size() < 2) continue;
        // Each curve on its own scale: the channel table's for a standard channel, else the
        // values in the window.
        double low = trace->front().v, high = trace->front().v;
        for (const TimedValue& tv : *trace) low = std::min(low, tv.v), high = std::max(high, tv.v);
        // A standard channel's scale also takes in 0 and gauge_max. With a gauge_max of 120,
        // samples from 20 to 90 span 0 to 120, and one of 130 raises the top to 130.
        if (const auto id = channel_by_key(key)) {
            low = std::min(low, 0.0);
            high = std::max(high, channel_info(*id).gauge_max);
        }
        // Equal samples would leave a range of zero to divide by. A constant 5 on its own scale
        // spans 5 to 6 and runs along the bottom of the plot.
        if (!(high > low)) high = low + 1.0;
        LineItem line{{}, color, 2.0, false};
        // Never more points than pixels across: a long window of a fast source stays cheap.
        const std::size_t step = std::max<std::size_t>(
            1, trace->size() / std::max<std::size_t>(1, static_cast<std::size_t>(width_of(plot))));
        const double start = p.now - w.window_s;
        for (std::size_t i = 0; i < trace->size(); i += step) {
            const TimedValue& tv = (*trace)[i];
            // Time runs from start at the left edge to now at the right: with now at 100 and a
            // window of 20, a sample at 85 stands a quarter across. Older samples are held at the
            // left edge. The height needs no clamp, since low and high take in every sample of the
            // trace.
            line.points.push_back(
                {plot.x0 + width_of(plot) * std::clamp((tv.t - start) / w.window_s, 0.0, 1.0),
                 plot.y1 - height_of(plot) * (tv.v - low) / (high - low)});
        }
        out.live.add(std::move(line));
    }
    if (!w.title.empty()) {
        // The title at the plot's top right corner, placed from its own width.
        const double size = std::clamp(legend_h * 0.9, 9.0, 18.0);
        const double across = 0.62 * size * static_cast<double>(characters(w.title));
        // Text is anchored at its left, so the width estimated above sets the start. A title too
        // long for the plot starts at the left edge instead.
        out.face.add(TextItem{{std::max(plot.x0 + 4, plot.x1 - 6 - across), plot.y0 + 4},
                              w.title,
                              COLORS.silver,
                              Anchor::north_west,
                              font_for(size, ppp, true)});
    }
}

void label(WidgetLayers& out, const WidgetPicture& p, const Box& r, double ppp) {
    const DashboardWidget& w = *p.widget;
    const std::string text = title_of(w);
    out.face.add(
        TextItem{{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2},
                 text,
                 COLORS.white,
                 Anchor::center,
                 font_for(fitting_height(characters(text), width_of(r) * 0.92, height_of(r) * 0.6),
                          ppp, true)});
}

}  // namespace

// Normal breaks out to the shared return, so a level the switch does not name also gives the
// accent.
Color level_color(BandLevel level, Color accent) {
    switch (level) {
        case BandLevel::danger:
            return COLORS.red;
        case BandLevel::warning:
            return COLORS.amber;
        case BandLevel::normal:
            break;
    }
    return accent;
}

std::string widget_value_text(const DashboardWidget& w, const std::optional<double>& value) {
    return value ? text::fixed(*value, w.digits) : std::string("—");
}

// picture.widget must point to a widget, as it is read without a check. In the flash's off phase
// an alarmed widget has the usual panel but keeps its thicker red outline.
WidgetLayers widget_layers(const WidgetPicture& p, Box r, double pixels_per_point) {
    WidgetLayers out;
    const DashboardWidget& w = *p.widget;
    // A widget in alarm flashes: its whole panel turns red on the flash's on phase.
    const bool red_panel = p.state.alarm && p.flash_on;
    if (w.kind != WidgetKind::label || red_panel)
        out.face.add(rectangle(r, red_panel ? Color::hex("#5A0A0A") : COLORS.panel,
                               p.state.alarm ? COLORS.red : COLORS.grid,
                               p.state.alarm ? 2.0 : 1.0));
    const Box inner{r.x0 + 2, r.y0 + 2, r.x1 - 2, r.y1 - 2};
    // A rectangle this small gets its panel at most, and the drawing functions are not called.
    if (width_of(inner) < 4 || height_of(inner) < 4) return out;
    switch (w.kind) {
        case WidgetKind::dial:
            dial(out, p, inner, pixels_per_point);
            break;
        case WidgetKind::horizontal_bar:
            bar(out, p, inner, pixels_per_point, false);
            break;
        case WidgetKind::vertical_bar:
            bar(out, p, inner, pixels_per_point, true);
            break;
        case WidgetKind::digital:
            digital(out, p, inner, pixels_per_point);
            break;
        case WidgetKind::lamp:
            lamp(out, p, inner, pixels_per_point);
            break;
        case WidgetKind::graph:
            graph(out, p, inner, pixels_per_point);
            break;
        case WidgetKind::label:
            label(out, p, inner, pixels_per_point);
            break;
    }
    return out;
}

// Putting the whole face first changes the dial's own order: its title and unit now come before
// the needle rather than after it.
Scene widget_scene(const WidgetPicture& picture, Box rect, double pixels_per_point) {
    WidgetLayers layers = widget_layers(picture, rect, pixels_per_point);
    Scene scene = std::move(layers.face);
    scene.items.insert(scene.items.end(), std::make_move_iterator(layers.live.items.begin()),
                       std::make_move_iterator(layers.live.items.end()));
    return scene;
}

// A point maps to its coordinates times scale plus the offset: x = 40 at scale 0.5 and dx = 10
// lands on 30. The two scenes must be different objects, because appending to the one being walked
// would invalidate the loop.
void append_transformed(Scene& into, const Scene& scene, double scale, double dx, double dy,
                        std::optional<double> font_scale) {
    auto move = [&](Point pt) { return Point{pt.x * scale + dx, pt.y * scale + dy}; };
    auto move_box = [&](Box b) {
        return Box{b.x0 * scale + dx, b.y0 * scale + dy, b.x1 * scale + dx, b.y1 * scale + dy};
    };
    for (const SceneItem& item : scene.items) {
        SceneItem copy = item;
        std::visit(
            [&](auto& it) {
                using T = std::decay_t<decltype(it)>;
                if constexpr (std::is_same_v<T, LineItem> || std::is_same_v<T, PolygonItem>) {
                    for (Point& pt : it.points) pt = move(pt);
                    it.width *= scale;
                } else if constexpr (std::is_same_v<T, ArcItem> || std::is_same_v<T, OvalItem>) {
                    it.box = move_box(it.box);
                    it.width *= scale;
                } else {
                    // Every other item kind lands here, so a kind added to the scene needs a
                    // position and an optional font, or a branch of its own. Items without a font
                    // only move.
                    it.at = move(it.at);
                    if (it.font) it.font->points *= font_scale.value_or(scale);
                }
            },
            copy);
        into.items.push_back(std::move(copy));
    }
}

}  // namespace qz

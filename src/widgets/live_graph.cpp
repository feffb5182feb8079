/*
 * Turns recent samples into a scene of grid lines, one line per curve and a row of legends,
 * keeping no state between calls. live_graph picks the window of samples first, then settles each
 * curve's range while building its points, and finally writes the legends with those ranges. With
 * fewer than two valid samples it returns only a waiting message.
 */
#include "widgets/live_graph.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "telemetry/sample_channels.h"
#include "text/clamp.h"
#include "text/number_format.h"
#include "widgets/palette.h"

namespace qz {

namespace {

// Where the legends of the default curves stand; a longer legend pushes the next one right.
constexpr double LEGEND_X[] = {42.0, 85.0, 125.0};
constexpr double LEGEND_Y = 10.0;
// An estimate, since no font is measured here.
constexpr double LEGEND_CHAR_WIDTH = 7.0;
constexpr double LEGEND_GAP = 14.0;

// A built-in channel wins over a named extra value. A missing value becomes NaN, which the
// automatic range skips.
double curve_value(const Sample& s, const GraphCurve& curve) {
    if (curve.channel) return field_of(s, *curve.channel);
    if (curve.extra) return named_value(s, curve.source, *curve.extra).value_or(NAN);
    return NAN;
}

// Needs low < high, which live_graph ensures. NaN lands on the bottom edge, and values outside the
// band stick to its nearest edge: 1500 in 500 to 2500 gives 0.5, 3000 gives 1.
double band_ratio(double value, double low, double high) {
    if (std::isnan(value)) return 0.0;
    return clamp((value - low) / (high - low), 0.0, 1.0);
}

}  // namespace

const std::vector<GraphCurve>& default_graph_curves() {
    // Fixed ranges: they do not follow the data.
    static const std::vector<GraphCurve> curves = {
        {"RPM", COLORS.blue, 500.0, 2500.0, Channel::rpm, {}, {}},
        {"AFR", COLORS.red, 10.0, 18.0, Channel::afr, {}, {}},
        {"MAP", COLORS.green, 20.0, 70.0, Channel::map, {}, {}},
    };
    return curves;
}

// 2500 reads "2500", 0.85 keeps two decimals and 12.34 becomes "12.3". Non-finite values leave
// first, so the cast below never sees them.
std::string graph_scale_text(double value) {
    if (!std::isfinite(value)) return text::shortest(value);
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return text::integer(static_cast<std::int64_t>(value));
    return text::fixed(value, std::fabs(value) < 10 ? 2 : 1);
}

LiveGraph live_graph(std::span<const Sample> recent, double width, double height,
                     std::span<const GraphCurve> curves, const GraphView& view) {
    const double W = std::max(1.0, width);
    const double H = std::max(1.0, height);
    const bool by_time = view.seconds > 0.0;
    // The cap on the count applies only without a time window; with one, the stamps alone decide.
    if (!by_time && recent.size() > LIVE_GRAPH_SAMPLES) recent = recent.last(LIVE_GRAPH_SAMPLES);

    // The highest stamp, not the last one, because stamps may step back.
    double newest = -INFINITY;
    if (by_time)
        for (const Sample& s : recent)
            if (std::isfinite(s.timestamp)) newest = std::max(newest, s.timestamp);
    // Pointers into the caller's samples, in order of arrival, used only during this call.
    std::vector<const Sample*> window;
    window.reserve(recent.size());
    for (const Sample& s : recent)
        if (std::isfinite(s.timestamp) && (!by_time || s.timestamp >= newest - view.seconds))
            window.push_back(&s);
    const std::size_t n = window.size();

    LiveGraph graph;
    if (n < 2) {
        graph.rate_text = "Sin frecuencia: se necesitan 2 muestras ECU válidas";
        graph.scene.add(TextItem{{W / 2.0, H / 2.0},
                                 "ESPERANDO DATOS REALES DE LA ECU",
                                 COLORS.muted,
                                 Anchor::center,
                                 Font{"Arial", 11, true}});
        return graph;
    }

    // Stamps set back or all alike give no rate rather than a negative or infinite one.
    const double elapsed = window.back()->timestamp - window.front()->timestamp;
    // n samples have n - 1 gaps between them: 41 samples over 2 s give 20 Hz.
    const double rate = elapsed > 0.0 ? static_cast<double>(n - 1) / elapsed : 0.0;
    graph.rate_text = "Frecuencia real de llegada: " + text::fixed(rate, 2) + " Hz · " +
                      text::integer(static_cast<std::int64_t>(n)) + " muestras válidas";

    for (int k = 0; k <= 3; ++k) {
        // Four lines across the same band the curves use: at H = 190 they stand at 20, 70, 120 and
        // 170.
        const double y = 20.0 + (H - 40.0) * k / 3.0;
        graph.scene.add(LineItem{{{35.0, y}, {W - 12.0, y}}, COLORS.grid, 1.0});
    }

    std::vector<double> values(n);
    std::vector<std::pair<double, double>> scales;
    for (const GraphCurve& curve : curves) {
        double low = curve.low, high = curve.high;
        for (std::size_t i = 0; i < n; ++i) values[i] = curve_value(*window[i], curve);
        // The negated test also catches a range with NaN in it.
        if (view.auto_scale || !(low < high)) {
            // A channel without a known range spans what the window holds.
            low = INFINITY, high = -INFINITY;
            for (double v : values)
                if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
            // A flat curve at 5 gets the range 4 to 6 and runs through the middle; with no finite
            // value at all the range is 0 to 2. Either way band_ratio never divides by zero.
            if (!(low < high)) low = std::isfinite(low) ? low - 1.0 : 0.0, high = low + 2.0;
        }
        // Kept in curve order, so the legend loop can look up scales[i].
        scales.emplace_back(low, high);
        std::vector<Point> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Points are spaced evenly by position, not by time. At least two samples are
            // guaranteed here, so n - 1 is not zero.
            const double x =
                35.0 + (W - 50.0) * static_cast<double>(i) / static_cast<double>(n - 1);
            const double ratio = band_ratio(values[i], low, high);
            // y grows downwards, so a ratio of 1 lands on the top grid line and 0 on the bottom
            // one.
            points.push_back({x, H - 20.0 - ratio * (H - 40.0)});
        }
        graph.scene.add(LineItem{std::move(points), curve.color, 2.0, true});
    }

    double next_x = 0.0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const GraphCurve& curve = curves[i];
        // RPM at 42 ends its slot at 42 + 21 + 14 = 77, so AFR keeps its fixed 85; a longer legend
        // would push it on.
        const double x = std::max(i < std::size(LEGEND_X) ? LEGEND_X[i] : 0.0, next_x);
        next_x = x + LEGEND_CHAR_WIDTH * static_cast<double>(curve.legend.size()) + LEGEND_GAP;
        graph.scene.add(
            TextItem{{x, LEGEND_Y}, curve.legend, curve.color, Anchor::west, std::nullopt});
        if (!view.show_scale) continue;
        // The range the curve is drawn in, right after its legend, so a flat line reads right.
        const std::string scale =
            graph_scale_text(scales[i].first) + "–" + graph_scale_text(scales[i].second);
        const double scale_x = next_x - LEGEND_GAP + 4.0;
        // size() counts bytes, and the dash takes three in UTF-8: "500–2500" counts as 10. After
        // RPM that gives 67 + 60 + 14 = 141, so AFR moves there from 85.
        next_x = scale_x + 6.0 * static_cast<double>(scale.size()) + LEGEND_GAP;
        graph.scene.add(TextItem{
            {scale_x, LEGEND_Y}, scale, COLORS.muted, Anchor::west, Font{"Arial", 8, false}});
    }
    return graph;
}

}  // namespace qz

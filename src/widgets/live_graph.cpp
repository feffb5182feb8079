#include "widgets/live_graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "text/clamp.h"
#include "text/number_format.h"
#include "widgets/palette.h"

namespace qz {

namespace {

struct Curve {
    double Sample::*field;
    Color color;
    double low;
    double high;
    const char* legend;
    Point legend_at;
};

// Fixed ranges: they do not follow the data.
const Curve CURVES[] = {
    {&Sample::rpm, COLORS.blue, 500.0, 2500.0, "RPM", {42.0, 10.0}},
    {&Sample::afr, COLORS.red, 10.0, 18.0, "AFR", {85.0, 10.0}},
    {&Sample::map, COLORS.green, 20.0, 70.0, "MAP", {125.0, 10.0}},
};

double band_ratio(double value, double low, double high) {
    if (std::isnan(value)) return 0.0;
    return clamp((value - low) / (high - low), 0.0, 1.0);
}

}  // namespace

LiveGraph live_graph(std::span<const Sample> recent, double width, double height) {
    const double W = std::max(1.0, width);
    const double H = std::max(1.0, height);
    if (recent.size() > LIVE_GRAPH_SAMPLES) recent = recent.last(LIVE_GRAPH_SAMPLES);

    std::vector<const Sample*> window;
    window.reserve(recent.size());
    for (const Sample& s : recent)
        if (std::isfinite(s.timestamp)) window.push_back(&s);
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
    const double rate = elapsed > 0.0 ? static_cast<double>(n - 1) / elapsed : 0.0;
    graph.rate_text = "Frecuencia real de llegada: " + text::fixed(rate, 2) + " Hz · " +
                      text::integer(static_cast<std::int64_t>(n)) + " muestras válidas";

    for (int k = 0; k <= 3; ++k) {
        const double y = 20.0 + (H - 40.0) * k / 3.0;
        graph.scene.add(LineItem{{{35.0, y}, {W - 12.0, y}}, COLORS.grid, 1.0});
    }

    for (const Curve& curve : CURVES) {
        std::vector<Point> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double x =
                35.0 + (W - 50.0) * static_cast<double>(i) / static_cast<double>(n - 1);
            const double ratio = band_ratio(window[i]->*curve.field, curve.low, curve.high);
            points.push_back({x, H - 20.0 - ratio * (H - 40.0)});
        }
        graph.scene.add(LineItem{std::move(points), curve.color, 2.0, true});
    }

    for (const Curve& curve : CURVES)
        graph.scene.add(
            TextItem{curve.legend_at, curve.legend, curve.color, Anchor::west, std::nullopt});
    return graph;
}

}  // namespace qz

/*
 * Times turning a stored dashboard back into its in-memory form. The layout is built and
 * serialised once before the loop, so the iterations run just the reader over the same bytes,
 * without touching the disk. The size of those bytes gives the reported throughput.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "dashboards/dashboard.h"
#include "dashboards/dashboard_defaults.h"

namespace {

// A dashboard of 40 widgets of every kind in a 8 × 5 grid, as a busy bench screen might hold.
qz::Dashboard forty_widgets() {
    const char* channels[] = {"rpm", "map", "tps", "clt", "iat", "afr", "advance", "battery"};
    qz::Dashboard d;
    d.title = "Cuarenta";
    for (int i = 0; i < 40; ++i) {
        const qz::WidgetKind kind = qz::ALL_WIDGET_KINDS[i % 7];
        qz::DashboardWidget w = qz::new_widget(kind, 0, 0, channels[i % 8], {});
        // Eight columns and five rows fill the unit square without overlap: i = 10 is column 2,
        // row 1, so x = 0.25 and y = 0.2.
        w.x = (i % 8) / 8.0;
        w.y = (i / 8) / 5.0;
        w.width = 1.0 / 8.0;
        w.height = 1.0 / 5.0;
        if (kind == qz::WidgetKind::graph) w.graph_channels = {"rpm", "map", "tps"};
        d.widgets.push_back(std::move(w));
    }
    return d;
}

void BM_DashboardLoad(benchmark::State& state) {
    const QByteArray bytes = qz::write_dashboard(forty_widgets());
    for (auto _ : state) {
        qz::Dashboard d = qz::read_dashboard(bytes);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_DashboardLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

/*
 * Times the path from a fresh batch of samples to finished pixels on a crowded dashboard. One
 * fixed layout is built and given to a single view before timing; each iteration then shifts the
 * sample times, hands the batch to the view and renders it into a new image. The view outlives the
 * iterations, so whatever it holds carries over from tick to tick. Its widgets need a QApplication
 * that exists before the view is built.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "dashboards/dashboard_defaults.h"
#include "telemetry/sample_buffer.h"
#include "widgets/dashboard_view.h"

namespace {

qz::Dashboard forty_painted_widgets() {
    const char* channels[] = {"rpm", "map", "tps", "clt", "iat", "afr", "advance", "battery"};
    qz::Dashboard d;
    for (int i = 0; i < 40; ++i) {
        // The kind repeats after 7 widgets and the channel after 8, so no pairing of the two
        // indices recurs within 40 widgets.
        const qz::WidgetKind kind = qz::ALL_WIDGET_KINDS[i % 7];
        qz::DashboardWidget w = qz::new_widget(kind, 0, 0, channels[i % 8], {});
        // Integer arithmetic picks the cell first, then the division makes it a fraction: i = 19
        // is column 3, row 2, so x = 0.375 and y = 0.4.
        w.x = (i % 8) / 8.0;
        w.y = (i / 8) / 5.0;
        w.width = 1.0 / 8.0;
        w.height = 1.0 / 5.0;
        if (kind == qz::WidgetKind::graph) w.graph_channels = {"rpm", "map", "tps"};
        d.widgets.push_back(std::move(w));
    }
    return d;
}

// One tick: a snapshot of the newest 100 samples handed to a 40-widget dashboard, which is then
// painted whole at 1920 × 1080 offscreen.
void BM_DashboardPaint(benchmark::State& state) {
    const qz::Dashboard dashboard = forty_painted_widgets();
    qz::DashboardView view;
    view.set_dashboard(dashboard);
    std::vector<qz::Sample> recent;
    for (int i = 0; i < 100; ++i) {
        qz::Sample s;
        s.valid = true;
        s.timestamp = 1000.0 + i * 0.05;
        s.rpm = 900 + i * 50;
        s.map = 40 + i;
        s.tps = i;
        s.clt = 80 + i * 0.3;
        s.afr = 14.7;
        s.battery = 13.8;
        s.delivered = qz::LINE_PROFILE_CHANNELS;
        recent.push_back(s);
    }
    for (auto _ : state) {
        // Moving all timestamps by the same amount keeps the 0.05 s spacing; without the shift
        // each tick would show the view identical input.
        for (auto& s : recent) s.timestamp += 0.4;  // a new tick's samples
        view.show_samples(recent);
        QImage image = view.render(QSize(1920, 1080));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_DashboardPaint)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

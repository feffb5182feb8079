/*
 * Times the drawing of the 3D and 2D surfaces, a gauge and the live graph. Each case prepares its
 * data once and hands a scene builder to one shared loop, which builds the scene and paints it
 * into an image on every pass. That loop also makes sure a GUI application exists before anything
 * is painted.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "maps/map_data.h"
#include "widgets/live_graph.h"
#include "widgets/round_gauge.h"
#include "widgets/surface_canvas.h"

namespace {

// Painting text needs a GUI application; made here on first use when the run has none yet.
void ensure_gui_application() {
    if (QCoreApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they are static and stay valid as long as
    // it does.
    static int argc = 1;
    static char name[] = "qz_bench";
    static char* argv[] = {name, nullptr};
    static auto app = std::make_unique<QApplication>(argc, argv);
}

// Scene building plus painting, on one reused image as a widget repaints its one surface.
template <class Build>
void draw_loop(benchmark::State& state, int width, int height, Build build) {
    ensure_gui_application();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const qz::Scene scene = build();
        image.fill(qz::COLORS.panel.qcolor());
        QPainter painter(&image);
        qz::paint_scene(painter, scene, 1.0);
        // Painting is ended before the pixels are read, so no painter is still active on the
        // image.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_SurfaceDraw3D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const qz::MapData map("Bench", n, n);
    draw_loop(state, 640, 480, [&] { return qz::surface_3d_scene(map, 640, 480); });
    // Counts table cells, so the rates of different sizes can be compared: one pass at n = 128 is
    // 16384 items. It follows the loop because the iteration count is final only then.
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_SurfaceDraw3D)->Arg(16)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_SurfaceDraw2D(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const qz::MapData map("Bench", n, n);
    draw_loop(state, 640, 480, [&] { return qz::surface_2d_scene(map, 640, 480); });
}
BENCHMARK(BM_SurfaceDraw2D)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_GaugeDraw(benchmark::State& state) {
    const qz::GaugeDial tacho{"TACÓMETRO", "RPM", 8000, qz::COLORS.blue, 6500.0};
    draw_loop(state, qz::RoundGauge::WIDTH, qz::RoundGauge::HEIGHT,
              [&] { return qz::gauge_scene(tacho, 850); });
}
BENCHMARK(BM_GaugeDraw)->Unit(benchmark::kMicrosecond);

void BM_LiveGraphDraw(benchmark::State& state) {
    std::vector<qz::Sample> samples(qz::LIVE_GRAPH_SAMPLES);
    // The three channels repeat after 25, 40 and 60 samples, so the combined pattern recurs only
    // every 600. They span 900 to 1860 rpm, 13 to 14.95 AFR and 30 to 47.7 MAP, with samples a
    // quarter of a second apart.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto& s = samples[i];
        s.rpm = 900 + 40.0 * static_cast<double>(i % 25);
        s.afr = 13 + 0.05 * static_cast<double>(i % 40);
        s.map = 30 + 0.3 * static_cast<double>(i % 60);
        s.valid = true;
        s.timestamp = 1.7e9 + 0.25 * static_cast<double>(i);
    }
    draw_loop(state, 600, 145, [&] { return qz::live_graph(samples, 600, 145).scene; });
}
BENCHMARK(BM_LiveGraphDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <memory>

#include "widgets/round_gauge.h"
#include "widgets/scene.h"
#include "workspace/app.h"

namespace {

// Answers nothing: the benchmarks open no dialog.
class SilentDialogs : public qz::Dialogs {
public:
    std::optional<QString> open_file(const std::vector<qz::FileType>&) override { return {}; }
    std::optional<QString> save_file(const QString&, const std::vector<qz::FileType>&) override {
        return {};
    }
    void show_error(const QString&, const QString&) override {}
    void show_info(const QString&, const QString&) override {}
    std::optional<int> choose(const QString&, const QStringList&, int) override { return {}; }
};

qz::Sample reading(int n) {
    qz::Sample s;
    s.rpm = 800 + (n * 37) % 6000;
    s.map = 30 + (n * 13) % 70;
    s.tps = (n * 7) % 100;
    s.clt = 85.5;
    s.afr = 12 + (n % 50) / 10.0;
    s.battery = 13.8;
    s.valid = true;
    s.timestamp = 1718000000.0 + n * 0.05;
    return s;
}

void BM_AppConstruction(benchmark::State& state) {
    for (auto _ : state) {
        auto app = std::make_unique<qz::App>(std::make_unique<SilentDialogs>());
        benchmark::DoNotOptimize(app.get());
    }
}
BENCHMARK(BM_AppConstruction)->Unit(benchmark::kMillisecond);

// One tick with the buffer at its bound and the log full: cards, power, both gauges, one log row
// in and one out, and the graph, all painted into the window's surfaces.
void BM_RefreshTick(benchmark::State& state) {
    qz::App app(std::make_unique<SilentDialogs>());
    app.resize(1600, 928);
    app.show();
    QApplication::processEvents();
    int n = 0;
    for (; n < 2000; ++n) app.receive_sample(reading(n));
    for (int i = 0; i < 120; ++i) {
        app.receive_sample(reading(n++));
        app.refresh_live_ui();
    }
    for (auto _ : state) {
        app.receive_sample(reading(n++));
        app.refresh_live_ui();
        // Paint what the tick changed, as the event loop would right after it.
        benchmark::DoNotOptimize(app.tacho_gauge->grab());
        benchmark::DoNotOptimize(app.speed_gauge->grab());
        benchmark::DoNotOptimize(app.live_canvas->grab());
    }
    state.counters["log_rows"] = app.log_tree->rowCount();
}
BENCHMARK(BM_RefreshTick)->Unit(benchmark::kMillisecond);

}  // namespace

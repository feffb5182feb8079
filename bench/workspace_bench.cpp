#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTableWidget>
#include <memory>

#include "support/temp_dir.h"
#include "widgets/round_gauge.h"
#include "widgets/scene.h"
#include "workspace/app/main_window.h"
#include "workspace/common/window_settings.h"
#include "workspace/session/telemetry_session.h"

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
    std::optional<QString> choose_folder(const QString&) override { return {}; }
    std::optional<QString> ask_text(const QString&, const QString&) override { return {}; }
    qz::UnsavedAnswer ask_unsaved(const QString&) override { return qz::UnsavedAnswer::discard; }
    std::optional<QStringList> ask_fields(const QString&, const QStringList&,
                                          const QStringList&) override {
        return {};
    }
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
    s.delivered = qz::LINE_PROFILE_CHANNELS;
    s.timestamp = 1718000000.0 + n * 0.05;
    return s;
}

void BM_AppConstruction(benchmark::State& state) {
    for (auto _ : state) {
        auto window = std::make_unique<qz::MainWindow>(std::make_unique<SilentDialogs>());
        benchmark::DoNotOptimize(window.get());
    }
}
BENCHMARK(BM_AppConstruction)->Unit(benchmark::kMillisecond);

// The same start with what a user's second start has: the sample definition loaded again (its
// identity, output channels, table editors and suggested gauges), a gauge on one of its channels,
// the Tabla view, the connection choices and a recent-files list, all read from the settings.
void BM_StartupWithRestoredState(benchmark::State& state) {
    qz::test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("qz.ini").string());
    {
        QSettings settings(file, QSettings::IniFormat);
        namespace key = qz::settings_key;
        settings.setValue(key::DEFINITION, QZ_SOURCE_ASSET_DIR "/definitions/speeduino.ini");
        settings.setValue(key::GAUGES, QStringList({"rpm", "oilPressure"}));
        settings.setValue(key::MAP_VIEW, "table");
        settings.setValue(key::PROTOCOL, "Speeduino");
        settings.setValue(key::PORT, "/dev/ttyUSB0");
        settings.setValue(key::DISPLACEMENT, "1.6");
        settings.setValue(key::VE, "90");
        QStringList recent;
        for (int i = 0; i < 8; ++i) recent << QString("/home/ana/mapas/mapa_%1.msq").arg(i);
        settings.setValue(key::RECENT, recent);
    }
    for (auto _ : state) {
        auto window = std::make_unique<qz::MainWindow>(
            std::make_unique<SilentDialogs>(),
            std::make_unique<QSettings>(file, QSettings::IniFormat));
        benchmark::DoNotOptimize(window.get());
        if (!window->definition()) state.SkipWithError("the definition was not loaded again");
    }
}
BENCHMARK(BM_StartupWithRestoredState)->Unit(benchmark::kMillisecond);

// One tick with the buffer at its bound and the log full: cards, power, both gauges, one log row
// in and one out, and the graph, all painted into the window's surfaces.
void BM_RefreshTick(benchmark::State& state) {
    qz::MainWindow window(std::make_unique<SilentDialogs>());
    window.resize(1600, 928);
    window.show();
    QApplication::processEvents();
    qz::TelemetrySession& session = window.session();
    auto* tacho = window.findChild<qz::RoundGauge*>("tacho_gauge");
    auto* speedometer = window.findChild<qz::RoundGauge*>("speed_gauge");
    auto* graph = window.findChild<qz::SceneView*>("live_graph");
    int n = 0;
    for (; n < 2000; ++n) session.receive_sample(reading(n));
    for (int i = 0; i < 120; ++i) {
        session.receive_sample(reading(n++));
        session.run_tick();
    }
    for (auto _ : state) {
        session.receive_sample(reading(n++));
        session.run_tick();
        // Paint what the tick changed, as the event loop would right after it.
        benchmark::DoNotOptimize(tacho->grab());
        benchmark::DoNotOptimize(speedometer->grab());
        benchmark::DoNotOptimize(graph->grab());
    }
    state.counters["log_rows"] = window.findChild<QTableWidget*>("log_table")->rowCount();
}
BENCHMARK(BM_RefreshTick)->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <memory>
#include <vector>

#include "maps/map_data.h"
#include "reports/qt/session_report.h"
#include "support/temp_dir.h"

namespace {

// Painting text into a PDF needs a GUI application; made here when the run has none yet.
void ensure_gui_application() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "qz_bench";
    static char* argv[] = {name, nullptr};
    static auto app = std::make_unique<QApplication>(argc, argv);
}

// A full buffer (2000 samples, 500 s), the 16 × 16 start-up map and a copy differing in a few
// cells, written to disk as the window's export does.
void BM_SessionReport(benchmark::State& state) {
    ensure_gui_application();
    std::vector<qz::Sample> samples;
    for (int k = 0; k < 2000; ++k) {
        qz::Sample s;
        s.timestamp = 1718028000.0 + k * 0.25;
        s.rpm = 2400 + 1600 * std::sin(k / 40.0);
        s.map = 60 + 35 * std::sin(k / 55.0);
        s.tps = 30 + 28 * std::sin(k / 30.0);
        s.clt = 40 + k * 0.025;
        s.afr = 14.7 + 1.5 * std::cos(k / 25.0);
        s.battery = 13.8 + 0.3 * std::sin(k / 9.0);
        s.valid = true;
        s.delivered = qz::LINE_PROFILE_CHANNELS;
        samples.push_back(s);
    }
    const qz::MapData map_a("Base Map", 16, 16);
    qz::MapData map_b = map_a.clone("Mapa afinado");
    for (int c = 0; c < 16; ++c) map_b.values[5][std::size_t(c)] += 1.5;

    qz::SessionReportInput input;
    input.program = "QZ MOTOR GARAGE 0.1.0";
    input.exported_at = "2026-12-17 04:25";
    input.profile = "MegaSquirt";
    input.port = "/dev/ttyUSB0";
    input.signature = "speeduino 202310";
    input.samples = std::move(samples);
    input.map_a = &map_a;
    input.map_b = &map_b;

    qz::test::TempDir dir;
    const auto path = dir.file("informe.pdf");
    for (auto _ : state) qz::write_session_report(path, input);
}
BENCHMARK(BM_SessionReport)->Unit(benchmark::kMillisecond);

}  // namespace

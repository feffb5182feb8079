/*
 * Measures three costs of log files: reading a large one, appending samples one by one, and
 * drawing a long recording. The reading benchmark uses a generated file that is built on first use
 * and kept until the program ends; the other two prepare their own data before timing. Drawing
 * needs a QApplication, so that benchmark first makes sure one exists.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "logs/log_file.h"
#include "logs/log_writer.h"
#include "support/temp_dir.h"
#include "text/number_format.h"
#include "widgets/log_review_view.h"

namespace {

constexpr std::size_t OPEN_ROWS = 1000000;
constexpr std::size_t OPEN_CHANNELS = 20;

// A tuning run's worth of rows: 20 channels of the lengths real logs have ("3456", "87.5",
// "14.72", "-2.3"), 50 rows a second, written once per run of the benchmark program.
struct BigLog {
    // Must stay declared before path, whose initialiser calls it.
    qz::test::TempDir dir;
    std::filesystem::path path = dir.file("big.csv");
    std::uint64_t bytes = 0;

    BigLog() {
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        std::string header = "Time";
        for (std::size_t c = 0; c < OPEN_CHANNELS; ++c)
            header += ",ch" + qz::text::integer(static_cast<std::int64_t>(c));
        header += "\r\n";
        std::fwrite(header.data(), 1, header.size(), f);
        // Rows gather here and go to the file in pieces of a little over 1 MiB, which avoids a
        // million small writes. The size is tested after a complete row, and the remainder is
        // written after the loop.
        std::string chunk;
        for (std::size_t r = 0; r < OPEN_ROWS; ++r) {
            chunk += qz::text::fixed(static_cast<double>(r) * 0.02, 2);
            for (std::size_t c = 0; c < OPEN_CHANNELS; ++c) {
                chunk += ',';
                // Adding c shifts the phase, so columns of the same kind still differ. With the
                // wave between -1 and 1, the four kinds span 500 to 5500, 20 to 100, 13.7 to 15.7
                // and -5 to 5.
                const double wave = std::sin(static_cast<double>(r) * 0.001 + c);
                switch (c % 4) {
                    case 0:
                        chunk += qz::text::integer(static_cast<std::int64_t>(3000 + 2500 * wave));
                        break;
                    case 1:
                        chunk += qz::text::fixed(60 + 40 * wave, 1);
                        break;
                    case 2:
                        chunk += qz::text::fixed(14.7 + wave, 2);
                        break;
                    default:
                        chunk += qz::text::fixed(-5 * wave, 1);
                        break;
                }
            }
            chunk += "\r\n";
            if (chunk.size() > (1 << 20)) {
                std::fwrite(chunk.data(), 1, chunk.size(), f);
                chunk.clear();
            }
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
        // Taken after fclose(), because bytes still in the stream's buffer would be missing from
        // the size.
        bytes = std::filesystem::file_size(path);
    }
};

const BigLog& big_log() {
    // A function-local static is built on the first call only. BM_LogOpen makes that call ahead of
    // its loop, so writing the file is not timed.
    static const BigLog log;
    return log;
}

void BM_LogOpen(benchmark::State& state) {
    const BigLog& file = big_log();
    std::size_t held = 0;
    for (auto _ : state) {
        const auto log = qz::read_log_file(file.path);
        // Read inside the loop because the log is destroyed at the end of each iteration; freeing
        // it is part of the measured time.
        held = log->memory_bytes();
        benchmark::DoNotOptimize(log->rows());
    }
    // A result of 1 means the log reports as many bytes in memory as the file has on disk.
    state.counters["bytes_per_file_byte"] =
        static_cast<double>(held) / static_cast<double>(file.bytes);
    state.counters["file_MB"] = static_cast<double>(file.bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_LogOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// Samples as a definition link delivers them (the ten standard channels and 30 of its own) to a
// log on disk, flushed once a second as while driving.
void BM_LogAppend(benchmark::State& state) {
    qz::test::TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("out" + qz::text::integer(i));
    qz::Sample s;
    s.rpm = 3456;
    s.map = 87.5;
    s.tps = 42.3;
    s.speed = 88;
    s.clt = 89.4;
    s.iat = 31.2;
    s.afr = 13.21;
    s.advance = 28.5;
    s.pulse = 6.215;
    s.battery = 13.9;
    s.valid = true;
    s.timestamp = 1765950000.0;
    // The delivered set is filled before the writer is built, because the same set also decides
    // the log's layout.
    for (const auto& info :
         {qz::Channel::rpm, qz::Channel::map, qz::Channel::tps, qz::Channel::speed,
          qz::Channel::clt, qz::Channel::iat, qz::Channel::afr, qz::Channel::advance,
          qz::Channel::pulse, qz::Channel::battery})
        s.delivered.add(info);
    // One value for each of the 30 names above, from 0.5 up to 36.75. The vector is built once and
    // shared by all appended samples.
    auto extra = std::make_shared<std::vector<double>>();
    for (int i = 0; i < 30; ++i) extra->push_back(i * 1.25 + 0.5);
    s.extra = extra;
    qz::LogWriter writer(dir.file("append.csv"), qz::log_layout(s.delivered, names));
    for (auto _ : state) {
        // Each row gets a later time, so 100 appends make one second of log time.
        s.timestamp += 0.01;
        writer.append(s);
    }
    writer.close();
    state.SetItemsProcessed(state.iterations());
    state.counters["file_MB"] = static_cast<double>(writer.bytes_on_disk()) / 1e6;
}
BENCHMARK(BM_LogAppend)->Unit(benchmark::kMicrosecond);

// Qt allows one application object per process, so an existing one is kept. The arguments are
// static because QApplication refers to them for as long as it lives.
void ensure_gui_application() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "qz_bench";
    static char* argv[] = {name, nullptr};
    static auto app = std::make_unique<QApplication>(argc, argv);
}

// One channel of a million rows on a 1600-pixel graph: decimation, the scene and the painting.
void BM_LogDecimatedDraw(benchmark::State& state) {
    ensure_gui_application();
    qz::LogData log;
    log.columns = {{"RPM", "rpm", {}}};
    log.time.reserve(OPEN_ROWS);
    log.columns[0].values.reserve(OPEN_ROWS);
    for (std::size_t i = 0; i < OPEN_ROWS; ++i) {
        log.time.push_back(static_cast<double>(i) * 0.02);
        // The slow wave repeats after about 9,000 rows, the fast one after about 20. A million
        // rows over 1600 pixels is 625 rows a pixel, or some 31 fast swings, so decimation has
        // real peaks to deal with.
        log.columns[0].values.push_back(
            static_cast<float>(3000 + 2500 * std::sin(static_cast<double>(i) * 0.0007) +
                               150 * std::sin(static_cast<double>(i) * 0.31)));
    }
    const qz::LogViewState view = qz::initial_view(log);
    // The margins are added on top, which leaves the full 1600 pixels for the graph between them.
    const int width = 1600 + static_cast<int>(qz::LOG_REVIEW_LEFT + qz::LOG_REVIEW_RIGHT);
    const int height = 300;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const qz::Scene scene = qz::log_review_scene(log, view, width, height);
        // The image is reused, so the previous frame has to be covered first; this fill is part of
        // the measured time.
        image.fill(qz::COLORS.panel.qcolor());
        QPainter painter(&image);
        qz::paint_scene(painter, scene, 1.0);
        // Painting must be finished before the pixels are read below.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * OPEN_ROWS));
}
BENCHMARK(BM_LogDecimatedDraw)->Unit(benchmark::kMillisecond);

}  // namespace

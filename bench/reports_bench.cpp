#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "reports/csv_export.h"
#include "reports/pdf_summary.h"
#include "reports/simple_pdf.h"

namespace {

qz::Sample typical_sample() {
    qz::Sample s;
    s.rpm = 3250;
    s.map = 87.5;
    s.tps = 42;
    s.clt = 88.4;
    s.afr = 13.2;
    s.battery = 13.9;
    s.valid = true;
    s.timestamp = 1718028180.123456;
    return s;
}

// The whole content of the summary file: the 19 lines, then the PDF bytes (no disk).
void BM_WritePdf(benchmark::State& state) {
    const qz::Sample newest = typical_sample();
    const std::time_t now = std::time(nullptr);
    for (auto _ : state) {
        const auto lines = qz::summary_lines(newest, 2000, now);
        auto bytes = qz::simple_pdf_bytes(lines);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WritePdf)->Unit(benchmark::kMicrosecond);

// A full buffer of 2000 samples as CSV text (no disk).
void BM_CsvText(benchmark::State& state) {
    const std::vector<qz::Sample> samples(2000, typical_sample());
    for (auto _ : state) {
        auto text = qz::log_csv_text(samples);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_CsvText)->Unit(benchmark::kMicrosecond);

}  // namespace

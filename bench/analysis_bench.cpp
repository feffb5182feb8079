#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/fuel_proposal.h"

namespace {

// A 16 × 16 table over 500…8000 rpm and 20…100 kPa, the size most fuel tables have.
qz::RpmLoadTable table_16(double base, double rise) {
    qz::RpmLoadTable t;
    for (int i = 0; i < 16; ++i) {
        t.rpm.bins.push_back(500 + 500 * i);
        t.load.bins.push_back(20 + 80.0 * i / 15);
    }
    for (int r = 0; r < 16; ++r) {
        t.values.emplace_back();
        for (int c = 0; c < 16; ++c) t.values.back().push_back(base + rise * r + 0.5 * c);
    }
    return t;
}

// A long drive: rpm and load wander over the whole table, the throttle follows the load, the AFR
// scatters around a slightly lean mixture; about one sample in ten falls to some filter.
std::vector<qz::AnalysisSample> drive(std::size_t count) {
    std::mt19937 random(12345);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<qz::AnalysisSample> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) * 0.02;
        const double rpm = 3800 + 3000 * std::sin(t * 0.05) + 400 * std::sin(t * 0.7);
        const double load = 60 + 38 * std::sin(t * 0.031 + 1.0);
        const double tps = (load - 20) * 1.2 + 0.3 * noise(random);
        out.push_back({t, rpm, load, 15.2 + 0.4 * noise(random), 88.0, tps});
    }
    return out;
}

void BM_FuelProposal(benchmark::State& state) {
    const qz::RpmLoadTable ve = table_16(40, 2.5);
    qz::AfrTarget target;
    if (state.range(0) == 1) target.table = table_16(15.5, -0.2);
    const std::vector<qz::AnalysisSample> samples = drive(1'000'000);
    std::size_t accepted = 0;
    for (auto _ : state) {
        const qz::FuelProposal p = qz::propose_fuel_table(ve, target, samples);
        accepted = p.accepted;
        benchmark::DoNotOptimize(p.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(samples.size()));
    state.counters["accepted_share"] = double(accepted) / double(samples.size());
    state.SetLabel(state.range(0) == 1 ? "target table 16x16" : "one target number");
}
// Goal: 1,000,000 samples against a 16 × 16 table below 100 ms.
BENCHMARK(BM_FuelProposal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

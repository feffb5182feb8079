/*
 * Times loading and saving square maps in two file formats, and the JSON conversion by itself. The
 * file benchmarks call the same save_map and load_map and differ in the path's extension, .msq or
 * .bin. Setting a JSON file benchmark beside its in-memory counterpart at size 256 shows what the
 * file system adds. Each benchmark takes the map's side length from its argument and prepares its
 * input before the loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "maps/map_binary.h"
#include "maps/map_files.h"
#include "maps/map_json.h"
#include "support/temp_dir.h"

namespace {

// A square map of the default contents, the kind of file the window opens and saves.
qz::MapData square_map(benchmark::State& state) {
    // The argument is the side, so the work grows with its square: 16 gives 256 cells, 256 gives
    // 65,536.
    const int size = static_cast<int>(state.range(0));
    return qz::MapData("Bench Map", size, size);
}

void BM_MapJsonLoad(benchmark::State& state) {
    qz::test::TempDir dir;
    const auto path = dir.file("bench.msq");
    qz::save_map(square_map(state), path);
    benchmark::DoNotOptimize(qz::load_map(path).values.data());  // warm the page cache and heap
    for (auto _ : state) {
        // The map lives for one iteration, so allocating and freeing its values is measured
        // together with the reading.
        qz::MapData map = qz::load_map(path);
        benchmark::DoNotOptimize(map.values.data());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_MapJsonLoad)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Saves go to one path, so from the second iteration on a file of that name is already there. The
// size is read after the loop because the first save creates the file.
void BM_MapJsonSave(benchmark::State& state) {
    qz::test::TempDir dir;
    const auto path = dir.file("bench.msq");
    const qz::MapData map = square_map(state);
    for (auto _ : state) qz::save_map(map, path);
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_MapJsonSave)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

// Takes the same steps as the JSON load, warm-up included, so the two times can be compared at
// size 256.
void BM_MapBinLoad(benchmark::State& state) {
    qz::test::TempDir dir;
    const auto path = dir.file("bench.bin");
    qz::save_map(square_map(state), path);
    benchmark::DoNotOptimize(qz::load_map(path).values.data());  // warm the page cache and heap
    for (auto _ : state) {
        qz::MapData map = qz::load_map(path);
        benchmark::DoNotOptimize(map.values.data());
    }
}
BENCHMARK(BM_MapBinLoad)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_MapBinSave(benchmark::State& state) {
    qz::test::TempDir dir;
    const auto path = dir.file("bench.bin");
    const qz::MapData map = square_map(state);
    for (auto _ : state) qz::save_map(map, path);
}
BENCHMARK(BM_MapBinSave)->Arg(256)->Unit(benchmark::kMillisecond);

// The same work without the file system: what the formats themselves cost.
void BM_MapJsonParseOnly(benchmark::State& state) {
    // Converted once before the loop, so writing the text does not count towards the parsing time.
    const std::string text = qz::write_json_map(square_map(state));
    for (auto _ : state) {
        qz::MapData map = qz::read_json_map(text);
        benchmark::DoNotOptimize(map.values.data());
    }
}
BENCHMARK(BM_MapJsonParseOnly)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_MapJsonWriteOnly(benchmark::State& state) {
    const qz::MapData map = square_map(state);
    for (auto _ : state) {
        // A new string for each iteration, so the cost of growing it is included.
        std::string text = qz::write_json_map(map);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_MapJsonWriteOnly)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

/*
 * Times the parsing of telemetry text, a transport fed through a pty, and a sample buffer shared
 * by two threads. The parsing cases repeat one fixed string. The link case numbers its lines in
 * the rpm field, so the callback can notice gaps. Each buffer case runs a second thread on the
 * same buffer until a done flag is set, and joins it before the buffer goes out of scope.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/pty_pair.h"
#include "telemetry/protocols.h"
#include "telemetry/sample_buffer.h"
#include "telemetry/transport/ecu_transport.h"

namespace {

void BM_ParseLine(benchmark::State& state) {
    const qz::MegaSquirtAdapter profile;
    for (auto _ : state) {
        auto frame = profile.parse_line("3250,87.5,42,88.4,13.2,13.9");
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLine);

void BM_ParseLineInvalid(benchmark::State& state) {
    const qz::MegaSquirtAdapter profile;
    for (auto _ : state) {
        // Seven fields where the valid line has six, and the last one is not a number.
        auto frame = profile.parse_line("3250,87.5,42,88,4,13.2,connected");
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseLineInvalid);

void BM_DecodeAndParse(benchmark::State& state) {
    const qz::MegaSquirtAdapter profile;
    for (auto _ : state) {
        auto frame =
            profile.parse_line(qz::decode_telemetry_bytes("3250,87.5,42,88.4,13.2,13.9\r\n"));
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeAndParse);

// Lines pushed into a real pty as fast as it takes them; counts what the reader delivers.
void BM_LinkThroughput(benchmark::State& state) {
    constexpr int LINES = 20000;
    std::int64_t delivered_total = 0;
    std::int64_t lost_total = 0;
    for (auto _ : state) {
        qz::test::PtyPair pty;
        // These three are declared before the transport because its callback holds references to
        // them: locals are destroyed in reverse order, so they outlive it.
        std::atomic<int> delivered{0};
        std::atomic<double> last_rpm{0};
        std::atomic<int> out_of_order{0};
        qz::EcuTransport transport([&](const qz::Sample& s) {
            // Numbering starts at 1 and last_rpm at 0, so the first line already has a proper
            // predecessor.
            if (s.rpm != last_rpm.load() + 1) out_of_order.fetch_add(1);
            last_rpm.store(s.rpm);
            delivered.fetch_add(1);
        });
        transport.connect(pty.slave_path());
        std::string chunk;
        for (int n = 1; n <= LINES; ++n) {
            chunk += std::to_string(n) + ",87.5,42,88.4,13.2,13.9\n";
            // Lines are 25 to 29 bytes long, so a write carries some seventy or eighty of them
            // instead of one.
            if (chunk.size() > 2048) {
                pty.write(chunk);
                chunk.clear();
            }
        }
        // Sends the tail that never reached the size limit; without it the wait below would run to
        // its deadline.
        pty.write(chunk);
        // Bounds the wait, since a single missing line would keep the count below LINES for good.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (delivered.load() < LINES && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        transport.disconnect();
        delivered_total += delivered.load();
        // A line missing in the middle counts twice, once as undelivered and once as a jump: after
        // 4 comes 6, not 5. A missing last line counts once.
        lost_total += LINES - delivered.load() + out_of_order.load();
    }
    state.SetItemsProcessed(delivered_total);
    state.counters["lost"] = static_cast<double>(lost_total);
}
BENCHMARK(BM_LinkThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

qz::Sample bench_sample(int n) {
    qz::Sample s;
    s.rpm = n;
    s.valid = true;
    return s;
}

// Appends while a second thread keeps copying, as the UI tick does.
void BM_BufferAppend(benchmark::State& state) {
    qz::SampleBuffer buffer;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) benchmark::DoNotOptimize(buffer.last(100));
    });
    int n = 0;
    for (auto _ : state) buffer.append(bench_sample(++n));
    // The flag has to be set before the join, or the reader would never leave its loop.
    done = true;
    reader.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferAppend)->UseRealTime();

void BM_BufferSnapshotLast100(benchmark::State& state) {
    qz::SampleBuffer buffer;
    // Filled beforehand, so even the first timed call finds more than the 100 samples it asks for.
    for (int n = 0; n < 2000; ++n) buffer.append(bench_sample(n));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        int n = 0;
        while (!done.load()) {
            buffer.append(bench_sample(++n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (auto _ : state) benchmark::DoNotOptimize(buffer.last(100));
    done = true;
    writer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferSnapshotLast100)->UseRealTime();

}  // namespace

/*
 * Measures how many OBD parameters per second the poller gets from a simulated ELM327 adapter over
 * a pseudo-terminal. A thread plays the adapter on the master end, and the poller works through a
 * serial port opened on the slave end. The port is opened first, then the poller is started and
 * told which parameters are wanted; after that each iteration is one polling round. Every way out
 * must stop and join the adapter thread, since destroying a joinable std::thread terminates the
 * program.
 */
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <QSerialPort>

#include <atomic>
#include <chrono>
#include <thread>

#include "simulator/sim_elm327.h"
#include "support/pty_pair.h"
#include "telemetry/transport/obd_poller.h"

namespace {

// Parameters per second over a pty against the simulated adapter and car, its answers paced as a
// 38400-baud line with the car's own answer time; with a car's habits (`quirks`, as
// qz-ecu-sim --car-quirks takes them), such as one that refuses several parameters a request.
void BM_ObdPoll(benchmark::State& state, const char* quirks) {
    qz::test::PtyPair pty;
    std::atomic<bool> stop{false};
    std::thread adapter([&] {
        // Created inside the thread, so no other thread touches the simulator and it needs no
        // lock.
        qz::sim::Elm327Simulator sim(5, qz::sim::ObdProtocol::Can11, {},
                                     *qz::sim::elm327_quirks_by_list(quirks));
        const auto start = std::chrono::steady_clock::now();
        while (!stop) {
            pollfd fd{pty.master_fd(), POLLIN, 0};
            // Only readable data goes further; a timeout, an error or a bare hang-up returns to
            // the stop check.
            if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN)) continue;
            char buffer[512];
            const ssize_t n = ::read(pty.master_fd(), buffer, sizeof buffer);
            if (n <= 0) continue;
            const double now =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (const auto& reply :
                 sim.feed(std::string_view(buffer, static_cast<std::size_t>(n)), now)) {
                // A serial byte takes ten bits with its start and stop bits, so a reply of 20
                // characters adds 200 / 38400 s, about 5.2 ms, to its own delay.
                std::this_thread::sleep_for(std::chrono::duration<double>(
                    reply.delay_seconds + static_cast<double>(reply.text.size()) * 10.0 / 38400.0));
                pty.write(reply.text);
            }
        }
    });
    QSerialPort port;
    port.setPortName(QString::fromStdString(pty.slave_path()));
    if (!port.open(QIODevice::ReadWrite)) {
        stop = true;
        adapter.join();
        state.SkipWithError("no pty");
        return;
    }
    qz::StopFlag stop_flag;
    qz::ObdLinkState link;
    qz::ObdPoller poller(port, stop_flag, link);
    std::string error;
    if (poller.start(error) != qz::ObdPoller::Start::Ready) {
        stop = true;
        adapter.join();
        state.SkipWithError("no car");
        return;
    }
    poller.set_wanted({"rpm", "map", "tps", "speed", "clt", "iat", "advance", "battery", "afr"});
    // Taken after start(), so that whatever the link counted during setup can be subtracted. With
    // 8 answered before and 368 after, 4 seconds of polling give 90 per second.
    const qz::ObdLinkInfo before = link.snapshot();
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        // One round per iteration: run returns once the callback stops it.
        poller.run([&](const qz::Sample&) {
            ++rounds;
            stop_flag.set();
        });
        // The callback set this flag to end the round; it is cleared so that the next run() starts
        // without a stop request.
        stop_flag.clear();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const qz::ObdLinkInfo after = link.snapshot();
    state.counters["pids_per_s"] = static_cast<double>(after.answered - before.answered) / seconds;
    state.counters["skipped"] = static_cast<double>(after.skipped - before.skipped);
    state.counters["rounds"] = static_cast<double>(rounds);
    state.counters["one_pid_per_request"] = after.one_pid_per_request ? 1.0 : 0.0;
    stop = true;
    adapter.join();
}
// The two runs differ only in the quirks string, and the fixed 40 iterations give both the same
// number of rounds.
BENCHMARK_CAPTURE(BM_ObdPoll, multi_pid, "")->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ObdPoll, no_multi_pid, "no-multi-pid")
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace

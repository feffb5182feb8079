/*
 * Measures how many blocks per second the transport receives from a simulated ECU at the other end
 * of a pseudo-terminal. A background thread serves the master end through the responder, while the
 * transport opens the slave end by its path and calls back with samples. The callback counts them
 * under a mutex and wakes the benchmark loop, which waits for the count to move. Both ends use the
 * same parsed definition, so they work from one block layout.
 */
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "definitions/output_channels.h"
#include "simulator/sim_definition_responder.h"
#include "support/pty_pair.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/ecu_transport.h"

namespace {

using namespace std::chrono_literals;

// The bench simulator's answering side on the master end of a pty, in a thread of its own.
class SimulatedEcu {
public:
    SimulatedEcu(qz::test::PtyPair& pty, std::shared_ptr<const qz::OutputChannelDefinition> d)
        : pty_(pty), responder_(std::move(d), 3, 0.0), thread_([this] { loop(); }) {}
    ~SimulatedEcu() {
        // The loop checks the flag again after at most 10 ms of waiting in poll(). The join has to
        // finish here, before the members that the thread uses are destroyed.
        stop_ = true;
        thread_.join();
    }

private:
    void loop() {
        const auto start = std::chrono::steady_clock::now();
        char buffer[512];
        while (!stop_) {
            pollfd fd{pty_.master_fd(), POLLIN, 0};
            // A timeout and an error both lead back to the stop check, so a quiet line cannot keep
            // the thread alive.
            if (::poll(&fd, 1, 10) <= 0) continue;
            const ssize_t n = ::read(pty_.master_fd(), buffer, sizeof buffer);
            if (n <= 0) continue;
            const double t =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Bytes go to the responder as they arrive, in whatever pieces read() returns; an
            // empty answer means there is nothing to send for this piece.
            const std::string answer =
                responder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), t);
            if (!answer.empty()) pty_.write(answer);
        }
    }

    qz::test::PtyPair& pty_;
    qz::sim::DefinitionResponder responder_;
    std::atomic<bool> stop_{false};
    // Declared last because members are initialised in declaration order: loop() starts inside the
    // constructor and uses the pty, the responder and the flag at once.
    std::thread thread_;
};

// Every scalar lies inside the 139-byte block; the last, vss, takes bytes 104 and 105. The
// computed coolant follows from coolantRaw, so a raw 120 gives 80.
const char* POLL_DEFINITION =
    "[MegaTune]\nsignature = \"bench poll 1\"\nqueryCommand = \"Q\"\n"
    "[Constants]\nendianness = little\nmessageEnvelopeFormat = msEnvelope_1.0\n"
    "blockReadTimeout = 2000\n"
    "[OutputChannels]\nochBlockSize = 139\nochGetCommand = \"r\\$tsCanId\\x30%2o%2c\"\n"
    "secl = scalar, U08, 0, \"s\", 1, 0\nmap = scalar, U16, 4, \"kpa\", 1, 0\n"
    "coolantRaw = scalar, U08, 7, \"C\", 1, 0\nbatteryVoltage = scalar, U08, 9, \"V\", 0.1, 0\n"
    "afr = scalar, U08, 10, \"O2\", 0.1, 0\nrpm = scalar, U16, 14, \"rpm\", 1, 0\n"
    "advance = scalar, S08, 24, \"deg\", 1, 0\ntps = scalar, U08, 25, \"%\", 0.5, 0\n"
    "pulseWidth = scalar, U16, 76, \"ms\", 0.001, 0\nvss = scalar, U16, 104, \"km/h\", 1, 0\n"
    "coolant = { coolantRaw - 40 }\n";

// The whole definition link over a real pty against the simulator, polled as fast as it answers.
void BM_DefinitionPoll(benchmark::State& state) {
    const auto d = std::make_shared<const qz::OutputChannelDefinition>(
        qz::parse_output_channels(POLL_DEFINITION));
    qz::test::PtyPair pty;
    SimulatedEcu ecu(pty, d);
    std::mutex mutex;
    std::condition_variable arrived;
    // Guarded by the mutex, since the callback writes it while the benchmark loop reads it.
    std::int64_t blocks = 0;
    qz::EcuTransport transport([&](const qz::Sample&) {
        {
            std::lock_guard lock(mutex);
            ++blocks;
        }
        arrived.notify_one();
    });
    transport.set_protocol(std::string(qz::DEFINITION_PROFILE));
    transport.set_definition(d);
    transport.set_poll_rate(qz::MAX_POLL_RATE_HZ);
    transport.connect(pty.slave_path());
    std::int64_t seen = 0;
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        // The predicate compares with the last count seen, so a block that arrives before the wait
        // begins is still noticed.
        if (!arrived.wait_for(lock, 5s, [&] { return blocks > seen; })) {
            state.SkipWithError("the simulator stopped answering");
            break;
        }
        // Several blocks may have come in since the last wake-up: going from 4 to 7 covers three
        // in one iteration. For that reason the item total below is this count and not the number
        // of iterations.
        seen = blocks;
    }
    transport.disconnect();
    state.SetItemsProcessed(seen);
    state.counters["lost"] = static_cast<double>(transport.poll_stats().dropped());
}
BENCHMARK(BM_DefinitionPoll)->UseRealTime()->MinTime(2.0);

}  // namespace

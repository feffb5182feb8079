// qz-soak PORT: connects to PORT as the window does and keeps the link until it is lost (the
// simulator at the other end has finished) or until SIGINT / SIGTERM. Meanwhile it does what the
// window's refresh tick does to the sample buffer every 400 ms: one short copy of the newest
// sample and of the newest 100. At the end it prints, one "key value" per line:
//   rss_start_kib      resident memory once connected
//   rss_warm_kib       once the sample buffer is full (the window's steady state)
//   rss_end_kib        when the link ended
//   rss_peak_kib       the largest resident memory of the whole run
//   cpu_seconds        processor time used
//   samples_received   valid samples delivered by the reader thread
// Exit status 0 when the link ended and was read to its end, 1 when it could not be opened.

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "process_figures.h"
#include "telemetry/sample_buffer.h"
#include "telemetry/transport/ecu_transport.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace {

using namespace std::chrono_literals;

volatile std::sig_atomic_t g_stop = 0;

extern "C" void on_stop(int) {
    g_stop = 1;
}

void print(const char* key, const std::string& value) {
    std::printf("%s %s\n", key, value.c_str());
}

std::string kib(std::int64_t value) {
    return qz::text::integer(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: qz-soak PORT\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);  // as in the window: the port lives under an application
    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);

    qz::SampleBuffer samples;
    qz::EcuTransport transport([&samples](const qz::Sample& s) { samples.append(s); });
    try {
        transport.connect(argv[1]);
    } catch (const qz::ConnectionError& error) {
        std::fprintf(stderr, "qz-soak: %s\n", error.what());
        return 1;
    }
    const qz::soak::ProcessFigures start = qz::soak::process_figures();
    qz::soak::ProcessFigures warm = start;
    bool warmed = false;

    while (!g_stop && !transport.reader_failure()) {
        std::this_thread::sleep_for(400ms);
        const qz::SampleBuffer::Newest newest = samples.newest();
        const std::vector<qz::Sample> graph = samples.last(100);
        if (!warmed && newest.count == qz::SampleBuffer::CAPACITY) {
            warmed = true;
            warm = qz::soak::process_figures();
        }
        (void)graph;
    }
    transport.disconnect();
    const qz::soak::ProcessFigures end = qz::soak::process_figures();

    print("rss_start_kib", kib(start.rss_kib));
    print("rss_warm_kib", warmed ? kib(warm.rss_kib) : std::string("-"));
    print("rss_end_kib", kib(end.rss_kib));
    print("rss_peak_kib", kib(end.peak_rss_kib));
    print("cpu_seconds", qz::text::fixed(end.cpu_seconds, 2));
    print("samples_received",
          qz::text::integer(static_cast<std::int64_t>(samples.total_appended())));
    return 0;
}

// qz-ecu-sim: a bench ECU. It streams telemetry lines into a pseudo-terminal or a serial port, as
// an engine's ECU would, so that the workstation can be tried and tested without an engine.

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "definitions/output_channels.h"
#include "line_sinks.h"
#include "sim_options.h"
#include "simulator/sim_definition_responder.h"
#include "simulator/sim_elm327.h"
#include "simulator/sim_replay.h"
#include "simulator/sim_stream.h"
#include "telemetry/transport/port_registry.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"
#include "tool_command_line.h"
#include "tool_stop.h"
#include "tune_pages_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const qz::cli::ToolVoice voice("qz-ecu-sim");

void say(const std::string& text) {
    voice.say(text);
}

bool stopping() {
    return qz::cli::stop_requested();
}

std::string unsigned_text(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A number for a message: "20" rather than "20.0".
std::string plain_number(double value) {
    std::string text = qz::text::shortest(value);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text;
}

std::uint64_t fresh_seed() {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(Clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now;
}

// Sleeps until `due`, in short naps so that a stop request is seen at once. False when stopped.
bool wait_until(Clock::time_point due) {
    for (;;) {
        if (stopping()) return false;
        const auto now = Clock::now();
        if (now >= due) return true;
        std::this_thread::sleep_until(std::min(due, now + 100ms));
    }
}

// The simulator's end of the line, open: the serial port or the pseudo-terminal, and the note that
// lists a pseudo-terminal in the workstation's port list.
struct OpenLine {
    std::unique_ptr<QCoreApplication> qt;  // Qt Serial Port wants an application object
    std::unique_ptr<qz::sim::LineSink> sink;
    std::unique_ptr<qz::SimulatorRegistration> note;
};

// Opens the line `options` name (`answers`: the simulator also reads requests from it), installs
// the Ctrl+C handlers and, for a pseudo-terminal, registers it and prints its path. False, after
// saying why, when the line cannot be opened.
bool open_line(const qz::sim::SimOptions& options, bool answers, OpenLine& line) {
    try {
        if (options.use_pty) {
#ifndef _WIN32
            line.sink = qz::sim::open_pty_sink();
#endif
        } else {
            static int qt_argc = 1;
            static char qt_name[] = "qz-ecu-sim";
            static char* qt_argv[] = {qt_name, nullptr};
            line.qt = std::make_unique<QCoreApplication>(qt_argc, qt_argv);
            line.sink = qz::sim::open_serial_sink(options.port, answers);
        }
    } catch (const std::exception& error) {
        say(error.what());
        return false;
    }
    qz::cli::install_stop_handlers();
    if (!options.use_pty) return true;
    try {
        line.note = std::make_unique<qz::SimulatorRegistration>(line.sink->device());
        qz::cli::remove_on_forced_exit(line.note->file().string());
    } catch (const std::exception& error) {
        say(std::string("aviso: ") + error.what() +
            "; QZ Motor Garage no lo listará, pero se puede conectar igual");
    }
    // The device path alone on standard output, for scripts: PORT=$(qz-ecu-sim --pty | head -1).
    // By now the workstation's port list already shows it.
    std::fputs((line.sink->device() + "\n").c_str(), stdout);
    std::fflush(stdout);
    return true;
}

// Closes the line and takes its note out of the port list.
void close_line(OpenLine& line) {
    line.sink.reset();
    if (line.note) line.note->remove();
    qz::cli::remove_on_forced_exit({});
}

int run(const qz::sim::SimOptions& options) {
    using namespace qz::sim;

    StreamConfig config;
    config.seed = options.seed ? *options.seed : fresh_seed();
    config.rate_hz = options.rate_hz;
    config.fault_share = options.fault_share;
    config.line_end = options.line_end;
    config.replay_speed = options.speed;
    config.replay_loop = options.loop;
    if (!options.replay_file.empty()) {
        try {
            config.replay = load_replay_file(qz::text::path_from_utf8(options.replay_file));
        } catch (const std::exception& error) {
            say("no se pudo leer «" + options.replay_file + "»: " + error.what());
            return 1;
        }
    }

    OpenLine line_out;
    if (!open_line(options, false, line_out)) return 1;
    qz::sim::LineSink* sink = line_out.sink.get();

    std::string what;
    if (config.replay.empty()) {
        what = "motor simulado, " + plain_number(config.rate_hz) + " líneas/s, semilla " +
               unsigned_text(config.seed);
    } else {
        what = "reproduciendo «" + options.replay_file + "» (" +
               qz::text::integer(static_cast<std::int64_t>(config.replay.size())) + " filas, ×" +
               plain_number(config.replay_speed) + (config.replay_loop ? ", en bucle" : "") + ")";
    }
    if (config.fault_share > 0.0) {
        what += ", fallos en el " + plain_number(std::round(config.fault_share * 1000.0) / 10.0) +
                " % de las líneas";
    }
    say("ECU en " + sink->device() + " · " + what + " · Ctrl+C para parar");

    SimulatorStream stream(config);
    std::uint64_t sent = 0;
    std::uint64_t damaged = 0;
    int status = 0;
    const auto start = Clock::now();
    Clock::duration shift{};  // how far the schedule was pushed back after falling behind
    bool warned_late = false;
    try {
        while (!stopping()) {
            if (options.count && sent >= *options.count) break;
            std::optional<SimLine> line = stream.next();
            if (!line) break;
            if (options.duration_seconds && line->due_seconds >= *options.duration_seconds) break;
            // Every line has its own deadline from the start, so the rate holds over a long run
            // whatever each sleep and write cost.
            auto due = start + shift +
                       std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(line->due_seconds));
            const auto now = Clock::now();
            if (now - due > 500ms) {
                // Far behind (a port slower than the rate, a stopped process): carry on from
                // now rather than rush out the lines missed.
                shift += now - due;
                due = now;
                if (!warned_late) {
                    warned_late = true;
                    say("aviso: el puerto no da abasto al ritmo pedido; las líneas salen tan "
                        "rápido como puede");
                }
            }
            if (!wait_until(due)) break;
            if (!sink->write(line->emission.bytes, stopping)) break;
            ++sent;
            if (line->emission.fault != LineFault::None) ++damaged;
            if (const std::string warning = sink->take_warning(); !warning.empty()) {
                say("aviso: " + warning);
            }
        }
        sink->finish(stopping);
    } catch (const SinkError& error) {
        say(error.what());
        status = 1;
    }
    close_line(line_out);
    say(qz::text::integer(static_cast<std::int64_t>(sent)) + " líneas enviadas, " +
        qz::text::integer(static_cast<std::int64_t>(damaged)) + " con fallos inyectados");
    return status;
}

// Answers a definition's requests until stopped: the simulator as a polled ECU.
int run_definition(const qz::sim::SimOptions& options) {
    using namespace qz::sim;
    std::shared_ptr<const qz::OutputChannelDefinition> definition;
    try {
        definition = std::make_shared<const qz::OutputChannelDefinition>(
            qz::load_output_channels(options.definition_file));
    } catch (const std::exception& error) {
        say("no se pudo usar la definición «" + options.definition_file + "»: " + error.what());
        return 1;
    }
    const std::uint64_t seed = options.seed ? *options.seed : fresh_seed();

    OpenLine line_out;
    if (!open_line(options, true, line_out)) return 1;
    qz::sim::LineSink* sink = line_out.sink.get();
    std::string what = "responde como «" + definition->signature() + "» (" +
                       qz::text::integer(static_cast<std::int64_t>(definition->channels().size())) +
                       " canales, bloque de " +
                       qz::text::integer(static_cast<std::int64_t>(definition->block_size())) +
                       " bytes), semilla " + unsigned_text(seed);
    if (options.fault_share > 0.0) {
        what += ", fallos en el " + plain_number(std::round(options.fault_share * 1000.0) / 10.0) +
                " % de las respuestas";
    }
    say("ECU en " + sink->device() + " · " + what + " · Ctrl+C para parar");

    DefinitionResponder responder(definition, seed, options.fault_share, options.status_byte);
    try {
        const std::string pages =
            serve_tune_pages(responder, options.definition_file, options.tune_file);
        if (!pages.empty()) say("tune en la ECU: " + pages);
    } catch (const std::exception& error) {
        say("no se pudo usar el tune «" + options.tune_file + "»: " + error.what());
        return 1;
    }
    int status = 0;
    const auto start = Clock::now();
    try {
        while (!stopping()) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (options.duration_seconds && elapsed >= *options.duration_seconds) break;
            if (options.count && responder.counts().blocks >= *options.count) break;
            const std::string request = sink->read_some(100ms);
            if (request.empty()) continue;
            const std::string answer = responder.feed(request, elapsed);
            if (!answer.empty() && !sink->write(answer, stopping)) break;
        }
        sink->finish(stopping);
    } catch (const SinkError& error) {
        say(error.what());
        status = 1;
    }
    close_line(line_out);
    say(qz::text::integer(static_cast<std::int64_t>(responder.counts().blocks)) +
        " bloques respondidos, " +
        qz::text::integer(static_cast<std::int64_t>(responder.counts().damaged)) +
        " con fallos inyectados");
    return status;
}

// Plays an ELM327 adapter in a car until stopped, answering at a 38400-baud line's pace.
int run_elm327(const qz::sim::SimOptions& options) {
    using namespace qz::sim;
    const std::uint64_t seed = options.seed ? *options.seed : fresh_seed();
    Elm327Faults faults;
    if (!options.elm327_faults.empty()) {
        faults = *elm327_faults_by_list(options.elm327_faults);
    } else if (options.fault_share > 0.0) {
        faults = {true, true, true, true, options.fault_share};
    }
    const Elm327Quirks quirks = *elm327_quirks_by_list(options.car_quirks);
    OpenLine line_out;
    if (!open_line(options, true, line_out)) return 1;
    qz::sim::LineSink* sink = line_out.sink.get();
    const auto protocol = *obd_protocol_by_name(options.obd_protocol);
    say("adaptador ELM327 en " + sink->device() + " · coche " + options.obd_protocol +
        ", semilla " + unsigned_text(seed) +
        (options.elm327_faults.empty() && options.fault_share <= 0.0 ? "" : ", con fallos") +
        (options.car_quirks.empty() ? "" : ", costumbres " + options.car_quirks) +
        " · Ctrl+C para parar");
    Elm327Simulator adapter(seed, protocol, faults, quirks);
    constexpr double BAUD = 38400.0;
    int status = 0;
    const auto start = Clock::now();
    try {
        while (!stopping()) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (options.duration_seconds && elapsed >= *options.duration_seconds) break;
            if (options.count && adapter.counts().obd_requests >= *options.count) break;
            const std::string request = sink->read_some(100ms);
            if (request.empty()) continue;
            for (const Elm327Reply& reply : adapter.feed(request, elapsed)) {
                // The car's time to answer, then the text at ten bits a byte on the line.
                const double seconds =
                    reply.delay_seconds + static_cast<double>(reply.text.size()) * 10.0 / BAUD;
                if (!wait_until(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds))))
                    break;
                if (!sink->write(reply.text, stopping)) break;
            }
        }
        sink->finish(stopping);
    } catch (const SinkError& error) {
        say(error.what());
        status = 1;
    }
    close_line(line_out);
    say(qz::text::integer(static_cast<std::int64_t>(adapter.counts().obd_requests)) +
        " peticiones OBD respondidas, " +
        qz::text::integer(static_cast<std::int64_t>(adapter.counts().faults)) +
        " con fallos inyectados");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qz::sim::SimOptions options;
    try {
        options = qz::sim::parse_options(args);
    } catch (const qz::cli::UsageError& error) {
        return voice.usage_failure(error.what());
    }
    if (options.help) {
        std::fputs(qz::sim::help_text().c_str(), stdout);
        return 0;
    }
    if (options.elm327) return run_elm327(options);
    return options.definition_file.empty() ? run(options) : run_definition(options);
}

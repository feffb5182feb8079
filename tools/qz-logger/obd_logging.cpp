/*
 * Reads a car through an ELM327 adapter and either writes its readings to a CSV file or prints a
 * diagnosis. run_obd parses the arguments, opens the port and starts a watch thread that turns a
 * stop request or the end of the duration into a StopFlag. The poller shares that flag, and the
 * callback that writes the rows sets it too when the count is reached or a write fails. The wanted
 * channels and the rate have to be set before the columns are chosen, because these follow from
 * what the poller then polls.
 */
#include "obd_logging.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "telemetry/channel_csv.h"
#include "telemetry/obd/diagnosis.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/obd_poller.h"
#include "telemetry/transport/port_errors.h"
#include "text/number_format.h"
#include "tool_command_line.h"
#include "tool_stop.h"

namespace qz::logger {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const cli::ToolVoice voice("qz-logger");

void say(const std::string& text) {
    voice.say(text);
}

struct ObdOptions {
    std::string port;
    // 0 means that no --baud was given, as parse() accepts only the four listed speeds.
    int baud = 0;
    std::vector<std::string> channels;
    // 0 means that no --rate was given, because a given rate must be above 0.
    double rate_hz = 0.0;
    std::optional<std::uint64_t> count;
    std::optional<double> duration;
    std::string out;
    bool diagnose = false;
    bool json = false;
};

using cli::UsageError;

// Takes the same full argument list as the other mode, with --obd still in it. Each value is
// checked as it is read, and the rules between options follow after the loop.
ObdOptions parse(const std::vector<std::string>& args) {
    ObdOptions o;
    cli::ArgumentReader reader(args);
    while (reader.next()) {
        const std::string& option = reader.option();
        const auto value = [&] { return reader.value(); };
        const auto whole = [&](const std::string& text, const char* what) {
            return cli::whole_at_least(option, text, 1, what);
        };
        const auto positive = [&](const std::string& text, const char* what, double most) {
            return cli::decimal_in(option, text, 0.0, most, false, what);
        };
        // The caller already chose this mode by finding --obd, so there is nothing to store. The
        // empty branch keeps it from reaching refuse().
        if (option == "--obd") {
        } else if (option == "--port") {
            o.port = value();
        } else if (option == "--baud") {
            const std::string text = value();
            const std::uint64_t b = whole(text, "una velocidad: 9600, 38400, 57600 o 115200");
            if (b != 9600 && b != 38400 && b != 57600 && b != 115200)
                throw UsageError("--baud espera 9600, 38400, 57600 o 115200; se dio " +
                                 cli::quoted(text));
            // The cast can't overflow, because only the four speeds above get this far.
            o.baud = static_cast<int>(b);
        } else if (option == "--channels") {
            const std::string list = value();
            std::size_t pos = 0;
            // Splits at the commas. For "rpm,map" (7 characters) the keys start at 0 and 4, and
            // `pos` then becomes 8 and ends the loop. The `<=` makes "rpm," yield a last empty key
            // at position 4, which is looked up like any other instead of being dropped.
            while (pos <= list.size()) {
                std::size_t end = list.find(',', pos);
                if (end == std::string::npos) end = list.size();
                const std::string key = list.substr(pos, end - pos);
                if (!obd::quantity_index(key))
                    throw UsageError(
                        "canal desconocido: " + cli::quoted(key) +
                        "; usa rpm, map, tps, speed, clt, iat, advance, battery o PID_XX");
                o.channels.push_back(key);
                pos = end + 1;
            }
        } else if (option == "--rate") {
            o.rate_hz =
                positive(value(), "las lecturas por segundo, un número mayor que 0", 1000.0);
        } else if (option == "--count") {
            o.count = whole(value(), "el número de filas, un entero mayor que 0");
        } else if (option == "--duration") {
            o.duration = positive(value(), "los segundos, un número mayor que 0", 1e9);
        } else if (option == "--out") {
            o.out = value();
        } else if (option == "--diagnose") {
            o.diagnose = true;
        } else if (option == "--json") {
            o.json = true;
        } else {
            reader.refuse();
        }
    }
    if (o.port.empty()) throw UsageError("indica el puerto con --port");
    if (o.json && !o.diagnose) throw UsageError("--json solo sirve con --diagnose");
    if (o.diagnose) {
        // A diagnosis writes no rows, so the options that shape a log are refused and not silently
        // ignored.
        if (!o.out.empty() || !o.channels.empty() || o.count || o.duration || o.rate_hz > 0.0)
            throw UsageError("--diagnose solo admite --port, --baud y --json");
        return o;
    }
    if (o.out.empty()) throw UsageError("indica el fichero CSV con --out");
    if (o.count && o.duration) throw UsageError("elige --count o --duration, no los dos");
    return o;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int run_obd(const std::vector<std::string>& args) {
    ObdOptions o;
    try {
        o = parse(args);
    } catch (const UsageError& bad) {
        return voice.usage_failure(bad.what());
    }
    static int qt_argc = 1;
    static char qt_name[] = "qz-logger";
    static char* qt_argv[] = {qt_name, nullptr};
    QCoreApplication qt(qt_argc, qt_argv);

    cli::install_stop_handlers();

    QSerialPort port;
    port.setPortName(QString::fromStdString(o.port));
    // Without --baud the port opens at the first speed of the poller's own list. Only a speed the
    // user gave is passed on through set_baud below.
    port.setBaudRate(o.baud > 0 ? o.baud : ObdPoller::BAUD_RATES[0]);
    if (!port.open(QIODevice::ReadWrite)) {
        say("No se pudo abrir " + o.port + ": " +
            port_error_text(port.error(), port.errorString().toStdString()));
        return 1;
    }
    StopFlag stop;
    ObdLinkState state;
    // The signal handler may only set a flag: this watch turns it (and the duration) into a stop.
    const auto started = Clock::now();
    std::atomic<bool> finished{false};
    // The time counts from before the adapter is started, so that part is included: with
    // --duration 60 and a start that takes 5 seconds, 55 remain for readings. The flag is looked
    // at about every 20 ms, which bounds how late a stop is noticed.
    std::thread watch([&] {
        while (!finished) {
            if (cli::stop_requested() ||
                (o.duration &&
                 std::chrono::duration<double>(Clock::now() - started).count() >= *o.duration))
                stop.set();
            std::this_thread::sleep_for(20ms);
        }
    });
    // Ends the watch thread on each return below. `join` is declared after the thread and so is
    // destroyed before it; a std::thread destroyed while still joinable would terminate the
    // program. The flag must be set before join(), or the loop would not end.
    struct Join {
        std::atomic<bool>& finished;
        std::thread& watch;
        ~Join() {
            finished = true;
            watch.join();
        }
    } join{finished, watch};

    ObdPoller poller(port, stop, state);
    if (o.baud > 0) poller.set_baud(o.baud);
    std::string error;
    switch (poller.start(error)) {
        case ObdPoller::Start::Ready:
            break;
        case ObdPoller::Start::LineDevice:
            say("en " + o.port + " llegan líneas de texto pero ningún adaptador ELM327 responde");
            return 1;
        // A stop during the start is the user's wish and not an error, and no output file has been
        // created yet.
        case ObdPoller::Start::Stopped:
            return 0;
        default:
            say(error);
            return 1;
    }
    const ObdLinkInfo info = state.snapshot();
    say("adaptador «" + info.adapter + "» · " + info.protocol +
        (info.one_pid_per_request ? std::string(" · ") + ONE_PID_PER_REQUEST_TEXT : ""));

    if (o.diagnose) {
        const obd::Diagnosis d = poller.diagnose();
        const std::string text = o.json ? obd::diagnosis_json(d) : obd::diagnosis_text(d);
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }

    poller.set_wanted(o.channels);
    poller.set_rate(o.rate_hz);
    // Checked before the file is opened, so that a request the car can't meet does not wipe an
    // existing log of the same name.
    if (poller.polled().empty()) {
        say("el vehículo no informa de ninguno de los canales pedidos");
        return 1;
    }
    // The columns: each polled parameter's quantities, or only the ones named.
    std::vector<std::size_t> columns;
    for (std::uint8_t pid : poller.polled()) {
        for (const obd::PidQuantity& q : obd::quantities_of(pid)) {
            const auto named = [&](std::string_view key) {
                return std::find(o.channels.begin(), o.channels.end(), key) != o.channels.end();
            };
            // With no channels named, each quantity is kept. Otherwise one is kept if its own key
            // is named, or if it is part 1 and the first quantity of the same parameter is named.
            // Naming the first key thus brings both columns, while naming only the part 1 key
            // brings just that one. The order of the columns follows polled(), not the --channels
            // list.
            if (!o.channels.empty() && !named(q.key) &&
                !(q.part == 1 && named(obd::quantities_of(pid)[0].key)))
                continue;
            // The column is stored as the position in the pid_quantities() table, which also
            // indexes `extra` in each sample. The subtraction works only while quantities_of()
            // returns a view into that same table and not a copy.
            columns.push_back(static_cast<std::size_t>(&q - obd::pid_quantities().data()));
        }
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(o.out.c_str(), "wb"));
    if (!out) {
        say("no se pudo crear «" + o.out + "»: " + errno_text(errno, SystemSubject::File));
        return 2;
    }
    std::string header = "Time";
    for (std::size_t c : columns) header += "," + std::string(obd::pid_quantities()[c].key);
    header += CHANNEL_CSV_LINE_END;
    bool write_failed = std::fwrite(header.data(), 1, header.size(), out.get()) != header.size();

    // Every round is a row, whatever its empty cells; the rows before the first answer wait, so
    // that a car that never answers leaves no file of empty cells behind.
    poller.set_end_when_silent(true);
    std::uint64_t rows = 0;
    std::optional<double> first;
    bool answered = false;
    std::string waiting;
    // After one failed write nothing more is written, so the file can't continue after a gap.
    const auto write = [&](const std::string& text) {
        if (!write_failed)
            write_failed = std::fwrite(text.data(), 1, text.size(), out.get()) != text.size();
    };
    const std::optional<std::string> lost = poller.run([&](const Sample& s) {
        // Samples may still come between setting the stop flag and the end of run(). This keeps a
        // log with --count 10 at ten rows.
        if (write_failed || (o.count && rows >= *o.count)) return;
        if (!first) first = s.timestamp;
        std::string row = text::fixed(s.timestamp - *first, 3);
        for (std::size_t c : columns) {
            row += ',';
            // A sample without `extra` or a value that is not finite leaves the cell empty. The
            // comma is already in place, so the later columns stay under their headings.
            const double v = s.extra ? (*s.extra)[c] : NAN;
            if (std::isfinite(v)) row += obd::value_text(obd::pid_quantities()[c], v);
        }
        row += CHANNEL_CSV_LINE_END;
        // Once true, this stays true, so later rounds without an answer are written directly as
        // rows with empty cells.
        answered |= s.valid;
        if (answered) {
            // The held rows go out first to keep the order of time. After three silent rounds, the
            // first answered one writes four rows at once.
            write(waiting + row);
            waiting.clear();
        } else {
            waiting += row;
        }
        // Held rows count as well, so --count can be reached before the car has answered.
        ++rows;
        if (write_failed || (o.count && rows >= *o.count)) stop.set();
    });
    if (!answered) write(waiting);  // stopped (Ctrl+C, the duration) before the car answered
    // The file is closed before it is removed, as some systems refuse to delete an open file.
    // Reading `*lost` relies on run() returning a text whenever the poller ended for silence.
    if (poller.ended_silent()) {
        out.reset();
        std::remove(o.out.c_str());
        say(*lost);
        return 1;
    }
    // The tests run from left to right: after a failed write or flush, FileCloser closes the file
    // on return. Otherwise release() hands it to fclose, whose own result is checked too.
    if (write_failed || std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0) {
        say("no se pudo escribir en «" + o.out + "»: " + errno_text(errno, SystemSubject::File));
        return 1;
    }
    // A fresh snapshot, because `info` was taken before the polling and does not have the final
    // counts.
    const ObdLinkInfo end = state.snapshot();
    say(text::integer(static_cast<std::int64_t>(rows)) + " filas en «" + o.out + "», " +
        text::integer(static_cast<std::int64_t>(end.answered)) + " lecturas, " +
        text::integer(static_cast<std::int64_t>(end.skipped)) + " sin respuesta" +
        (end.one_pid_per_request ? std::string(" · ") + ONE_PID_PER_REQUEST_TEXT : ""));
    // Tested after the file is closed and the summary told: the rows read before the link was lost
    // are kept, but the exit code is 1.
    if (lost) {
        say("enlace perdido: " + *lost);
        return 1;
    }
    return 0;
}

// Printed right after help_text(). The line break that opens the raw string leaves a blank line
// between the two. The speeds, channel names and rules are repeated by hand and must follow
// parse() and the poller's list.
std::string obd_help_text() {
    return R"(
Con un adaptador ELM327 (OBD-II, solo lectura):
  qz-logger --obd --port PUERTO [--baud N] [--channels LISTA] [--rate HZ]
            [--count N | --duration SEG] --out REGISTRO.csv
  qz-logger --obd --port PUERTO [--baud N] --diagnose [--json]

  --baud N           solo esa velocidad (si no, prueba 38400, 9600, 115200 y
                     57600 hasta que el adaptador responda)
  --channels LISTA   rpm,map,tps,speed,clt,iat,advance,battery o PID_XX
                     separados por comas (si no, todos los que el coche da)
  --rate HZ          lecturas por segundo como mucho (si no, tan rápido como
                     responda el coche)
  --diagnose         códigos de avería, testigo, monitores, imagen congelada
                     e identidad del vehículo; --json los da como un objeto
  Solo envía órdenes de lectura: nunca borra códigos ni cambia nada en el
  coche ni en el adaptador.
)";
}

}  // namespace qz::logger

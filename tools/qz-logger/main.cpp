// qz-logger: the workstation's link without its window. It connects as the workstation does
// (a definition's signature check and polling, or a line profile's reading) and writes every
// reading to a CSV file, flushed at least once a second.

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "definitions/output_channels.h"
#include "logger_options.h"
#include "obd_logging.h"
#include "telemetry/channel_csv.h"
#include "telemetry/channels.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/port_errors.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "tool_stop.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const qz::cli::ToolVoice voice("qz-logger");

void say(const std::string& text) {
    voice.say(text);
}

// Samples handed over from the reader thread.
class SampleQueue {
public:
    void push(const qz::Sample& s) {
        {
            std::lock_guard lock(mutex_);
            // A writer that cannot keep up must not let the queue grow without bound.
            if (samples_.size() < MAX_WAITING) samples_.push_back(s);
        }
        // Notified after the lock is released, so that the woken writer does not at once wait for
        // the mutex.
        arrived_.notify_one();
    }
    // Waits at most `wait` for a first sample and then empties the queue in one go, in order of
    // arrival. The result is empty when the time runs out. The predicate covers samples pushed
    // before the wait began, and with 0 ms the call just collects what is there.
    std::vector<qz::Sample> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, wait, [&] { return !samples_.empty(); });
        std::vector<qz::Sample> out(samples_.begin(), samples_.end());
        samples_.clear();
        return out;
    }

private:
    // When this many samples wait, new ones are dropped and the older ones stay, so the log loses
    // the latest readings and keeps its order.
    static constexpr std::size_t MAX_WAITING = 100000;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<qz::Sample> samples_;
};

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Does one whole logging run and returns the exit code: 2 when the definition or the output file
// can't be used, 1 when the link or a write fails, 0 otherwise. The definition is loaded and the
// header written before the port is touched, so those errors show up without a connection.
int run(const qz::logger::LoggerOptions& options) {
    std::shared_ptr<const qz::OutputChannelDefinition> definition;
    std::vector<std::string> names;
    std::vector<qz::Channel> line_channels;
    if (!options.definition_file.empty()) {
        try {
            definition = std::make_shared<const qz::OutputChannelDefinition>(
                qz::load_output_channels(options.definition_file));
        } catch (const std::exception& error) {
            say("no se pudo usar la definición «" + options.definition_file + "»: " + error.what());
            return 2;
        }
        for (const std::string& warning : definition->warnings()) say("aviso: " + warning);
        for (const qz::OutputChannel& c : definition->channels()) names.push_back(c.name);
    } else {
        for (const qz::ChannelInfo& info : qz::channel_table()) {
            if (qz::LINE_PROFILE_CHANNELS.has(info.id)) {
                // `line_channels` and `names` grow together, so that the header's column i and
                // value i of each row belong to the same channel.
                line_channels.push_back(info.id);
                names.emplace_back(info.key);
            }
        }
    }

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(options.out_file.c_str(), "wb"));
    if (!out) {
        say("no se pudo crear «" + options.out_file +
            "»: " + qz::errno_text(errno, qz::SystemSubject::File));
        return 2;
    }
    // setvbuf has to come before any other operation on the stream. With full buffering, rows
    // reach the file at the flushes below or when the 64 KiB are full.
    std::setvbuf(out.get(), nullptr, _IOFBF, 64 * 1024);
    const auto write = [&](const std::string& text) {
        return std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    };
    // Flushing the header at once brings a write error to light here, before connecting, and not
    // after the first second of logging.
    if (!write(qz::channel_csv_header(names)) || std::fflush(out.get()) != 0) {
        say("no se pudo escribir en «" + options.out_file +
            "»: " + qz::errno_text(errno, qz::SystemSubject::File));
        return 1;
    }

    // QCoreApplication keeps referring to argc and argv for as long as it lives, hence the static
    // storage and the writable name.
    static int qt_argc = 1;
    static char qt_name[] = "qz-logger";
    static char* qt_argv[] = {qt_name, nullptr};
    QCoreApplication qt(qt_argc, qt_argv);  // Qt Serial Port wants an application object

    SampleQueue queue;
    // The callback holds a reference to `queue`, so `queue` must be declared first: the transport
    // is then destroyed before it.
    qz::EcuTransport transport([&queue](const qz::Sample& s) { queue.push(s); });
    try {
        if (definition) {
            transport.set_protocol(std::string(qz::DEFINITION_PROFILE));
            transport.set_definition(definition);
            transport.set_poll_rate(options.rate_hz);
        } else {
            transport.set_protocol(options.profile);
        }
        qz::cli::install_stop_handlers();
        transport.connect(options.port);
    } catch (const std::exception& error) {
        say(error.what());
        return 1;
    }
    say("conectado a " + options.port + (definition ? " · «" + definition->signature() + "»" : "") +
        " · escribiendo «" + options.out_file + "» · Ctrl+C para parar");

    int status = 0;
    std::uint64_t rows = 0;
    // The timestamp of the first row written, which becomes time zero. If it is 12.5, a sample
    // stamped 12.75 gets 0.25 in the Time column.
    std::optional<double> first;
    const auto started = Clock::now();
    auto last_flush = Clock::now();
    std::string pending;
    std::vector<double> line_values(line_channels.size());
    bool done = false;
    // Each pass first looks for a reason to end, then takes the waiting samples, and writes them
    // as one block. A reason to end only sets `done`, so the same pass still writes what had
    // already arrived. The wait of up to 100 ms in take() also paces these checks when no data
    // comes.
    while (!done) {
        if (qz::cli::stop_requested()) done = true;
        if (options.duration_seconds &&
            std::chrono::duration<double>(Clock::now() - started).count() >=
                *options.duration_seconds) {
            done = true;
        }
        if (const auto failure = transport.reader_failure()) {
            say("enlace perdido: " + *failure);
            status = 1;
            done = true;
        }
        // Disconnecting before the last take() matters: a sample arriving after that take would be
        // lost. The last take does not wait, since there is nothing left to wait for.
        if (done) transport.disconnect();  // nothing arrives after this
        for (const qz::Sample& s : queue.take(done ? 0ms : 100ms)) {
            // One take can bring more samples than the count allows. With --count 10, 8 rows
            // written and 5 samples waiting, two are written and three are left out.
            if (options.count && rows >= *options.count) break;
            if (!first) first = s.timestamp;
            if (definition) {
                static const std::vector<double> none;
                qz::append_channel_csv_row(pending, s.timestamp - *first,
                                           s.extra ? *s.extra : none);
            } else {
                for (std::size_t i = 0; i < line_channels.size(); ++i) {
                    line_values[i] = qz::field_of(s, line_channels[i]);
                }
                qz::append_channel_csv_row(pending, s.timestamp - *first, line_values);
            }
            ++rows;
        }
        // The row limit is known only after the samples are counted, so this case disconnects
        // here. `done` then makes the flush below run and ends the loop.
        if (options.count && rows >= *options.count && !done) {
            done = true;
            transport.disconnect();
        }
        if (!pending.empty() && !write(pending)) {
            say("no se pudo escribir en «" + options.out_file +
                "»: " + qz::errno_text(errno, qz::SystemSubject::File));
            transport.disconnect();
            return 1;
        }
        pending.clear();
        if (done || Clock::now() - last_flush >= 1s) {
            std::fflush(out.get());
            last_flush = Clock::now();
        }
    }
    // release() gives up ownership so that FileCloser does not close the file a second time. If
    // the flush already failed, fclose here is skipped and FileCloser closes it on return. The
    // result of fclose counts too, as closing can still report a write error.
    if (std::fflush(out.get()) != 0 || std::fclose(out.release()) != 0) {
        say("no se pudo terminar «" + options.out_file +
            "»: " + qz::errno_text(errno, qz::SystemSubject::File));
        return 1;
    }
    std::string summary =
        qz::text::integer(static_cast<std::int64_t>(rows)) + " filas en «" + options.out_file + "»";
    if (definition) {
        // Read after the transport was disconnected, so the counts cover the whole run. A line
        // profile does no polling and gets no such note.
        const qz::PollStats stats = transport.poll_stats();
        summary += ", " + qz::text::integer(static_cast<std::int64_t>(stats.dropped())) +
                   " bloques descartados";
        if (stats.dropped() > 0) summary += " (" + stats.reasons_text() + ")";
    }
    say(summary);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --obd may stand anywhere among the arguments and must be looked for first: it has its own
    // parser with its own options, and parse_options has no branch for it.
    if (std::find(args.begin(), args.end(), "--obd") != args.end())
        return qz::logger::run_obd(args);
    qz::logger::LoggerOptions options;
    try {
        options = qz::logger::parse_options(args);
    } catch (const qz::cli::UsageError& error) {
        return voice.usage_failure(error.what());
    }
    if (options.help) {
        std::fputs((qz::logger::help_text() + qz::logger::obd_help_text()).c_str(), stdout);
        return 0;
    }
    return run(options);
}

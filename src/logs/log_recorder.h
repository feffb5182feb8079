#pragma once
// Continuous logging as the log tab drives it: the start/stop conditions decide when a file is
// open, the writer fills it, and the status line is read from here. Everything runs on the UI
// thread, once per refresh tick, on the samples that arrived since the last tick.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logs/log_trigger.h"
#include "logs/log_writer.h"

namespace qz {

struct LogRecorderSettings {
    std::filesystem::path folder;  // where new logs go
    LogProfile profile;            // which channels are written
    LogTriggerSettings trigger;    // automatic start and stop; none by default
};

class LogRecorder {
public:
    explicit LogRecorder(LogRecorderSettings settings, LogClock clock = steady_seconds);

    // Takes effect for the next file; the conditions at once.
    void set_settings(LogRecorderSettings settings);
    const LogRecorderSettings& settings() const { return settings_; }

    // The definition link's own channel names, in the order of Sample::extra; empty for the line
    // profiles. Used when a file opens.
    void set_extra_names(std::vector<std::string> names) { extra_names_ = std::move(names); }

    // "Iniciar registro": logs from now until stop(). The file opens with the next sample (its
    // channels make the header), or at once when `newest` is given. FileError when it cannot be
    // created.
    void start(const Sample* newest, double wall_now);

    // "Detener registro": closes the file. FileError when its last rows cannot be written (the
    // file is closed all the same).
    void stop();

    // Each refresh tick: the samples that arrived since the last tick, oldest first. Starts,
    // fills and stops files by the conditions, and writes what waits once a second. FileError
    // (Spanish, for a message box) when the disk refuses: the file is closed, readable up to its
    // last whole line, and automatic starts wait until the next manual start.
    void on_tick(std::span<const Sample> fresh, double wall_now);

    bool recording() const { return writer_ != nullptr; }
    // Logging was asked for (by hand or by the conditions), whether or not a file is open yet.
    bool logging() const { return trigger_.logging(); }
    // The open file, or the last one closed; empty before the first.
    const std::filesystem::path& file() const { return file_; }

    // "REGISTRANDO · {file} · {duration} · {rows}" while a file is open.
    std::optional<std::string> status_text() const;

private:
    void open(const Sample& first, double wall_now);
    void close_file();
    void stopped_by_error();

    LogRecorderSettings settings_;
    LogClock clock_;
    LogTrigger trigger_;
    std::vector<std::string> extra_names_;
    std::unique_ptr<LogWriter> writer_;
    std::filesystem::path file_;
    bool failed_ = false;  // a write failed: no automatic start until a manual one
};

}  // namespace qz

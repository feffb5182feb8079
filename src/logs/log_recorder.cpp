/*
 * Feeds arriving samples to a trigger and writes them to a log file while the trigger says logging
 * is on. A writer exists exactly while a file is open, and it is created from the first sample to
 * be logged. A write error during a tick drops the writer and blocks automatic starts until
 * start() is called.
 */
#include "logs/log_recorder.h"

#include "logs/log_naming.h"
#include "text/errors.h"
#include "text/utf8_path.h"

namespace qz {

LogRecorder::LogRecorder(LogRecorderSettings settings, LogClock clock)
    : settings_(std::move(settings)), clock_(std::move(clock)), trigger_(settings_.trigger) {}

void LogRecorder::set_settings(LogRecorderSettings settings) {
    settings_ = std::move(settings);
    trigger_.set_settings(settings_.trigger);
}

void LogRecorder::start(const Sample* newest, double wall_now) {
    failed_ = false;
    trigger_.manual_start();
    if (newest && !writer_) {
        try {
            open(*newest, wall_now);
        } catch (const FileError&) {
            // Without this, logging would stay on and the next tick would try to open a file
            // again.
            trigger_.manual_stop();
            throw;
        }
    }
}

void LogRecorder::stop() {
    trigger_.manual_stop();
    close_file();
}

void LogRecorder::open(const Sample& first, double wall_now) {
    // The layout is fixed here for the whole file, so extra names must be set before this point.
    const LogLayout layout = log_layout(first.delivered, extra_names_, settings_.profile);
    const std::filesystem::path path = free_log_path(settings_.folder, wall_now);
    writer_ = std::make_unique<LogWriter>(path, layout, clock_);
    // Set only after the writer exists, so a failed open leaves the previous file's path in place.
    file_ = path;
}

void LogRecorder::close_file() {
    if (!writer_) return;
    // Taking the writer out first leaves writer_ empty even when close() throws.
    std::unique_ptr<LogWriter> writer = std::move(writer_);
    writer->close();
}

void LogRecorder::stopped_by_error() {
    writer_.reset();
    trigger_.manual_stop();
    failed_ = true;
}

void LogRecorder::on_tick(std::span<const Sample> fresh, double wall_now) {
    try {
        for (const Sample& s : fresh) {
            const LogCommand command = trigger_.on_sample(s);
            if (command == LogCommand::start && failed_) {
                // Undoes the start the trigger has just made, so later samples are not logged
                // either.
                trigger_.manual_stop();
                continue;
            }
            if (command == LogCommand::stop) {
                close_file();
                continue;
            }
            if (trigger_.logging()) {
                // The sample that starts logging also becomes the first row; one that stops it is
                // not written.
                if (!writer_) open(s, wall_now);
                writer_->append(s);
            }
        }
        // Checked apart from the samples, so a time condition can end a log when none arrive.
        if (trigger_.on_time(wall_now) == LogCommand::stop) close_file();
        if (writer_) writer_->flush_if_due();
    } catch (const FileError&) {
        stopped_by_error();
        throw;
    }
}

std::optional<std::string> LogRecorder::status_text() const {
    if (!writer_) return std::nullopt;
    return recording_status_text(text::path_to_utf8(file_.filename()), writer_->duration(),
                                 writer_->rows());
}

}  // namespace qz

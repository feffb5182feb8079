#pragma once
// Continuous logging to disk: every sample becomes one CSV row ("Time" in seconds since the first
// row, then the logged channels), CR LF after each line, the same shape qz-logger writes, so every
// log the program makes reads back the same way. Rows wait in memory for at most a second; only
// whole lines reach the file, so a crash or a power cut loses at most the last second and the file
// always reads up to its last complete line.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

// Which channels a log writes, saved by name. No channel names means every channel.
struct LogProfile {
    std::string name;
    std::vector<std::string> channels;  // channel keys ("rpm") or definition channel names
    bool operator==(const LogProfile&) const = default;
};

// The columns of one log file after "Time": the standard channels the source delivers, then the
// definition link's own channels, each kept when the profile names it. Every name is one column:
// a definition channel named as a kept standard channel ("rpm") is not written twice.
struct LogLayout {
    std::vector<Channel> channels;
    std::vector<std::size_t> extra_indices;  // into Sample::extra
    std::vector<std::string> extra_names;

    // "Time", the channel keys, then the extra names.
    std::vector<std::string> header() const;
    bool operator==(const LogLayout&) const = default;
};

// `delivered` is the set the first sample carries; `extra_names` the definition link's channel
// names in the order of Sample::extra (empty for the line profiles).
LogLayout log_layout(ChannelSet delivered, std::span<const std::string> extra_names,
                     const LogProfile& profile = {});

// Seconds of a monotonic clock.
using LogClock = std::function<double()>;
double steady_seconds();

class LogWriter {
public:
    static constexpr double FLUSH_INTERVAL = 1.0;        // seconds
    static constexpr std::size_t FLUSH_BYTES = 1 << 18;  // rows held before an early flush

    // Creates `path` (and its folder) and writes the header line. FileError when it cannot.
    LogWriter(std::filesystem::path path, LogLayout layout, LogClock clock = steady_seconds);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Adds one row; writes the held rows when the last write is a second old. FileError when the
    // disk refuses them (full, removed, folder gone): the log is then closed, ends with its last
    // complete line, and later calls do nothing.
    void append(const Sample& sample);

    // For the refresh tick: writes the held rows when the last write is a second old, so a quiet
    // link still gets its last rows on disk. FileError as append.
    void flush_if_due();

    // Writes the held rows now and asks the system to put them on the disk. FileError as append.
    void flush();

    // Flushes and closes. FileError as append; closing twice does nothing.
    void close();

    bool is_open() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }
    const LogLayout& layout() const { return layout_; }
    std::uint64_t rows() const { return rows_; }
    std::uint64_t bytes_on_disk() const { return committed_; }
    // Seconds between the first and the newest row.
    double duration() const { return rows_ ? last_time_ - first_time_ : 0.0; }

private:
    void write_held();
    [[noreturn]] void fail(const std::string& why);

    std::filesystem::path path_;
    LogLayout layout_;
    LogClock clock_;
    std::FILE* file_ = nullptr;
    std::string held_;
    std::uint64_t committed_ = 0;  // bytes known to be in the file, whole lines only
    std::uint64_t rows_ = 0;
    double first_time_ = 0.0;
    double last_time_ = 0.0;
    double last_flush_ = 0.0;
};

}  // namespace qz

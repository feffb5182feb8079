#pragma once
// An opened log held column by column: one time column (seconds) and one column of floats per
// channel, NaN where a cell held no value. Reads the program's own CSV exports and continuous
// logs, qz-logger files and the comma- or tab-separated text logs other tuning programs write
// (quoted metadata or comment lines before a header of channel names, an optional units line
// after it, "MARK" lines between the rows).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

struct LogColumn {
    std::string name;
    std::string unit;  // empty when the file does not say and the name is no known channel
    std::vector<float> values;
};

// A marker a file carried between its rows: placed at the time of the row before it.
struct LogMarker {
    double time = 0.0;
    std::string label;
};

// What the time column is: seconds from some start, seconds since the epoch (the program's own
// CSV export), or the row number when the file has no usable time column.
enum class LogTimeKind { seconds, epoch_seconds, row_number };

class LogData {
public:
    std::string time_name = "Time";
    LogTimeKind time_kind = LogTimeKind::seconds;
    std::vector<double> time;  // never decreasing
    std::vector<LogColumn> columns;
    std::vector<LogMarker> markers;
    std::vector<std::string> notes;  // metadata and comment lines before the header
    std::size_t skipped_lines = 0;   // broken lines between the rows, left out

    std::size_t rows() const { return time.size(); }
    bool empty() const { return time.empty(); }
    double start_time() const { return time.empty() ? 0.0 : time.front(); }
    double end_time() const { return time.empty() ? 0.0 : time.back(); }
    double duration() const { return end_time() - start_time(); }

    // A cell's value; nothing where the file held none.
    std::optional<double> value(std::size_t column, std::size_t row) const;

    // The first column whose name matches, ignoring letter case.
    std::optional<std::size_t> find_column(std::string_view name) const;

    // The column that carries a standard channel: its key or a name other programs use for it.
    std::optional<std::size_t> channel_column(Channel channel) const;

    // The last row at or before `t` (the first row when `t` lies before it); none when empty.
    std::optional<std::size_t> row_at(double t) const;

    // Bytes held by the time column, the value columns, names and markers.
    std::size_t memory_bytes() const;
};

// Reading a file on a worker: `progress` is told the bytes read so far and the file's size, at
// most a few hundred times per file; setting `cancel` makes the read stop and return nothing.
struct LogReadOptions {
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

// Reads the log at `path`. FileError when it cannot be read, DataError (Spanish) when it holds no
// header of channel names; nothing when cancelled.
std::optional<LogData> read_log_file(const std::filesystem::path& path,
                                     const LogReadOptions& options = {});

// The same for bytes already in memory.
LogData parse_log_text(std::string_view bytes);

// Which standard channel a column name stands for ("RPM", "coolant", "batteryVoltage"), if any.
std::optional<Channel> channel_for_column_name(std::string_view name);

}  // namespace qz

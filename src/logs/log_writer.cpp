#include "logs/log_writer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

#include "platform/system_error.h"
#include "telemetry/channels.h"
#include "telemetry/sample_channels.h"
#include "text/csv.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qz {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool profile_keeps(const LogProfile& profile, std::string_view name) {
    if (profile.channels.empty()) return true;
    return std::any_of(profile.channels.begin(), profile.channels.end(),
                       [&](const std::string& kept) { return same_name(kept, name); });
}

void truncate_to(std::FILE* file, std::uint64_t size) {
#ifdef _WIN32
    (void)_chsize_s(_fileno(file), static_cast<long long>(size));
#else
    (void)::ftruncate(::fileno(file), static_cast<off_t>(size));
#endif
}

void sync_to_disk(std::FILE* file) {
#ifdef _WIN32
    (void)_commit(_fileno(file));
#else
    (void)::fdatasync(::fileno(file));
#endif
}

}  // namespace

std::vector<std::string> LogLayout::header() const {
    std::vector<std::string> names{"Time"};
    for (Channel c : channels) names.emplace_back(channel_info(c).key);
    for (const std::string& name : extra_names) names.push_back(name);
    return names;
}

LogLayout log_layout(ChannelSet delivered, std::span<const std::string> extra_names,
                     const LogProfile& profile) {
    LogLayout layout;
    for (const ChannelInfo& info : channel_table())
        if (delivered.has(info.id) && profile_keeps(profile, info.key))
            layout.channels.push_back(info.id);
    // A definition channel that also feeds the standard channel of its name ("rpm", "map") is
    // that one column already.
    const auto written_as_standard = [&layout](std::string_view name) {
        for (Channel c : layout.channels)
            if (channel_info(c).key == name) return true;
        return false;
    };
    for (std::size_t i = 0; i < extra_names.size(); ++i)
        if (profile_keeps(profile, extra_names[i]) && !written_as_standard(extra_names[i])) {
            layout.extra_indices.push_back(i);
            layout.extra_names.push_back(extra_names[i]);
        }
    return layout;
}

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

LogWriter::LogWriter(std::filesystem::path path, LogLayout layout, LogClock clock)
    : path_(std::move(path)), layout_(std::move(layout)), clock_(std::move(clock)) {
    std::error_code folder_error;
    if (path_.has_parent_path())
        std::filesystem::create_directories(path_.parent_path(), folder_error);
#ifdef _WIN32
    // The wide open: a narrow name would be read in the ANSI code page and miss "José".
    file_ = _wfopen(path_.c_str(), L"wb");
#else
    file_ = std::fopen(path_.c_str(), "wb");
#endif
    if (!file_) throw FileError("No se pudo crear el registro: " + system_error_text(errno, path_));
    // Rows are gathered in held_ and handed to the system whole; no second buffer in between.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    const std::vector<std::string> names = layout_.header();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) held_ += ',';
        text::append_csv_field(held_, names[i]);
    }
    held_ += "\r\n";
    last_flush_ = clock_();
    flush();
}

LogWriter::~LogWriter() {
    try {
        close();
    } catch (...) {
        // The log is closed either way; the error was the caller's to see through close().
    }
}

void LogWriter::append(const Sample& sample) {
    if (!file_) return;
    if (rows_ == 0) first_time_ = sample.timestamp;
    last_time_ = sample.timestamp;
    ++rows_;
    // Milliseconds are as fine as any link delivers; three decimals keep the column even.
    held_ += text::fixed(sample.timestamp - first_time_, 3);
    for (Channel c : layout_.channels) {
        held_ += ',';
        if (sample.has(c)) {
            const double v = field_of(sample, c);
            if (std::isfinite(v)) held_ += text::at_resolution(v, standard_decimals(sample, c));
        }
    }
    const std::vector<double>* extra = sample.extra.get();
    for (std::size_t k = 0; k < layout_.extra_indices.size(); ++k) {
        held_ += ',';
        // A sample that names its values is read by name: a column never takes the value that
        // stands at its position in another channel set.
        std::optional<std::size_t> index = layout_.extra_indices[k];
        if (sample.channels) index = sample.channels->index_of(layout_.extra_names[k]);
        if (extra && index && *index < extra->size() && std::isfinite((*extra)[*index]))
            held_ += text::at_resolution((*extra)[*index], sample.channels
                                                               ? sample.channels->decimals(*index)
                                                               : std::nullopt);
    }
    held_ += "\r\n";
    if (held_.size() >= FLUSH_BYTES) write_held();
    flush_if_due();
}

void LogWriter::flush_if_due() {
    if (!file_) return;
    if (clock_() - last_flush_ >= FLUSH_INTERVAL) flush();
}

void LogWriter::flush() {
    if (!file_) return;
    last_flush_ = clock_();
    // A folder removed while logging keeps the open file alive but unreachable: say so now
    // rather than write on into a file nobody can open.
    std::error_code gone;
    if (!std::filesystem::exists(path_, gone))
        fail("la carpeta " + text::path_to_utf8(path_.parent_path()) +
             " o el archivo ya no existen");
    write_held();
    sync_to_disk(file_);
}

void LogWriter::write_held() {
    if (held_.empty()) return;
    errno = 0;
    const std::size_t written = std::fwrite(held_.data(), 1, held_.size(), file_);
    if (written != held_.size()) {
        const int error_number = errno ? errno : EIO;
        // Cut what part of a row reached the file, so the log ends with a whole line.
        truncate_to(file_, committed_);
        fail(system_error_text(error_number, path_));
    }
    committed_ += written;
    held_.clear();
}

void LogWriter::close() {
    if (!file_) return;
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) throw FileError(system_error_text(errno, path_));
}

void LogWriter::fail(const std::string& why) {
    std::fclose(file_);
    file_ = nullptr;
    held_.clear();
    throw FileError("El registro se detuvo: no se pudo escribir " +
                    text::path_to_utf8(path_.filename()) + " (" + why +
                    "). Lo escrito hasta ahora se conserva y se puede abrir.");
}

}  // namespace qz

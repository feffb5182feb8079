#include "logs/log_naming.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "text/local_time.h"
#include "text/number_format.h"

namespace qz {

std::filesystem::path default_log_folder(const std::filesystem::path& documents) {
    return documents / "QZ Motor Garage" / "registros";
}

std::string log_file_name(double wall_seconds) {
    const std::time_t whole =
        static_cast<std::time_t>(std::isfinite(wall_seconds) ? std::floor(wall_seconds) : 0.0);
    const std::tm local = text::local_time_parts(whole);
    std::string out = "registro_";
    text::append_padded(out, local.tm_year + 1900, 4);
    out += '-';
    text::append_padded(out, local.tm_mon + 1, 2);
    out += '-';
    text::append_padded(out, local.tm_mday, 2);
    out += '_';
    text::append_padded(out, local.tm_hour, 2);
    out += '-';
    text::append_padded(out, local.tm_min, 2);
    out += '-';
    text::append_padded(out, local.tm_sec, 2);
    out += ".csv";
    return out;
}

std::filesystem::path free_log_path(const std::filesystem::path& folder, double wall_seconds) {
    const std::string name = log_file_name(wall_seconds);
    std::filesystem::path path = folder / name;
    const std::string stem = name.substr(0, name.size() - 4);
    std::error_code error;
    for (int n = 2; std::filesystem::exists(path, error) && n < 1000; ++n)
        path = folder / (stem + "_" + text::integer(n) + ".csv");
    return path;
}

std::string clock_duration_text(double seconds) {
    const std::int64_t whole = std::isfinite(seconds) && seconds > 0
                                   ? static_cast<std::int64_t>(std::min(seconds, 1e12))
                                   : 0;
    std::string out;
    text::append_padded(out, whole / 3600, 2);
    out += ':';
    text::append_padded(out, whole / 60 % 60, 2);
    out += ':';
    text::append_padded(out, whole % 60, 2);
    return out;
}

std::string recording_status_text(std::string_view file, double seconds, std::uint64_t rows) {
    return "REGISTRANDO · " + std::string(file) + " · " + clock_duration_text(seconds) + " · " +
           text::integer(static_cast<std::int64_t>(rows));
}

std::string replay_status_text(std::string_view file) {
    return "REPRODUCIENDO · " + std::string(file);
}

}  // namespace qz

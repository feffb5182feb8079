/*
 * Turns wall-clock times into log file names and back, and builds the status texts for recording
 * and replay. A name is formed from local calendar parts, then made unique within its folder by a
 * numeric suffix. The reverse search finds the date pattern anywhere in a name, so prefixes and
 * those suffixes do not disturb it.
 */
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
    // A time that is not finite becomes 0, because casting it to an integer type would be
    // undefined.
    const std::time_t whole =
        static_cast<std::time_t>(std::isfinite(wall_seconds) ? std::floor(wall_seconds) : 0.0);
    const std::tm local = text::local_time_parts(whole);
    // The fields run from year to second at fixed widths, the same shape time_in_file_name looks
    // for. tm_year counts from 1900 and tm_mon from 0, hence the offsets.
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
    // Drops the four characters of ".csv" so the suffix lands before the extension.
    const std::string stem = name.substr(0, name.size() - 4);
    // With an error code exists() does not throw; a check that fails counts as "not there" and
    // ends the loop.
    std::error_code error;
    for (int n = 2; std::filesystem::exists(path, error) && n < 1000; ++n)
        path = folder / (stem + "_" + text::integer(n) + ".csv");
    return path;
}

namespace {

// The number written by `digits` digits at `at`, or nothing when any of them is no digit.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = at; k < at + digits; ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

}  // namespace

std::optional<double> time_in_file_name(std::string_view name) {
    // "YYYY-MM-DD_HH-MM-SS": 19 characters, the separators at fixed places.
    constexpr std::string_view SHAPE = "0000-00-00_00-00-00";
    // Tries each start position. In "registro_2026-12-17_04-35-12.csv" the shape first fits at 9,
    // just after the prefix.
    for (std::size_t at = 0; at + SHAPE.size() <= name.size(); ++at) {
        bool fits = true;
        for (std::size_t k = 0; k < SHAPE.size() && fits; ++k)
            fits = SHAPE[k] == '0' ? name[at + k] >= '0' && name[at + k] <= '9'
                                   : name[at + k] == SHAPE[k];
        if (!fits) continue;
        std::tm parts{};
        // The shape test has already proved these positions to be digits, so digits_at cannot come
        // back empty here.
        parts.tm_year = *digits_at(name, at, 4) - 1900;
        parts.tm_mon = *digits_at(name, at + 5, 2) - 1;
        parts.tm_mday = *digits_at(name, at + 8, 2);
        parts.tm_hour = *digits_at(name, at + 11, 2);
        parts.tm_min = *digits_at(name, at + 14, 2);
        parts.tm_sec = *digits_at(name, at + 17, 2);
        // With 0 instead of -1, a summer time name would be read as standard time and come out
        // shifted.
        parts.tm_isdst = -1;  // the local rule of that date
        if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 ||
            parts.tm_min > 59 || parts.tm_sec > 60)
            continue;
        const std::time_t when = std::mktime(&parts);
        if (when == static_cast<std::time_t>(-1)) continue;
        return static_cast<double>(when);
    }
    return std::nullopt;
}

std::string clock_duration_text(double seconds) {
    // The cap keeps the cast within 64 bits; negative and non-finite durations show as zero.
    // 5025.9 becomes 5025: 1 hour, 83 % 60 = 23 minutes, 45 seconds, so "01:23:45".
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

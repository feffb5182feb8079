#pragma once
// The names and status texts of continuous logging and replay.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// "QZ Motor Garage/registros" under the user's documents folder.
std::filesystem::path default_log_folder(const std::filesystem::path& documents);

// A log named by the local date and time it starts: "registro_2026-12-17_04-35-12.csv".
std::string log_file_name(double wall_seconds);

// The local date and time a file's name carries as "YYYY-MM-DD_HH-MM-SS" (the logs this program
// writes, its dated exports), in seconds since the epoch; nothing when the name holds none.
std::optional<double> time_in_file_name(std::string_view name);

// log_file_name in `folder`, with "_2", "_3"… before the extension when a file of that name
// already exists (two starts within one second).
std::filesystem::path free_log_path(const std::filesystem::path& folder, double wall_seconds);

// "01:23:45": hours, minutes and seconds of a duration, the fraction dropped.
std::string clock_duration_text(double seconds);

// "REGISTRANDO · {file} · {duration} · {rows}"
std::string recording_status_text(std::string_view file, double seconds, std::uint64_t rows);

// "REPRODUCIENDO · {file}"
std::string replay_status_text(std::string_view file);

}  // namespace qz

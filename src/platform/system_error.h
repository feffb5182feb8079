#pragma once
// The system's own words for a failed file operation, the same on every platform.

#include <filesystem>
#include <string>

namespace qz {

// The system's message for an errno value about `path`, as "[Errno N] message: 'path'".
std::string system_error_text(int error_number, const std::filesystem::path& path);

}  // namespace qz

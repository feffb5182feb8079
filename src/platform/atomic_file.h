#pragma once
// Whole-file writes that never leave a half-written target: the content goes to a temporary file
// in the same folder, which then replaces the target in one step.

#include <filesystem>
#include <string_view>

namespace qz {

// Writes `bytes` to `path`, creating or replacing it. On any failure the old file (if any) is
// left byte for byte as it was, no temporary file stays behind, and a FileError carries the
// system's message.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qz

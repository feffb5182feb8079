#pragma once
// Opening a file for reading and reading one whole under a limit: the one way every reader of the
// program's files does it. Names are wide on Windows, so no file name is lost to the ANSI code
// page.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "text/errors.h"

namespace qz {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A file that could not be opened or read; the message is system_error_text(error_number, path)
// (platform/system_error.h).
class FileInputError : public FileError {
public:
    FileInputError(int error_number, const std::filesystem::path& path);
    int error_number() const { return error_number_; }

private:
    int error_number_;
};

// The file opened for binary reading, or nothing (errno says why).
FileHandle try_open_for_reading(const std::filesystem::path& path) noexcept;

// The file opened for binary reading; FileInputError when it cannot be.
FileHandle open_for_reading(const std::filesystem::path& path);

// The whole file. One larger than `max_bytes` (a size the file system states, or bytes read from a
// device or a growing file) is refused with DataError(too_large_message) without being read into
// memory past the limit; a file that cannot be opened or read gives FileInputError.
std::string read_file_limited(const std::filesystem::path& path, std::uint64_t max_bytes,
                              std::string_view too_large_message);

}  // namespace qz

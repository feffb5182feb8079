/*
 * Opens files for binary reading and loads whole ones under a size cap. try_open_for_reading
 * leaves the cause in errno, open_for_reading turns it into an exception, and read_file_limited
 * builds on that.
 */
#include "platform/file_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "platform/system_error.h"

namespace qz {

FileInputError::FileInputError(int error_number, const std::filesystem::path& path)
    : FileError(system_error_text(error_number, path)), error_number_(error_number) {}

FileHandle try_open_for_reading(const std::filesystem::path& path) noexcept {
    // Cleared so that an old errno is not taken for this call's; if it is still 0 after a failure,
    // open_for_reading reports EIO.
    errno = 0;
#ifdef _WIN32
    return FileHandle(_wfopen(path.c_str(), L"rb"));
#else
    return FileHandle(std::fopen(path.c_str(), "rb"));
#endif
}

FileHandle open_for_reading(const std::filesystem::path& path) {
    FileHandle file = try_open_for_reading(path);
    if (!file) throw FileInputError(errno != 0 ? errno : EIO, path);
    return file;
}

std::string read_file_limited(const std::filesystem::path& path, std::uint64_t max_bytes,
                              std::string_view too_large_message) {
    const FileHandle file = open_for_reading(path);
    std::string bytes;
    std::error_code no_size;  // devices and pipes have none; they are read up to the limit
    const std::uint64_t size = std::filesystem::file_size(path, no_size);
    if (!no_size) {
        if (size > max_bytes) throw DataError(std::string(too_large_message));
        bytes.reserve(static_cast<std::size_t>(size));
    }
    std::array<char, 64 * 1024> chunk;
    for (;;) {
        errno = 0;
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        // Tested before appending, so the result never grows past the limit; exactly max_bytes is
        // still accepted. The stated size alone is not enough, as the file may grow meanwhile.
        if (bytes.size() + n > max_bytes) throw DataError(std::string(too_large_message));
        bytes.append(chunk.data(), n);
        // A short count means end of file or an error, and ferror tells which.
        if (n < chunk.size()) {
            if (std::ferror(file.get())) throw FileInputError(errno != 0 ? errno : EIO, path);
            return bytes;
        }
    }
}

}  // namespace qz

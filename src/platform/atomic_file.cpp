#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "text/errors.h"
#include "text/number_format.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qz {

std::string system_error_text(int error_number, const std::filesystem::path& path) {
    return "[Errno " + text::integer(error_number) + "] " +
           std::generic_category().message(error_number) + ": '" + path.string() + "'";
}

#ifndef _WIN32

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw FileError(system_error_text(errno, path));

    auto fail = [&](int error_number) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw FileError(system_error_text(error_number, path));
    };

    // Keep the mode of a file being replaced; a new file gets the usual mode under the umask.
    struct stat existing {};
    mode_t mode;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0) fail(errno);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int error_number = errno;
        ::unlink(temp.c_str());
        throw FileError(system_error_text(error_number, path));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(temp.c_str());
        throw FileError(system_error_text(error_number, path));
    }
}

#else

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::filesystem::path temp = path.wstring() + L".qztmp";
    FILE* file = _wfopen(temp.c_str(), L"wb");
    if (!file) throw FileError(system_error_text(errno, path));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_errno = errno;
    if (std::fclose(file) != 0 || !written) {
        _wunlink(temp.c_str());
        throw FileError(system_error_text(written ? errno : write_errno, path));
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        _wunlink(temp.c_str());
        throw FileError(system_error_text(EACCES, path));
    }
}

#endif

}  // namespace qz

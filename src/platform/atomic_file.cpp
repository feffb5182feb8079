#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "platform/system_error.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min, not the macro
#endif
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qz {

#ifndef _WIN32

namespace {

// umask can only be read by setting it. Done once while the program starts, before any other
// thread exists, so no file made by another thread ever sees the mask at 0.
mode_t read_process_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

const mode_t PROCESS_UMASK = read_process_umask();

}  // namespace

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
        mode = 0666 & ~PROCESS_UMASK;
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

namespace {

// The errno value that the C runtime would give for a Windows error, for the common causes.
int errno_for(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

// A handle closed when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool close() {
        const bool ok = !valid() || CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE handle_;
};

// A new, empty file beside `path` that no one else may open: "<name>.<random>.qztmp".
HANDLE create_temporary_beside(const std::filesystem::path& path, std::filesystem::path& temp) {
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        temp = path;
        temp += L"." + std::to_wstring(random()) + L".qztmp";
        const HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS || attempt >= 100) {
            throw FileError(system_error_text(errno_for(error), path));
        }
    }
}

}  // namespace

// The content goes to a temporary file that is flushed to the disk, then replaces the target by
// a rename that is itself written through, so a crash leaves either the old file or the new one.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    // A read-only file is one the user asked Windows to keep: refused, as Windows itself does,
    // before anything is written (Wine would replace it regardless).
    const DWORD old_attributes = GetFileAttributesW(path.c_str());
    if (old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_READONLY)) {
        throw FileError(system_error_text(EACCES, path));
    }

    std::filesystem::path temp;
    Handle file(create_temporary_beside(path, temp));

    auto fail = [&](DWORD error) {
        file.close();
        DeleteFileW(temp.c_str());
        throw FileError(system_error_text(errno_for(error), path));
    };

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file.get(), data, chunk, &written, nullptr)) fail(GetLastError());
        data += written;
        left -= written;
    }
    if (!FlushFileBuffers(file.get())) fail(GetLastError());
    if (!file.close()) fail(GetLastError());

    // A hidden or system file stays so once replaced; other attributes are those of a new file.
    if (old_attributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD kept = old_attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (kept != 0) SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_ARCHIVE | kept);
    }
    if (!MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail(GetLastError());
    }
}

#endif

}  // namespace qz

#include "maps/map_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>

#include "maps/map_binary.h"
#include "maps/map_json.h"
#include "platform/atomic_file.h"
#include "platform/system_error.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"

namespace qz {

namespace {

std::string component_text(const std::filesystem::path& path) {
    return text::path_to_utf8(path.filename());
}

// A file opened for reading; every failure is a FileError with the system's message.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path) : path_(path) {
        errno = 0;
#ifdef _WIN32
        file_ = _wfopen(path.c_str(), L"rb");
#else
        file_ = std::fopen(path.c_str(), "rb");
#endif
        if (!file_) fail();
    }
    ~InputFile() {
        std::fclose(file_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Appends to `out` until the end of the file or until `limit` bytes were read by this call.
    void read_into(std::string& out, std::size_t limit) {
        char buffer[1 << 16];
        std::size_t total = 0;
        while (total < limit) {
            const std::size_t want = std::min(sizeof buffer, limit - total);
            errno = 0;
            const std::size_t got = std::fread(buffer, 1, want, file_);
            out.append(buffer, got);
            total += got;
            if (got < want) {
                if (std::ferror(file_)) fail();
                return;
            }
        }
    }

private:
    [[noreturn]] void fail() const {
        throw FileError(system_error_text(errno != 0 ? errno : EIO, path_));
    }

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

MapData load_json(const std::filesystem::path& path) {
    InputFile file(path);
    std::string bytes;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) {
        check_json_map_size(size);
        bytes.reserve(static_cast<std::size_t>(size));
    }
    // One byte past the limit is enough to know the file is too large.
    file.read_into(bytes, MAX_JSON_MAP_BYTES + 1);
    return read_json_map(bytes);
}

MapData load_binary(const std::filesystem::path& path) {
    InputFile file(path);
    std::string bytes;
    file.read_into(bytes, BINARY_MAP_HEADER_BYTES);
    if (bytes.size() == BINARY_MAP_HEADER_BYTES) {
        // The header says how long the file must be: a file of another length is refused before
        // its body is read, and no more than one byte beyond that length is ever read.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec) {
            check_binary_map_header(bytes, size);
            bytes.reserve(static_cast<std::size_t>(size));
        } else {
            check_binary_map_header(bytes, BINARY_MAP_HEADER_BYTES + binary_map_cell_bytes(bytes));
        }
        file.read_into(bytes, static_cast<std::size_t>(binary_map_cell_bytes(bytes)) + 1);
    }
    return read_binary_map(bytes, map_name_from_path(path));
}

}  // namespace

std::string map_path_extension(const std::filesystem::path& path) {
    const std::string name = component_text(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

bool is_binary_map_path(const std::filesystem::path& path) {
    const std::string ext = map_path_extension(path);
    if (ext.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char ch = ext[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != ".bin"[i]) return false;
    }
    return true;
}

std::string map_name_from_path(const std::filesystem::path& path) {
    const std::string name = component_text(path);
    return name.substr(0, name.size() - map_path_extension(path).size());
}

MapData load_map(const std::filesystem::path& path) {
    return is_binary_map_path(path) ? load_binary(path) : load_json(path);
}

std::string map_saved_status(const std::string& file_name, const MapSaveReport& report) {
    std::string status = "MAPA GUARDADO · " + file_name;
    if (report.axes_dropped) status += " · sin ejes: el formato BIN solo guarda los valores";
    return status;
}

MapSaveReport save_map(const MapData& map, const std::filesystem::path& path) {
    // The whole content exists (and a binary map was checked against the format's limits)
    // before the file system is touched at all.
    const bool binary = is_binary_map_path(path);
    if (!binary) check_json_map_limits(map);
    const std::string bytes = binary ? write_binary_map(map) : write_json_map(map);
    write_file_atomically(path, bytes);
    return MapSaveReport{binary && map.has_axes()};
}

}  // namespace qz

#pragma once

#include <filesystem>
#include <string>

#include "text/utf8_path.h"

namespace qz::test {

// A fresh folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // `name` is UTF-8 text, on every system.
    std::filesystem::path file(const std::string& name) const {
        return path_ / text::path_from_utf8(name);
    }

private:
    std::filesystem::path path_;
};

std::string read_file_bytes(const std::filesystem::path& path);
void write_file_bytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace qz::test

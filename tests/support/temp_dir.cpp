/*
 * Creates a uniquely named folder for a test, deletes it on destruction, and reads or writes whole
 * files as raw bytes. Binary mode matters on Windows, where text mode would change line ends.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace qz::test {

TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp here: try random names until one is new.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
                               ("qz-test-" + std::to_string(random()) + std::to_string(random()));
        // False means the name already exists, so another is tried; other failures throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no new temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so path_ must be taken after it.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have taken rights off the folder, which would stop its removal. Errors go into
    // ec, as a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qz::test

// Runs saved inputs through a fuzz target without libFuzzer, so that every build (the sanitizer
// build included) tries the seed corpus and the inputs that once failed. Arguments are files or
// folders; a folder gives every file under it, in name order. A missing folder is no input.
// The empty input goes first, as libFuzzer's own first run does.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_in(const fs::path& place) {
    std::vector<fs::path> found;
    if (fs::is_regular_file(place)) {
        found.push_back(place);
    } else if (fs::is_directory(place)) {
        for (const auto& entry : fs::recursive_directory_iterator(place)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && !name.starts_with(".")) found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
    }
    return found;
}

bool run(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    // Named before it runs: a crash report then says which input it was.
    std::printf("%s (%zu bytes)\n", path.string().c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& path : inputs_in(argv[i])) {
            ok = run(path) && ok;
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    return ok && count > 0 ? 0 : 1;
}

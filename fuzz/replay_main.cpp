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
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
#if defined(__ELF__)
// Optional in a target, as with libFuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
#endif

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
    // Copied to a buffer of exactly its size, so that AddressSanitizer sees any read past the end.
    const std::unique_ptr<std::uint8_t[]> input(
        new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    std::copy(bytes.begin(), bytes.end(), input.get());
    LLVMFuzzerTestOneInput(input.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__ELF__)
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
#endif
    // libFuzzer never passes a null pointer, not even for the empty input.
    static const std::uint8_t nothing = 0;
    LLVMFuzzerTestOneInput(&nothing, 0);
    std::size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& path : inputs_in(argv[i])) {
            ok = run(path) && ok;
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    // A target without seeds would pass here without ever having been tried.
    if (count == 0)
        std::fprintf(stderr, "no inputs: every fuzz target keeps seeds in its corpus\n");
    return ok && count > 0 ? 0 : 1;
}

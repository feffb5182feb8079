// Writing a table back into an outside tune: any tune the reader accepts either gives a copy or a
// DataError. Writing the very cells it holds gives the file back byte for byte, and a copy with
// changed cells is still a tune with the same tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "maps/tune/tune_import.h"
#include "maps/tune/tune_save.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qz::TuneDocument tune;
    try {
        tune = qz::parse_tune(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    const qz::TuneTable& table = tune.tables.front();
    try {
        if (qz::rewrite_tune_table(bytes, table.name, table.values) != bytes) std::abort();
    } catch (const qz::DataError&) {
        return 0;
    }
    auto changed = table.values;
    for (auto& row : changed)
        for (double& cell : row) cell = cell / 2 + 1;
    std::string copy;
    try {
        copy = qz::rewrite_tune_table(bytes, table.name, changed);
    } catch (const qz::DataError&) {
        return 0;
    }
    const qz::TuneDocument back = qz::parse_tune(copy);  // a DataError here is a finding
    if (back.tables.size() != tune.tables.size()) std::abort();
    return 0;
}

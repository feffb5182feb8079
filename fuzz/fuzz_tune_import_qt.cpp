// Outside tune files as the map commands read them: detection, the XML reading and the tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "maps/tune/tune_import.h"
#include "text/errors.h"

// A DataError from the parser is an accepted outcome; a broken rule in a tune it did accept
// aborts, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)qz::is_tune_content(bytes);
    qz::TuneDocument tune;
    try {
        tune = qz::parse_tune(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    // The parser must refuse a tune without tables: fuzz_tune_save_qt.cpp takes tables.front()
    // with no check of its own.
    if (tune.tables.empty()) std::abort();
    bool one_dimensional_seen = false;
    for (const auto& table : tune.tables) {
        // Two-dimensional tables all come before the others.
        if (table.is_two_dimensional() && one_dimensional_seen) std::abort();
        one_dimensional_seen = one_dimensional_seen || !table.is_two_dimensional();
        // The cast makes the product 64-bit, so large dimensions cannot overflow int. A 1 × 1
        // table aborts, 1 × 2 passes.
        if (table.rows < 1 || table.cols < 1 ||
            table.rows * static_cast<std::int64_t>(table.cols) < 2)
            std::abort();
        if (table.values.size() != static_cast<std::size_t>(table.rows)) std::abort();
        for (const auto& row : table.values) {
            if (row.size() != static_cast<std::size_t>(table.cols)) std::abort();
            for (double v : row)
                if (!std::isfinite(v)) std::abort();
        }
        const qz::MapData map = qz::tune_table_map(table, "fuzz.msq");
        // Exact comparison works because the cells were found finite above; a NaN would differ
        // even from its own copy.
        if (map.values != table.values) std::abort();
        (void)qz::tune_table_label(table);
        (void)qz::tune_import_status(tune, table);
    }
    return 0;
}

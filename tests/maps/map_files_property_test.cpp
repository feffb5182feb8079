// The round-trip law of the map files, over maps generated from seeds: whatever save_map writes,
// load_map reads back equal, whichever file name picks the format; a map that a format cannot
// hold is refused before any file is created or touched.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "maps/map_files.h"
#include "maps/map_json.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using Limits = std::numeric_limits<double>;

constexpr int MAX_COUNT = 300;
// A generated map with more cells has its columns cut down, so that the run takes seconds; the
// largest shape, 300 × 300, is tried once on its own.
constexpr long long MAX_RANDOM_CELLS = 6000;
constexpr std::uint64_t SEEDS = 60;

// Every value the readers can bring in or a user can type, with the edges of both precisions.
const std::vector<double> SPECIAL_VALUES = {
    Limits::quiet_NaN(),
    -Limits::quiet_NaN(),
    std::bit_cast<double>(std::uint64_t{0x7FF0000000000123}),  // a signalling NaN with a payload
    Limits::infinity(),
    -Limits::infinity(),
    0.0,
    -0.0,
    Limits::denorm_min(),
    -Limits::denorm_min(),
    1e-310,
    Limits::min(),
    Limits::max(),
    -Limits::max(),
    1e300,
    -1e39,
    3.4028234663852886e38,   // the largest single-precision number
    -3.4028235677973362e38,  // the last double that single precision still rounds to a number
    3.4028235677973366e38,   // 2^128 - 2^103: the tie that rounds to infinity
    static_cast<double>(std::numeric_limits<float>::denorm_min()),
    1e-45,
    1e-5,
    1e-4,
    0.0005,
    -0.0005,
    0.0625,
    0.1875,
    38.3,
    1e15,
    1e16,
    123456789012345678.0,
    0.1,
    -273.15,
};

// Pieces of names: plain text, everything JSON escapes, and characters of one to four bytes.
const std::vector<std::string> NAME_PIECES = {
    "Base Map",
    " ",
    "mapa",
    "\"",
    "\\",
    "/",
    "\n",
    "\r\n",
    "\t",
    "\b\f",
    "\x01",
    "\x1f",
    "\x7f",
    "ñ",
    "€",
    "中文",
    "😀",
    "\xF4\x8F\xBF\xBF",
    "e\xCC\x81",
    "ß",
    "\xEF\xBB\xBF",
    "\xE2\x80\xA8",
    "NaN",
    "{}",
    "0",
};

class MapGenerator {
public:
    // Half of the seeds keep every value within single precision: random bits would otherwise
    // make nearly every larger map one that the binary format refuses.
    explicit MapGenerator(std::uint64_t seed) : random_(seed), fits_single_(seed % 2 == 0) {}

    MapData map(int rows, int cols) {
        std::string name;
        const int pieces = static_cast<int>(below(7));
        for (int i = 0; i < pieces; ++i) name += NAME_PIECES[below(NAME_PIECES.size())];
        std::vector<std::vector<double>> values(static_cast<std::size_t>(rows));
        for (auto& row : values) {
            row.resize(static_cast<std::size_t>(cols));
            for (double& cell : row) {
                do cell = value();
                while (fits_single_ && std::isfinite(cell) && std::isinf(static_cast<float>(cell)));
            }
        }
        return MapData(name, rows, cols, std::move(values));
    }

    // A count from 0 to 300, with the edges far more often than their share.
    int count() {
        switch (below(6)) {
            case 0:
                return 0;
            case 1:
                return MAX_COUNT;
            case 2:
                return 1;
            case 3:
                return static_cast<int>(below(MAX_COUNT + 1));
            default:
                return 1 + static_cast<int>(below(12));
        }
    }

private:
    double value() {
        switch (below(4)) {
            case 0:
                return SPECIAL_VALUES[below(SPECIAL_VALUES.size())];
            case 1:
                return std::bit_cast<double>(random_());  // any bit pattern at all
            case 2:                                       // a tune-like value with a few decimals
                return static_cast<double>(static_cast<long long>(below(2000001)) - 1000000) /
                       std::pow(10.0, static_cast<double>(below(5)));
            default:
                return std::bit_cast<float>(static_cast<std::uint32_t>(random_()));
        }
    }

    std::uint64_t below(std::uint64_t n) { return random_() % n; }

    std::mt19937_64 random_;
    bool fits_single_;
};

struct FileName {
    std::u8string name;
    bool binary;
};

// Every rule by which a file name picks a format.
const std::vector<FileName> FILE_NAMES = {
    {u8"mapa ñ.msq", false},    {u8"mapa ñ.bin", true}, {u8"MAPA 😀.BIN", true},
    {u8"mapa.bin.json", false}, {u8".bin", false},      {u8"mapa sin extensión", false},
};

bool binary_can_hold(const MapData& map) {
    for (const auto& row : map.values)
        for (double cell : row)
            if (std::isfinite(cell) && std::isinf(static_cast<float>(cell))) return false;
    return true;
}

bool can_hold(const MapData& map, bool binary) {
    return binary ? binary_can_hold(map) : map.rows > 0;
}

// What a binary file gives back: the single-precision value to the nearest thousandth, worked out
// through its decimal text rather than through arithmetic on the double.
double binary_cell(double cell) {
    const double stored = static_cast<float>(cell);
    if (!std::isfinite(stored)) return stored;
    return *text::parse_decimal(text::fixed(stored, 3));
}

// Exact equality, the sign of zero and NaN included (every NaN reads back as a NaN).
bool same_cell(double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return got == want && std::signbit(got) == std::signbit(want);
}

std::string shape(const MapData& map) {
    return text::integer(map.rows) + " × " + text::integer(map.cols);
}

void expect_read_back(const MapData& back, const MapData& map, const FileName& file,
                      const fs::path& path) {
    EXPECT_EQ(back.name, file.binary ? map_name_from_path(path) : map.name);
    ASSERT_EQ(back.rows, map.rows);
    ASSERT_EQ(back.cols, map.cols);
    ASSERT_EQ(back.values.size(), map.values.size());
    int mismatches = 0;
    for (std::size_t r = 0; r < map.values.size(); ++r) {
        ASSERT_EQ(back.values[r].size(), map.values[r].size());
        for (std::size_t c = 0; c < map.values[r].size(); ++c) {
            const double cell = map.values[r][c];
            const double want = file.binary ? binary_cell(cell) : cell;
            if (!same_cell(back.values[r][c], want) && ++mismatches <= 3) {
                ADD_FAILURE() << "cell " << r << "," << c << " saved " << text::shortest(cell)
                              << " read " << text::shortest(back.values[r][c]) << " want "
                              << text::shortest(want);
            }
        }
    }
}

// One map through one file name: round trip, or refusal that leaves the folder as it was.
void check(const MapData& map, const FileName& file, const test::TempDir& dir) {
    const fs::path path = dir.path() / file.name;
    SCOPED_TRACE(reinterpret_cast<const char*>(file.name.c_str()));
    if (!can_hold(map, file.binary)) {
        fs::remove(path);
        EXPECT_THROW(save_map(map, path), DataError);
        EXPECT_FALSE(fs::exists(path));
        const std::string old_bytes = "lo que ya había";
        test::write_file_bytes(path, old_bytes);
        EXPECT_THROW(save_map(map, path), DataError);
        EXPECT_EQ(test::read_file_bytes(path), old_bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
        fs::remove(path);
        return;
    }
    save_map(map, path);
    const MapData back = load_map(path);
    expect_read_back(back, map, file, path);
    if (!file.binary) {
        // What was read writes the very same file again.
        EXPECT_EQ(write_json_map(back), test::read_file_bytes(path));
    }
    fs::remove(path);
}

TEST(MapFilesProperty, WhatIsSavedReadsBackEqualOrIsRefusedUntouched) {
    test::TempDir dir;
    // The edges of the shape go through every rule; the largest map, like the generated ones,
    // through one rule of each format.
    std::vector<std::pair<int, int>> shapes = {{0, 0},         {0, MAX_COUNT}, {MAX_COUNT, 0},
                                               {1, MAX_COUNT}, {MAX_COUNT, 1}, {1, 1}};
    const std::size_t EDGE_SHAPES = shapes.size();
    shapes.emplace_back(MAX_COUNT, MAX_COUNT);
    std::vector<FileName> json_names;
    std::vector<FileName> binary_names;
    for (const FileName& file : FILE_NAMES)
        (file.binary ? binary_names : json_names).push_back(file);
    for (std::uint64_t seed = 1; seed <= SEEDS && !HasFailure(); ++seed) {
        MapGenerator generator(seed);
        int rows = generator.count();
        int cols = generator.count();
        if (static_cast<long long>(rows) * cols > MAX_RANDOM_CELLS)
            cols = static_cast<int>(MAX_RANDOM_CELLS / rows);
        shapes.emplace_back(rows, cols);
    }
    for (std::size_t i = 0; i < shapes.size() && !HasFailure(); ++i) {
        const std::uint64_t seed = 1000 + i;
        MapGenerator generator(seed);
        const MapData map = generator.map(shapes[i].first, shapes[i].second);
        SCOPED_TRACE("seed " + text::integer(static_cast<std::int64_t>(seed)) + ", " + shape(map));
        if (i < EDGE_SHAPES) {
            for (const FileName& file : FILE_NAMES) check(map, file, dir);
            continue;
        }
        // Each save costs a flush to disk: a generated map goes through one JSON rule and one
        // binary rule, taken in turn, so that every rule still sees many maps.
        check(map, json_names[i % json_names.size()], dir);
        check(map, binary_names[i % binary_names.size()], dir);
    }
}

TEST(MapFilesProperty, MapsWithoutCellsKeepTheirShapeOrAreRefusedInJson) {
    test::TempDir dir;
    const struct {
        int rows;
        int cols;
        bool json_holds;
    } cases[] = {{0, 0, false}, {0, 5, false}, {3, 0, true}};
    for (const auto& c : cases) {
        const MapData map("Vacío", c.rows, c.cols);
        SCOPED_TRACE(shape(map));
        save_map(map, dir.file("vacio.bin"));
        const MapData binary = load_map(dir.file("vacio.bin"));
        EXPECT_EQ(binary.rows, c.rows);
        EXPECT_EQ(binary.cols, c.cols);
        if (c.json_holds) {
            save_map(map, dir.file("vacio.msq"));
            EXPECT_EQ(load_map(dir.file("vacio.msq")).values, map.values);
            continue;
        }
        try {
            save_map(map, dir.file("vacio.msq"));
            ADD_FAILURE() << "saved";
        } catch (const DataError& e) {
            EXPECT_STREQ(e.what(),
                         "El mapa no cabe en el formato JSON: un mapa sin filas no se podría "
                         "volver a abrir (guárdelo como .bin)");
        }
        EXPECT_FALSE(fs::exists(dir.file("vacio.msq")));
    }
}

}  // namespace
}  // namespace qz

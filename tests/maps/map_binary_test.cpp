/*
 * Pins the binary map format byte by byte. The tests build files by hand from header and
 * cell_bytes, feed them to read_binary_map, and compare the output of write_binary_map with the
 * same pieces. A file is a nine-byte header (four magic bytes, a version byte and two 16-bit
 * counts, low byte first) followed by one four-byte single per cell. Both directions round:
 * writing goes to the nearest single, reading to three decimals.
 */
#include "maps/map_binary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

// Expected while the first five bytes, magic and version, do not match. Once they do, a length
// that disagrees with the counts gives CORRUPT instead.
const std::string NOT_RECOGNISED = "BIN no reconocido: se esperaba un archivo QZMB de muestra";
const std::string CORRUPT = "BIN incompleto o corrupto";

// Each count goes low byte first, so 300 becomes 2C 01. Counts must stay within 65535, because
// higher bits are lost in the casts. The result has nine bytes, which is why the tests below find
// the first cell at offset 9.
std::string header(unsigned rows, unsigned cols, char version = '\x01') {
    std::string h = "QZMB";
    h += version;
    h += static_cast<char>(rows & 0xFF);
    h += static_cast<char>(rows >> 8);
    h += static_cast<char>(cols & 0xFF);
    h += static_cast<char>(cols >> 8);
    return h;
}

// The explicit length keeps zero bytes: 1.0f is 00 00 80 3F and would otherwise end at once.
std::string cell_bytes(float value) {
    char raw[4];
    std::memcpy(raw, &value, 4);  // the machines we build for are little-endian
    return std::string(raw, 4);
}

TEST(BinaryMap, TheTwoByTwoDefaultMapIsTwentyFiveBytes) {
    const std::string expected =
        test::read_file_bytes(std::filesystem::path(QZ_TEST_DATA_DIR) / "maps/base_2x2.bin");
    const std::string bytes = write_binary_map(MapData("Base Map", 2, 2));
    EXPECT_EQ(bytes, expected);
    // The length 25 (9 + 4 × 4) is needed because the literal holds zero bytes and would stop
    // after the sixth character without it. The first cell, 00 00 0C 42, is 35.0.
    EXPECT_EQ(bytes, std::string("QZMB\x01\x02\x00\x02\x00"
                                 "\x00\x00\x0c\x42\x33\x33\x19\x42\xcd\xcc\x14\x42\x00\x00\x22\x42",
                                 25));
    const MapData back = read_binary_map(bytes, "x");
    EXPECT_EQ(back.values, MapData("Base Map", 2, 2).values);  // 38.29999923706055 reads as 38.3
}

TEST(BinaryMap, CorruptFiles) {
    // A valid file of 17 bytes, from which the broken ones are cut or extended. The largest counts
    // would call for 65535 × 65535 × 4 = 17179344900 bytes of cells, more than 32 bits can
    // express, so the length check has to hold for that product too.
    const std::string good = header(1, 2) + cell_bytes(1) + cell_bytes(2);
    const struct {
        const char* label;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"empty", "", NOT_RECOGNISED},
        {"magic only", "QZMB", NOT_RECOGNISED},
        {"wrong magic", "QZMA" + good.substr(4), NOT_RECOGNISED},
        {"version 2", header(1, 2, '\x02') + good.substr(9), NOT_RECOGNISED},
        {"text file", "{\"values\": [[1]]}", NOT_RECOGNISED},
        {"5 bytes", good.substr(0, 5), CORRUPT},
        {"8 bytes", good.substr(0, 8), CORRUPT},
        {"one cell short", good.substr(0, good.size() - 4), CORRUPT},
        {"one byte short", good.substr(0, good.size() - 1), CORRUPT},
        {"one byte extra", good + '\0', CORRUPT},
        {"largest counts, no cells", header(65535, 65535), CORRUPT},
    };
    for (const auto& c : cases) {
        try {
            read_binary_map(c.bytes, "x");
            ADD_FAILURE() << c.label << ": no error";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
    }
}

// The shape survives even when there is nothing to store: 0 × 5 still reports five columns, and 3
// × 0 has three empty rows.
TEST(BinaryMap, CountsOfZeroGiveMapsWithoutCells) {
    const MapData no_rows = read_binary_map(header(0, 5), "a");
    EXPECT_EQ(no_rows.rows, 0);
    EXPECT_EQ(no_rows.cols, 5);
    EXPECT_TRUE(no_rows.values.empty());
    const MapData no_cols = read_binary_map(header(3, 0), "b");
    EXPECT_EQ(no_cols.rows, 3);
    EXPECT_EQ(no_cols.cols, 0);
    ASSERT_EQ(no_cols.values.size(), 3u);
    EXPECT_TRUE(no_cols.values[2].empty());
}

// Each stored single is taken to the nearest thousandth of its exact value, ties to even.
TEST(BinaryMap, CellsReadToThreeDecimals) {
    const float max_float = std::numeric_limits<float>::max();
    // 0.0625 is 62.5 thousandths and goes down to the even 62, while 0.1875 is 187.5 and goes up
    // to the even 188.
    const struct {
        float stored;
        double read;
    } cases[] = {
        {38.3f, 38.3},
        {0.0625f, 0.062},
        {0.1875f, 0.188},
        {-0.1875f, -0.188},
        {2.0005f, 2.0},  // stored as 2.000499963760376
        {1.0f / 3, 0.333},
        {16384.001953125f, 16384.002},
        {3.4e38f, 3.3999999521443642e+38},
        {max_float, static_cast<double>(max_float)},
        {1e-40f, 0.0},
        {-0.0f, -0.0},
    };
    for (const auto& c : cases) {
        const MapData map = read_binary_map(header(1, 1) + cell_bytes(c.stored), "x");
        EXPECT_EQ(map.values[0][0], c.read) << c.stored;
        // -0.0 == 0.0 holds, so the sign of zero needs its own check.
        EXPECT_EQ(std::signbit(map.values[0][0]), std::signbit(c.read)) << c.stored;
    }
    const float inf = std::numeric_limits<float>::infinity();
    const MapData special = read_binary_map(
        header(1, 3) + cell_bytes(inf) + cell_bytes(-inf) + cell_bytes(std::nanf("")), "x");
    EXPECT_EQ(special.values[0][0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(special.values[0][1], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(special.values[0][2]));
}

TEST(BinaryMap, SinglePrecisionRoundsToNearestEven) {
    // 1 + 2^-24 lies halfway between two singles; the even one (1.0) wins. A hair above goes up.
    const double halfway = 1.0 + std::ldexp(1.0, -24);
    const double above = 1.0 + std::ldexp(1.0, -24) + std::ldexp(1.0, -40);
    const std::string bytes = write_binary_map(MapData("x", 1, 2, {{halfway, above}}));
    // The header takes bytes 0 to 8, so the cells start at 9 and 13.
    EXPECT_EQ(bytes.substr(9, 4), cell_bytes(1.0f));
    EXPECT_EQ(bytes.substr(13, 4), cell_bytes(std::nextafter(1.0f, 2.0f)));
}

TEST(BinaryMap, LimitsAreRefusedWithAClearMessage) {
    const double largest_kept = 3.4028235677973362e38;  // just below 2^128 - 2^103
    // The largest single is 2^128 - 2^104. This value lies halfway between it and 2^128, and ties
    // to even would take it to infinity.
    const double first_refused = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities are stored as they are; the refusal is for finite values that would turn into
    // one.
    EXPECT_NO_THROW(write_binary_map(MapData("x", 1, 3, {{largest_kept, inf, -inf}})));
    EXPECT_EQ(write_binary_map(MapData("x", 1, 1, {{largest_kept}})).substr(9),
              cell_bytes(std::numeric_limits<float>::max()));

    // Messages count rows and columns from 1. The 65536 × 0 map has no cells at all, so the limit
    // applies to each count and not to the file size.
    const struct {
        MapData map;
        std::string message;
    } cases[] = {
        {MapData("x", 1, 2, {{1.0, 1e39}}),
         "El mapa no cabe en el formato BIN: el valor 1e+39 de la fila 1, columna 2 supera el "
         "mayor número de precisión simple (3.4028235e+38)"},
        {MapData("x", 1, 1, {{-first_refused}}),
         "El mapa no cabe en el formato BIN: el valor -3.4028235677973366e+38 de la fila 1, "
         "columna 1 supera el mayor número de precisión simple (3.4028235e+38)"},
        {MapData("x", 65536, 0),
         "El mapa no cabe en el formato BIN: admite como máximo 65535 filas y 65535 columnas, y "
         "este mapa tiene 65536 × 0"},
        {MapData("x", 0, 70000),
         "El mapa no cabe en el formato BIN: admite como máximo 65535 filas y 65535 columnas, y "
         "este mapa tiene 0 × 70000"},
        {MapData("x", 2, 2, {{1, 2}, {3}}), "La matriz del mapa no es rectangular"},
    };
    for (const auto& c : cases) {
        try {
            write_binary_map(c.map);
            ADD_FAILURE() << c.message;
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace qz

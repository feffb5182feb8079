/*
 * Converts a map to a compact byte string and back. Writing checks the whole map before producing
 * a byte, and reading checks the signature and the exact length before decoding a cell. Numbers
 * are split and joined with shifts, so the layout does not depend on the byte order of the
 * machine.
 */
#include "maps/map_binary.h"

#include <cmath>
#include <cstring>

#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

// The version byte is the fifth character, which puts the row count at offset 5, the column count
// at 7 and the first cell at 9.
constexpr std::string_view MAGIC = "QZMB\x01";
constexpr const char* NOT_RECOGNISED = "BIN no reconocido: se esperaba un archivo QZMB de muestra";
constexpr const char* CORRUPT = "BIN incompleto o corrupto";

unsigned read_u16(std::string_view bytes, std::size_t at) {
    // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where char
    // is signed and would corrupt the count.
    return static_cast<unsigned char>(bytes[at]) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
}

void append_u16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The float is exact in double and its significand has 24 bits, so times 1000 (10 bits) is still
// exact; rounding that to an integer (ties to even) and dividing by 1000 (correctly rounded) gives
// the double nearest to the nearest multiple of 0.001 of the stored value.
double round_to_thousandths(float stored) {
    // The float nearest 0.1 widens to about 0.1000000015; times 1000 and rounded it is 100, which
    // gives back 0.1.
    const double value = stored;
    if (!std::isfinite(value)) return value;
    return std::nearbyint(value * 1000.0) / 1000.0;
}

std::string refusal(const std::string& reason) {
    return "El mapa no cabe en el formato BIN: " + reason;
}

}  // namespace

void check_binary_map_limits(const MapData& map) {
    // The counts are checked before the casts below, where a negative one would turn into a huge
    // size.
    if (map.rows < 0 || map.cols < 0 || map.rows > MAX_BINARY_MAP_COUNT ||
        map.cols > MAX_BINARY_MAP_COUNT)
        throw DataError(
            refusal("admite como máximo 65535 filas y 65535 columnas, y este mapa "
                    "tiene " +
                    text::integer(map.rows) + " × " + text::integer(map.cols)));
    if (map.values.size() != static_cast<std::size_t>(map.rows))
        throw DataError("La matriz del mapa no es rectangular");
    for (std::size_t r = 0; r < map.values.size(); ++r) {
        const auto& row = map.values[r];
        if (row.size() != static_cast<std::size_t>(map.cols))
            throw DataError("La matriz del mapa no es rectangular");
        for (std::size_t c = 0; c < row.size(); ++c) {
            const double cell = row[c];
            // NaN and infinite cells pass, since single precision can hold them; a finite 1e39 is
            // refused because it would become an infinity.
            if (std::isfinite(cell) && std::isinf(static_cast<float>(cell)))
                throw DataError(
                    refusal("el valor " + text::shortest(cell) + " de la fila " +
                            text::integer(static_cast<std::int64_t>(r + 1)) + ", columna " +
                            text::integer(static_cast<std::int64_t>(c + 1)) +
                            " supera el mayor número de precisión simple (3.4028235e+38)"));
        }
    }
}

std::string write_binary_map(const MapData& map) {
    // After this check both counts fit in 16 bits, so append_u16 drops no bits, and each row has
    // exactly the announced number of columns.
    check_binary_map_limits(map);
    std::string out;
    out.reserve(BINARY_MAP_HEADER_BYTES +
                4 * static_cast<std::size_t>(map.rows) * static_cast<std::size_t>(map.cols));
    out.append(MAGIC);
    append_u16(out, static_cast<unsigned>(map.rows));
    append_u16(out, static_cast<unsigned>(map.cols));
    for (const auto& row : map.values) {
        for (double cell : row) {
            const float single = static_cast<float>(cell);
            std::uint32_t bits;
            std::memcpy(&bits, &single, sizeof bits);
            const char le[4] = {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8),
                                static_cast<char>(bits >> 16), static_cast<char>(bits >> 24)};
            out.append(le, 4);
        }
    }
    return out;
}

std::uint64_t binary_map_cell_bytes(std::string_view header) {
    // The product is widened first because the largest map needs 4 × 65535 × 65535 = 17179344900
    // bytes, beyond 32 bits. The header must hold at least 9 bytes, as nothing here checks it.
    return 4 * static_cast<std::uint64_t>(read_u16(header, 5)) * read_u16(header, 7);
}

void check_binary_map_header(std::string_view first_bytes, std::uint64_t file_size) {
    // The signature is tested before the length, so a short foreign file is reported as not
    // recognised and a file cut just after its signature as corrupt.
    if (first_bytes.size() < MAGIC.size() || first_bytes.substr(0, MAGIC.size()) != MAGIC)
        throw DataError(NOT_RECOGNISED);
    if (file_size < BINARY_MAP_HEADER_BYTES || first_bytes.size() < BINARY_MAP_HEADER_BYTES)
        throw DataError(CORRUPT);
    // The length must match exactly, so trailing bytes are refused as well as missing ones: a 2 ×
    // 3 map takes 9 + 24 = 33 bytes.
    if (file_size != BINARY_MAP_HEADER_BYTES + binary_map_cell_bytes(first_bytes))
        throw DataError(CORRUPT);
}

MapData read_binary_map(std::string_view bytes, std::string name) {
    check_binary_map_header(bytes.substr(0, BINARY_MAP_HEADER_BYTES), bytes.size());
    const unsigned rows = read_u16(bytes, 5);
    const unsigned cols = read_u16(bytes, 7);
    std::vector<std::vector<double>> values(rows);
    // The header check has proved that 4 × rows × cols bytes follow, so this pointer can advance
    // without a bounds test per cell.
    const char* cell = bytes.data() + BINARY_MAP_HEADER_BYTES;
    for (auto& row : values) {
        row.resize(cols);
        for (double& out : row) {
            const std::uint32_t bits =
                static_cast<unsigned char>(cell[0]) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(cell[1])) << 8) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(cell[2])) << 16) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(cell[3])) << 24);
            float stored;
            std::memcpy(&stored, &bits, sizeof stored);
            out = round_to_thousandths(stored);
            cell += 4;
        }
    }
    return MapData(std::move(name), static_cast<int>(rows), static_cast<int>(cols),
                   std::move(values));
}

}  // namespace qz

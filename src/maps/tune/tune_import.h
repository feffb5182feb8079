#pragma once
// Tables read from tune files that the common tuning software saves as XML (".msq" files whose
// root element is `msq`). Only reading: the program never writes a tune in this form, and refuses
// to save one of its own maps over such a file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maps/map_data.h"

namespace qz {

inline constexpr char TUNE_NO_TABLES_MESSAGE[] = "El tune no contiene tablas numéricas";
inline constexpr char TUNE_OVERWRITE_REFUSED_MESSAGE[] =
    "No se sobrescribe un tune XML: guarda con otro nombre.";
inline constexpr char TUNE_NO_SIGNATURE[] = "firma no declarada";

// Limits on hostile input. Real tunes are a few hundred kilobytes and a handful of levels deep.
inline constexpr std::size_t TUNE_MAX_BYTES = std::size_t{64} * 1024 * 1024;
inline constexpr int TUNE_MAX_DEPTH = 256;
inline constexpr char TUNE_TOO_LARGE_MESSAGE[] = "El tune es demasiado grande: más de 64 MB";
static_assert(TUNE_MAX_BYTES == std::size_t{64} * 1024 * 1024, "the message names the limit");

// One `constant` of the tune whose text holds exactly rows × cols finite numbers (at least two).
struct TuneTable {
    std::string name;
    int rows = 0;
    int cols = 0;
    std::optional<std::string> units;  // absent when the attribute is missing or blank
    std::optional<int> digits;         // the decimals the tune keeps; absent when not declared
    // `rows` rows of `cols` cells, taken from the numbers of the text in order.
    std::vector<std::vector<double>> values;

    bool is_two_dimensional() const { return rows > 1 && cols > 1; }
};

struct TuneDocument {
    // The first versionInfo `signature` that is not blank, without the blanks at its ends
    // (tune_xml_scan); absent when there is none.
    std::optional<std::string> signature;
    // Two-dimensional tables first, in file order, then the one-row and one-column tables in
    // file order. The chooser preselects the first entry.
    std::vector<TuneTable> tables;
};

// True when the content, after an optional UTF-8 byte-order mark and optional XML white space,
// starts with "<?xml" or "<msq". A JSON map starts with "{" and a binary map with "QZMB", so
// neither is ever taken for a tune.
bool is_tune_content(std::string_view bytes);

// Reads a tune document. DataError when the XML is not well formed (the reader's message with
// line and column), when it exceeds the size or depth limits, or when no table is a candidate
// (TUNE_NO_TABLES_MESSAGE).
TuneDocument parse_tune(std::string_view bytes);

// Reads the file whole and parses it; FileError with the system's message when it cannot be read.
TuneDocument read_tune_file(const std::filesystem::path& path);

// True when the file exists, can be read and its content is a tune (is_tune_content). Reads only
// as far as the first character that is not white space. Never throws.
bool is_xml_tune_file(const std::filesystem::path& path) noexcept;

// "{name} · {rows}×{cols} {units}", or "{name} · {rows}×{cols}" without units.
std::string tune_table_label(const TuneTable& table);

// "{file name without extension} · {constant name}".
std::string tune_map_name(const std::filesystem::path& file, const TuneTable& table);

// The table as a map named by tune_map_name, its cells unchanged.
MapData tune_table_map(const TuneTable& table, const std::filesystem::path& file);

// "TUNE IMPORTADO · {signature} · {constant name}", with TUNE_NO_SIGNATURE for a missing one.
std::string tune_import_status(const TuneDocument& tune, const TuneTable& table);

}  // namespace qz

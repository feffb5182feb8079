/*
 * Exercises save_map and load_map on real files in temporary folders. The file name alone picks
 * JSON or binary, and a parameterised suite runs the same round trips over several kinds of name.
 * The remaining tests compare exact bytes with fixtures, check the messages for broken content and
 * for file system failures, and make sure that a refused save leaves the folder as it was.
 */
#include "maps/map_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "maps/map_json.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/utf8_path.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

constexpr double INF = std::numeric_limits<double>::infinity();

fs::path fixture(const char* name) {
    return fs::path(QZ_TEST_DATA_DIR) / "maps" / name;
}

// The {} is the end iterator. Only direct entries count, which is enough to notice a stray file
// left beside the target.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The text after the last dot counts, in any case, and is returned as written. A dot that opens
// the name starts no extension, so .bin is a JSON file while ..bin is a binary one. Dots in folder
// names are ignored, and a final dot gives an empty extension, where std::filesystem would give a
// single dot.
TEST(MapFiles, TheExtensionAloneChoosesTheFormat) {
    const struct {
        const char* path;
        const char* extension;
        bool binary;
    } cases[] = {
        {"mapa.bin", ".bin", true},
        {"MAPA.BIN", ".BIN", true},
        {"dir/a.b.Bin", ".Bin", true},
        {"..bin", ".bin", true},
        {".bin", "", false},
        {"carpeta/.bin", "", false},
        {"mapa.bin.json", ".json", false},
        {"mapa.MSQ", ".MSQ", false},
        {"mapa", "", false},
        {"mapa.", "", false},
        {"dir.bin/mapa", "", false},
        {"mapa.bin2", ".bin2", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_path_extension(c.path), c.extension) << c.path;
        EXPECT_EQ(is_binary_map_path(c.path), c.binary) << c.path;
    }
    // Only the last extension is dropped, so a.b.BIN keeps its inner dot.
    EXPECT_EQ(map_name_from_path("x/Mi mapa.bin"), "Mi mapa");
    EXPECT_EQ(map_name_from_path("a.b.BIN"), "a.b");
}

// ------------------------------------------------------------------------------------------------
// Round trips through real files, one suite over every way a name picks a format.

struct FormatCase {
    const char* file_name;
    bool binary;
};

// Each test runs once per FormatCase on a new fixture object, so files from one run are not seen
// by the next.
class MapRoundTrip : public ::testing::TestWithParam<FormatCase> {
protected:
    // What a cell reads back as: unchanged from JSON; from binary, the single-precision value
    // taken to three decimals.
    double expected(double cell) const {
        if (!GetParam().binary || !std::isfinite(cell)) return cell;
        // Under the default rounding mode nearbyint takes ties to even, as the reader does: 38.3
        // is stored as 38.29999923706055, becomes 38299.999… and then 38300, and reads as 38.3.
        // The cast to float has to come first, since it is the stored value that gets rounded.
        return std::nearbyint(static_cast<double>(static_cast<float>(cell)) * 1000) / 1000;
    }

    // Saves, loads and compares one map, then returns what was read. The file stays in dir_ so
    // that the caller can inspect it. The checks are EXPECT ones because the fatal ASSERT macros
    // cannot be used in a function that returns a value.
    MapData round_trip(const MapData& map) {
        const fs::path path = dir_.file(GetParam().file_name);
        save_map(map, path);
        MapData back = load_map(path);
        // A binary file stores no name, so the map takes it from the path.
        EXPECT_EQ(back.name, GetParam().binary ? map_name_from_path(path) : map.name);
        EXPECT_EQ(back.rows, map.rows);
        EXPECT_EQ(back.cols, map.cols);
        EXPECT_EQ(back.values.size(), static_cast<std::size_t>(map.rows));
        for (std::size_t r = 0; r < back.values.size(); ++r) {
            EXPECT_EQ(back.values[r].size(), static_cast<std::size_t>(map.cols));
            for (std::size_t c = 0; c < back.values[r].size(); ++c) {
                const double want = expected(map.values[r][c]);
                const double got = back.values[r][c];
                // NaN equals nothing, itself included, so it cannot go through the comparison
                // below.
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(got));
                } else {
                    EXPECT_EQ(got, want) << r << "," << c;
                    EXPECT_EQ(std::signbit(got), std::signbit(want)) << r << "," << c;
                }
            }
        }
        return back;
    }

    test::TempDir dir_;
};

TEST_P(MapRoundTrip, DefaultMap) {
    round_trip(MapData("Base Map"));
}

TEST_P(MapRoundTrip, RowsWithoutCells) {
    round_trip(MapData("Vacío", 2, 0));
    if (GetParam().binary) {
        // The header alone: 4 + 1 + 2 + 2 bytes.
        EXPECT_EQ(fs::file_size(dir_.file(GetParam().file_name)), 9u);
    }
}

TEST_P(MapRoundTrip, SpecialValues) {
    // The name has quotes that JSON must escape and a four-byte character. In binary, 1e-5 is
    // below half a thousandth and reads back as 0.
    const MapData map("Mapa ñ \xF0\x9F\x98\x80 \"x\"", 2, 3,
                      {{std::nan(""), INF, -INF}, {-0.0, 3.4e38, 1e-5}});
    const MapData back = round_trip(map);
    // A literal number, so this check does not lean on the arithmetic in expected().
    EXPECT_EQ(back.values[1][1], GetParam().binary ? 3.3999999521443642e+38 : 3.4e38);
}

TEST_P(MapRoundTrip, ARefusedSaveLeavesTheOldFileUntouched) {
    const fs::path path = dir_.file(GetParam().file_name);
    save_map(MapData("Base Map", 2, 2), path);
    const std::string before = test::read_file_bytes(path);
    // Beyond the largest single, about 3.4e38, but well within a double.
    const MapData too_big("x", 1, 1, {{1e39}});
    if (GetParam().binary) {
        EXPECT_THROW(save_map(too_big, path), DataError);
        EXPECT_EQ(test::read_file_bytes(path), before);
    } else {
        save_map(too_big, path);  // JSON holds any double
        EXPECT_EQ(load_map(path).values[0][0], 1e39);
    }
    // Holds on both branches: neither a refused save nor an overwrite may leave a second file
    // behind.
    EXPECT_EQ(entries_in(dir_.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, MapRoundTrip,
                         ::testing::Values(FormatCase{"mapa.msq", false},
                                           FormatCase{"MAPA.BIN", true},
                                           FormatCase{"mapa.bin", true},
                                           FormatCase{"mapa.bin.json", false},
                                           FormatCase{".bin", false}, FormatCase{"mapa", false}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // labels and needs them to be distinct. Case is kept, so MAPA.BIN and
                             // mapa.bin become MAPA_BIN and mapa_bin. The cast matters because
                             // isalnum is undefined for negative values.
                             std::string label;
                             for (char ch : std::string(info.param.file_name))
                                 label += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return label;
                         });

TEST(MapFiles, SavedBytesAreExact) {
    test::TempDir dir;
    const MapData map("Base Map", 2, 2);
    save_map(map, dir.file("m.msq"));
    save_map(map, dir.file("m.BIN"));
    std::string json = test::read_file_bytes(fixture("base_2x2.msq"));
#ifdef _WIN32
    // On Windows the JSON file is expected with CRLF line ends, so each newline of the fixture is
    // widened first. The binary file is compared unchanged on every platform.
    std::string crlf;
    for (char ch : json) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    json = crlf;
#endif
    EXPECT_EQ(test::read_file_bytes(dir.file("m.msq")), json);
    EXPECT_EQ(test::read_file_bytes(dir.file("m.BIN")),
              test::read_file_bytes(fixture("base_2x2.bin")));
}

// One map breaks the limit on counts and the other the limit on values, here with a negative
// number, since the magnitude decides. The folder must end up empty, without even a partial file.
TEST(MapFiles, RefusedBinarySaveCreatesNothing) {
    test::TempDir dir;
    EXPECT_THROW(save_map(MapData("x", 70000, 0), dir.file("new.bin")), DataError);
    EXPECT_THROW(save_map(MapData("x", 1, 1, {{-1e39}}), dir.file("new.bin")), DataError);
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// Broken files on disk, each with the message the user will see.
TEST(MapFiles, BrokenFixturesGiveDataErrors) {
    // The texts are compared whole, positions included. The json_named.bin case shows that the
    // name decides the reader: a .bin file goes to the binary one whatever it contains.
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"bom.msq",
         "JSON no válido: el archivo empieza con una marca de orden de bytes (BOM); guárdelo "
         "como UTF-8 sin BOM (línea 1, columna 1)"},
        {"latin1_name.msq",
         "El archivo no es UTF-8 válido: el byte 0x6E no forma parte de un carácter válido "
         "(línea 2, columna 21)"},
        {"top_level_array.msq",
         "El archivo no contiene un mapa: se esperaba un objeto JSON con sus valores"},
        {"row_is_number.json", "La fila 1 del mapa no es una lista de valores"},
        {"null_cell.msq", "La celda de la fila 1, columna 2 no es un número"},
        {"ragged.msq", "La matriz del mapa no es rectangular"},
        {"truncated.msq", "JSON no válido: texto sin comillas de cierre (línea 4, columna 11)"},
        {"huge_integer.msq",
         "El número entero de la fila 1, columna 1 es demasiado grande para un valor del mapa"},
        {"deep.msq", "JSON no válido: más de 64 niveles de anidamiento (línea 1, columna 75)"},
        {"truncated.bin", "BIN incompleto o corrupto"},
        {"trailing_byte.bin", "BIN incompleto o corrupto"},
        {"huge_counts.bin", "BIN incompleto o corrupto"},
        {"version2.bin", "BIN no reconocido: se esperaba un archivo QZMB de muestra"},
        {"json_named.bin", "BIN no reconocido: se esperaba un archivo QZMB de muestra"},
    };
    for (const auto& c : cases) {
        try {
            load_map(fixture(c.file));
            ADD_FAILURE() << c.file << ": no error";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.file;
        }
    }
}

TEST(MapFiles, FileSystemFailuresCarryTheSystemMessage) {
    test::TempDir dir;
    const struct {
        fs::path path;
        const char* errno_text;
    } loads[] = {
        {dir.file("missing.msq"), "[Errno 2] "},
        {dir.file("missing.bin"), "[Errno 2] "},
#ifdef _WIN32
        {dir.path(), "[Errno 13] "},  // the Windows runtime's answer for a folder
#else
        {dir.path(), "[Errno 21] "},
#endif
    };
    for (const auto& c : loads) {
        try {
            load_map(c.path);
            ADD_FAILURE() << c.path;
        } catch (const FileError& e) {
            // Searching with rfind from position 0 is a test for a prefix. Only the error number
            // is pinned, as the text after it comes from the system.
            EXPECT_EQ(std::string(e.what()).rfind(c.errno_text, 0), 0u) << e.what();
        }
    }
    // A folder that bears a map's name can be neither read nor replaced, and it must still be
    // there afterwards. The save into no/such/folder shows that missing parent folders are not
    // created.
    fs::create_directory(dir.file("folder.bin"));
    EXPECT_THROW(load_map(dir.file("folder.bin")), FileError);
    EXPECT_THROW(save_map(MapData(), dir.file("no/such/folder/m.msq")), FileError);
    EXPECT_THROW(save_map(MapData(), dir.file("folder.bin")), FileError);
    EXPECT_TRUE(fs::is_directory(dir.file("folder.bin")));
}

// Accents, the euro sign, a space and a character beyond the Basic Multilingual Plane: the files
// get exactly that name, a binary map takes it as its own, and a failure names the file as it is.
TEST(MapFiles, AnyFileNameWorksForBothFormats) {
    test::TempDir dir;
    const std::string stem = "Año ñ á € \xF0\x9F\x9A\x97";
    save_map(MapData("Base Map", 2, 3), dir.file(stem + ".bin"));
    // The map was saved as "Base Map", so getting the stem back proves that the name came from the
    // file name.
    EXPECT_EQ(load_map(dir.file(stem + ".bin")).name, stem);
    save_map(MapData(stem, 3, 2), dir.file(stem + ".msq"));
    EXPECT_EQ(load_map(dir.file(stem + ".msq")).name, stem);

    // A set, because directory_iterator lists entries in no specified order.
    std::set<std::string> listed;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        listed.insert(text::path_to_utf8(entry.path().filename()));
    }
    EXPECT_EQ(listed, (std::set<std::string>{stem + ".bin", stem + ".msq"}));

    try {
        load_map(dir.file(stem + " falta.bin"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("[Errno 2] ", 0), 0u) << message;
        // The message ends with the quoted path; either separator is accepted before the file
        // name.
        EXPECT_TRUE(message.ends_with("/" + stem + " falta.bin'") ||
                    message.ends_with("\\" + stem + " falta.bin'"))
            << message;
    }
}

#ifdef _WIN32
// A Windows name need not be valid UTF-16; the failure is still the file error, never a
// conversion error from naming it.
TEST(MapFiles, ANameThatIsNotUtf16StillGivesAFileError) {
    test::TempDir dir;
    // Each name holds half of a surrogate pair: D800 with no low half after it, and DC00 with no
    // high half before it.
    for (const wchar_t* name : {L"mapa \xD800.bin", L"mapa \xDC00.msq"}) {
        EXPECT_THROW(load_map(dir.path() / name), FileError);
        // Only the part before the broken character is compared, which leaves open how that
        // character is shown.
        EXPECT_EQ(map_name_from_path(name).substr(0, 5), "mapa ");
    }
}
#endif

TEST(MapFiles, OversizedJsonFileIsRefusedWithoutReadingIt) {
    test::TempDir dir;
    const fs::path path = dir.file("huge.msq");
    // resize_file needs an existing file, so an empty one is written first and then stretched to
    // one byte over the limit.
    test::write_file_bytes(path, "");
    fs::resize_file(path, MAX_JSON_MAP_BYTES + 1);  // sparse: costs no disk
    EXPECT_THROW(load_map(path), DataError);
}

}  // namespace
}  // namespace qz

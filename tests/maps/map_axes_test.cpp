// Axes travel with a map through JSON, stay out of the binary format, and leave every file that
// was readable before axes existed reading exactly as it did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "maps/map_files.h"
#include "maps/map_json.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

MapData map_with_axes() {
    MapData map("VE", 2, 3, {{30.5, 31.0, 32.0}, {40.0, 41.25, 42.0}});
    map.row_axis = MapAxis{"MAP", "kPa", {30.0, 100.0}};
    map.col_axis = MapAxis{"RPM", "rpm", {800.0, 2500.5, 6000.0}};
    return map;
}

TEST(MapAxes, RoundTripThroughJson) {
    const MapData map = map_with_axes();
    const std::string text = write_json_map(map, "\n");
    EXPECT_EQ(write_json(map_to_json(map), "\n"), text);  // both writers agree
    const MapData back = read_json_map(text);
    EXPECT_EQ(back.values, map.values);
    EXPECT_EQ(back.row_axis, map.row_axis);
    EXPECT_EQ(back.col_axis, map.col_axis);

    // One axis alone comes back alone.
    MapData only_columns = map;
    only_columns.row_axis.reset();
    const MapData back2 = read_json_map(write_json_map(only_columns));
    EXPECT_FALSE(back2.row_axis);
    EXPECT_EQ(back2.col_axis, map.col_axis);
}

TEST(MapAxes, WrittenAfterTheCellsAndOnlyWhenPresent) {
    const MapData plain("Base Map", 2, 2);
    const std::string text = write_json_map(plain, "\n");
    EXPECT_EQ(text.find("axis"), std::string::npos);

    const std::string with = write_json_map(map_with_axes(), "\n");
    const auto values = with.find("\"values\": [\n    [");
    const auto row_axis =
        with.find("\"row_axis\": {\n    \"name\": \"MAP\",\n    \"units\": \"kPa\"");
    const auto col_axis = with.find("\"col_axis\": {");
    ASSERT_NE(row_axis, std::string::npos) << with;
    EXPECT_LT(values, row_axis);
    EXPECT_LT(row_axis, col_axis);
}

// What a reader without axes would do with these files: take "values" and "name" and ignore the
// rest. The reader with axes must give the same cells and name, and an axis only when well formed.
TEST(MapAxes, MalformedAxesAreIgnoredNotRefused) {
    const struct {
        const char* label;
        const char* member;
    } cases[] = {
        {"text", R"("row_axis": "kPa")"},
        {"null", R"("row_axis": null)"},
        {"list", R"("row_axis": [1, 2])"},
        {"short", R"("row_axis": {"values": [1]})"},
        {"long", R"("row_axis": {"values": [1, 2, 3]})"},
        {"no_number", R"("row_axis": {"values": [1, "x"]})"},
        {"not_finite", R"("row_axis": {"values": [1, NaN]})"},
        {"nested_bad", R"("row_axis": {"values": [1, [2]]})"},
        {"empty", R"("row_axis": {})"},
    };
    for (const auto& c : cases) {
        const std::string json =
            std::string(R"({"name": "n", "values": [[1, 2], [3, 4]], )") + c.member + "}";
        const MapData map = read_json_map(json);
        EXPECT_EQ(map.name, "n") << c.label;
        EXPECT_EQ(map.values, (std::vector<std::vector<double>>{{1, 2}, {3, 4}})) << c.label;
        EXPECT_FALSE(map.row_axis) << c.label;
    }
    // A name or units that is not text is left empty; the bins still count.
    const MapData odd = read_json_map(
        R"({"values": [[1, 2]], "col_axis": {"name": 5, "units": null, "values": [10, 20]}})");
    ASSERT_TRUE(odd.col_axis);
    EXPECT_EQ(odd.col_axis->name, "");
    EXPECT_EQ(odd.col_axis->values, (std::vector<double>{10, 20}));
}

TEST(MapAxes, BinarySaveKeepsValuesAndReportsTheDroppedAxes) {
    test::TempDir dir;
    const MapData map = map_with_axes();
    const MapSaveReport bin = save_map(map, dir.file("m.bin"));
    EXPECT_TRUE(bin.axes_dropped);
    const MapData back = load_map(dir.file("m.bin"));
    EXPECT_FALSE(back.has_axes());
    EXPECT_EQ(back.values, map.values);
    EXPECT_EQ(map_saved_status("m.bin", bin),
              "MAPA GUARDADO · m.bin · sin ejes: el formato BIN solo guarda los valores");

    const MapSaveReport json = save_map(map, dir.file("m.msq"));
    EXPECT_FALSE(json.axes_dropped);
    EXPECT_EQ(load_map(dir.file("m.msq")).col_axis, map.col_axis);
    EXPECT_EQ(map_saved_status("m.msq", json), "MAPA GUARDADO · m.msq");
    EXPECT_FALSE(save_map(MapData("x", 2, 2), dir.file("p.bin")).axes_dropped);
}

}  // namespace
}  // namespace qz

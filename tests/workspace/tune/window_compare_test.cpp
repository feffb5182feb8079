/*
 * Drives the comparison tab of the main window through the shared window fixture and checks what
 * the user would see. Maps go in through the map editor as side A and through the comparison
 * object as side B; a comparison then fills the difference table, the summary label and, where
 * bins differ, the button that offers interpolation. Setting a map does not refresh the table, so
 * the tests compare again, or click that button, before reading new rows. The remaining tests
 * cover duplicating map A and loading map B from files, with dialog answers queued beforehand and
 * message boxes recorded by the fixture.
 */
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <limits>
#include <string>
#include <vector>

#include "maps/map_files.h"
#include "support/temp_dir.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

using test::WindowTest;
using Rows = std::vector<std::vector<QString>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Reads the table through its model as displayed text, so expectations cover the rounding to two
// decimals and the explicit plus sign, not just the numbers underneath. An empty result means no
// rows.
Rows table_rows(const MainWindow& window) {
    Rows rows;
    const QAbstractItemModel* model = window.findChild<QTableView*>("diff_table")->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        std::vector<QString> row;
        for (int c = 0; c < model->columnCount(); ++c)
            row.push_back(model->index(r, c).data().toString());
        rows.push_back(row);
    }
    return rows;
}

MapData one_row(std::vector<double> values) {
    // The size has to be taken before the move on the next line, which leaves the vector without
    // its values.
    const int cols = static_cast<int>(values.size());
    return MapData("m", 1, cols, {std::move(values)});
}

TEST_F(WindowTest, ComparisonTabAtStartUp) {
    EXPECT_EQ(label("diff_summary")->text(), "Carga dos mapas para ver diferencias");
    const QAbstractItemModel* model = widget<QTableView>("diff_table")->model();
    // An assertion rather than an expectation, since the loop below asks for four headings by
    // index.
    ASSERT_EQ(model->columnCount(), 4);
    const char* headings[] = {"Celda", "Mapa A", "Mapa B", "B − A"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headings[c]);
    EXPECT_FALSE(widget<QTableView>("diff_table")->verticalHeader()->isVisible());
    EXPECT_EQ(widget<QTableView>("diff_table")->horizontalScrollBarPolicy(),
              Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(widget<QTableView>("diff_table")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Map B starts as map A's clone: nothing differs.
    EXPECT_EQ(window->map_b().name, "Comparison Map");
    compare()->compare_maps();
    EXPECT_TRUE(table_rows(*window).empty());
    EXPECT_EQ(label("diff_summary")->text(), "0 celdas diferentes · máximo 0.00");
}

// Differences are B minus A, while the maximum in the summary is an absolute value: 40.5 against
// 38.0 lists "-2.50" but reports 2.50. Without axes, cells are paired by position, so a 16×16 map
// against a 2×3 one compares 2 × 3 = 6 cells and the summary adds the size mismatch.
TEST_F(WindowTest, ComparisonRowsAndSummary) {
    struct Case {
        const char* what;
        MapData a;
        MapData b;
        Rows rows;
        QString summary;
    };
    const Case cases[] = {
        {"just over",
         one_row({35.0}),
         one_row({35.02}),
         {{"R1 / C1", "35.00", "35.02", "+0.02"}},
         "1 celdas diferentes · máximo 0.02"},
        // 35.01 − 35.0 is 0.00999999999999801 in double precision: below the threshold, yet it
        // is the maximum.
        {"just under", one_row({35.0}), one_row({35.01}), {}, "0 celdas diferentes · máximo 0.01"},
        // 1.01 − 1.0 is 0.010000000000000009.
        {"binary above",
         one_row({1.0}),
         one_row({1.01}),
         {{"R1 / C1", "1.00", "1.01", "+0.01"}},
         "1 celdas diferentes · máximo 0.01"},
        {"negative",
         one_row({40.5}),
         one_row({38.0}),
         {{"R1 / C1", "40.50", "38.00", "-2.50"}},
         "1 celdas diferentes · máximo 2.50"},
        {"overlap only",
         MapData("a"),
         MapData("b", 2, 3, {{0, 0, 0}, {0, 0, 0}}),
         {{"R1 / C1", "35.00", "0.00", "-35.00"},
          {"R1 / C2", "38.30", "0.00", "-38.30"},
          {"R1 / C3", "41.10", "0.00", "-41.10"},
          {"R2 / C1", "37.20", "0.00", "-37.20"},
          {"R2 / C2", "40.50", "0.00", "-40.50"},
          {"R2 / C3", "43.30", "0.00", "-43.30"}},
         "6 celdas diferentes · máximo 43.30 · los tamaños no coinciden: A 16×16, B 2×3; solo se "
         "comparan las 6 celdas comunes"},
        {"no cells",
         MapData("a", 0, 0),
         MapData("b"),
         {},
         "0 celdas diferentes · máximo 0.00 · los tamaños no coinciden: A 0×0, B 16×16; solo se "
         "comparan las 0 celdas comunes"},
        {"rows without columns",
         MapData("a"),
         MapData("b", 2, 0),
         {},
         "0 celdas diferentes · máximo 0.00 · los tamaños no coinciden: A 16×16, B 2×0; solo se "
         "comparan las 0 celdas comunes"},
        // Not-a-number on either side is never listed and leaves the maximum alone.
        {"nan",
         one_row({NaN, 1.0, 2.0}),
         one_row({5.0, NaN, 2.5}),
         {{"R1 / C3", "2.00", "2.50", "+0.50"}},
         "1 celdas diferentes · máximo 0.50"},
        // Infinite differences are listed; infinity minus infinity is not a number.
        {"infinities",
         one_row({INF, 1.0, -INF, INF}),
         one_row({1.0, INF, 0.0, INF}),
         {{"R1 / C1", "inf", "1.00", "-inf"},
          {"R1 / C2", "1.00", "inf", "+inf"},
          {"R1 / C3", "-inf", "0.00", "+inf"}},
         "3 celdas diferentes · máximo inf"},
    };
    // The cases share one window, so their order matters: a case expecting no rows, such as "just
    // under", also proves that the row left by the case before it was cleared.
    for (const Case& c : cases) {
        map_editor()->set_map(c.a);
        compare()->set_map_b(c.b);
        compare()->compare_maps();
        EXPECT_EQ(table_rows(*window), c.rows) << c.what;
        EXPECT_EQ(label("diff_summary")->text(), c.summary) << c.what;
    }
}

MapData with_axes(std::vector<double> rpm, std::vector<double> kpa,
                  std::vector<std::vector<double>> cells) {
    // Rows follow the kPa bins and columns the rpm bins, so cells are given as one inner list per
    // kPa bin. Both sizes are read here, before the bins are moved into the axes.
    MapData map("m", int(kpa.size()), int(rpm.size()), std::move(cells));
    map.col_axis = MapAxis{"RPM", "rpm", std::move(rpm)};
    map.row_axis = MapAxis{"MAP", "kPa", std::move(kpa)};
    return map;
}

// Maps with axes are compared where their bins agree, cells named by bins; different bins are
// a warning with the offer to read B at A's bins.
TEST_F(WindowTest, MapsWithAxesAreComparedByBins) {
    const MapData a = with_axes({1000, 2500, 4000}, {30, 100}, {{10, 20, 30}, {40, 50, 60}});
    struct Case {
        const char* what;
        MapData b;
        Rows rows;
        QString summary;
        bool offered;
    };
    // In the second case, pairing by position would set A's 20 against B's 99. By bins, A's third
    // column meets B's fourth, both 4000 rpm, and 62 − 60 gives the one row; B's 2000 rpm column
    // has no partner and is not listed.
    const Case cases[] = {
        {"same bins",
         with_axes({1000, 2500, 4000}, {30, 100}, {{10, 20, 30}, {40, 51, 60}}),
         {{"2500 rpm · 100 kPa", "50.00", "51.00", "+1.00"}},
         "1 celdas diferentes · máximo 1.00",
         false},
        // B has one more column, in the middle: cells meet by their bins, not their places.
        {"other bins",
         with_axes({1000, 2000, 2500, 4000}, {30, 100}, {{10, 99, 20, 30}, {40, 99, 50, 62}}),
         {{"4000 rpm · 100 kPa", "60.00", "62.00", "+2.00"}},
         "1 celdas diferentes · máximo 2.00 · los ejes no coinciden: A 2×3 (1000–4000 rpm · "
         "30–100 kPa), B 2×4 (1000–4000 rpm · 30–100 kPa)",
         true},
    };
    auto* offer = widget<QPushButton>("compare_interpolated_button");
    for (const Case& c : cases) {
        map_editor()->set_map(a);
        compare()->set_map_b(c.b);
        compare()->compare_maps();
        EXPECT_EQ(table_rows(*window), c.rows) << c.what;
        EXPECT_EQ(label("diff_summary")->text(), c.summary) << c.what;
        // isHidden() reports the button's own hidden flag, whereas isVisible() would also depend
        // on its parents being shown on screen.
        EXPECT_EQ(!offer->isHidden(), c.offered) << c.what;
    }

    // Read at A's bins: B's 1750 rpm lies halfway between its 1000 and 2500 columns.
    map_editor()->set_map(with_axes({1000, 1750, 2500}, {30, 100}, {{10, 15, 20}, {40, 45, 50}}));
    // At 100 kPa, B reads (40 + 52) / 2 = 46 at 1750 rpm against A's 45, and 52 against 50 at
    // 2500. At 30 kPa, (10 + 20) / 2 = 15 equals A, so no row appears. B's 65 kPa row matches no
    // bin of A and plays no part.
    compare()->set_map_b(with_axes({1000, 2500}, {30, 65, 100}, {{10, 20}, {30, 40}, {40, 52}}));
    compare()->compare_maps();
    EXPECT_FALSE(offer->isHidden());
    offer->click();
    EXPECT_EQ(table_rows(*window), (Rows{{"1750 rpm · 100 kPa", "45.00", "46.00", "+1.00"},
                                         {"2500 rpm · 100 kPa", "50.00", "52.00", "+2.00"}}));
    // Once B has been read at A's bins there is nothing left to offer.
    EXPECT_TRUE(offer->isHidden());
}

TEST_F(WindowTest, CellsAreCentred) {
    MapData b = window->map_a().clone();
    // Indices count from zero and labels from one, so this cell must be listed as "R4 / C5".
    b.values[3][4] += 1.0;
    compare()->set_map_b(b);
    compare()->compare_maps();
    const QAbstractItemModel* model = widget<QTableView>("diff_table")->model();
    // Stops here if the row is absent, because the checks below read cells of row 0.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "R4 / C5");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model->index(0, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                  Qt::AlignCenter);
}

TEST_F(WindowTest, DuplicateCopiesMapAShowsTheTabAndKeepsOldRows) {
    // Edits a copy and hands it back through the editor, the same way the other tests replace map
    // A.
    auto set_first_cell_of_a = [this](double value) {
        MapData a = window->map_a();
        a.values[0][0] = value;
        map_editor()->set_map(a);
    };
    // A single zero cell differs from map A's first cell, which leaves one old row for the
    // duplicate step to keep.
    compare()->set_map_b(MapData("b", 1, 1, {{0.0}}));
    compare()->compare_maps();
    ASSERT_EQ(table_rows(*window).size(), 1u);

    set_first_cell_of_a(99.0);
    button("duplicate_map_button")->click();
    EXPECT_EQ(window->map_b().name, "Comparison Map");
    EXPECT_EQ(window->map_b().values, window->map_a().values);
    EXPECT_EQ(label("diff_summary")->text(), "Mapa A duplicado como mapa B");
    EXPECT_EQ(tabs()->currentWidget(), widget<QWidget>("compare_tab"));
    // Duplicating does not compare: the row from the earlier comparison stays although A and B are
    // now equal, until the compare button is clicked below.
    EXPECT_EQ(table_rows(*window).size(), 1u);

    // An independent copy: changing map A afterwards does not reach map B.
    set_first_cell_of_a(1.0);
    EXPECT_EQ(window->map_b().values[0][0], 99.0);
    // Puts back the value that B holds, so the next comparison finds no difference and empties the
    // table.
    set_first_cell_of_a(99.0);
    button("compare_button")->click();
    EXPECT_TRUE(table_rows(*window).empty());
}

TEST_F(WindowTest, LoadMapBFromFiles) {
    test::TempDir dir;
    const auto unnamed = dir.file("sin nombre.msq");
    // Valid content without a name, which is why the loaded map is expected to be called "Imported
    // Map".
    test::write_file_bytes(unnamed, R"({"values": [[1, 2.5], [3, 4]]})");
    const auto broken = dir.file("roto.msq");
    // The closing brace is left out, so parsing fails.
    test::write_file_bytes(broken, R"({"values": [[1, 2.5], [3, 4]])");
    const QString tab_before = current_tab();

    // No answer has been queued, which the fixture's dialogs treat as a cancel: the file types
    // offered are still recorded, but map B and the summary stay as they were.
    button("load_map_b_button")->click();  // cancelled
    ASSERT_EQ(dialogs->open_types.size(), 1u);
    ASSERT_EQ(dialogs->open_types[0].size(), 2u);
    EXPECT_EQ(dialogs->open_types[0][0].label, "Mapas MSQ/BIN");
    EXPECT_EQ(dialogs->open_types[0][0].pattern, "*.msq *.MSQ *.bin *.BIN");
    EXPECT_EQ(dialogs->open_types[0][1].label, "Todos");
    EXPECT_EQ(dialogs->open_types[0][1].pattern, "*.*");
    EXPECT_EQ(window->map_b().name, "Comparison Map");
    EXPECT_EQ(label("diff_summary")->text(), "Carga dos mapas para ver diferencias");

    dialogs->open_answers.push_back(QString::fromStdString(unnamed.string()));
    compare()->load_map_b();
    EXPECT_EQ(window->map_b().name, "Imported Map");
    EXPECT_EQ(window->map_b().values, (std::vector<std::vector<double>>{{1, 2.5}, {3, 4}}));
    EXPECT_EQ(label("diff_summary")->text(), "Mapa B: Imported Map");
    // Unlike duplicating, loading map B leaves the user on the current tab.
    EXPECT_EQ(current_tab(), tab_before);

    // Two answers for the two loads below: a file that cannot be parsed and a path that was never
    // created. Both must end in the same kind of error box.
    dialogs->open_answers.push_back(QString::fromStdString(broken.string()));
    dialogs->open_answers.push_back(QString::fromStdString(dir.file("missing.bin").string()));
    compare()->load_map_b();
    compare()->load_map_b();
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    for (const auto& box : dialogs->boxes) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "Mapa no válido");
        EXPECT_FALSE(box.text.isEmpty());
    }
    // A failed load keeps the last good map B and its summary.
    EXPECT_EQ(window->map_b().name, "Imported Map");
    EXPECT_EQ(label("diff_summary")->text(), "Mapa B: Imported Map");
}

}  // namespace
}  // namespace qz

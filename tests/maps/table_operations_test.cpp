/*
 * Checks the edits made on a rectangular selection of a table: set, add, scale, interpolate,
 * smooth, and copy and paste as tab-separated text. Each edit changes the map in place and returns
 * a TableRefusal, which is empty on success and otherwise holds the Spanish message. The refusal
 * tests require the map to be left as it was, so an edit must settle that it can succeed before
 * its changes show. The closing test covers how many decimals a table's cells are shown with.
 */
#include "maps/table_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qz {
namespace {

constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The width is taken from the first row, and both counts are read before the cells are moved away.
// Callers pass rows of equal length.
MapData grid(std::vector<std::vector<double>> cells) {
    const int rows = static_cast<int>(cells.size());
    const int cols = rows > 0 ? static_cast<int>(cells[0].size()) : 0;
    return MapData("t", rows, cols, std::move(cells));
}

// Unlike ==, this accepts NaN against NaN, which is needed wherever a test expects a NaN cell to
// stay. It does not tell 0.0 from -0.0.
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

void expect_cells(const MapData& map, const std::vector<std::vector<double>>& expected,
                  double tolerance = 0.0) {
    ASSERT_EQ(map.values.size(), expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            const double got = map.values[r][c];
            // Expected NaN and infinite cells take the exact path even when a tolerance is given,
            // because a NaN can never be near another value.
            if (tolerance > 0 && std::isfinite(expected[r][c]))
                EXPECT_NEAR(got, expected[r][c], tolerance) << r << "," << c;
            else
                EXPECT_TRUE(same(got, expected[r][c])) << r << "," << c << ": " << got;
        }
}

TEST(TableOperations, SetAddScaleLeaveNonFiniteCellsAlone) {
    MapData map = grid({{1, NAN_, 3}, {-10, INF, 20}});
    // The rectangle is first row, first column, last row, last column, with both ends included, so
    // this covers the 2 × 3 table.
    const CellRect all{0, 0, 1, 2};
    // The amount is a percentage to add: 5 multiplies by 1.05, turning 20 into 21 and -10 into
    // -10.5. The call below with -50 then halves -10.5 to -5.25.
    EXPECT_FALSE(scale_cells(map, all, 5));
    expect_cells(map, {{1.05, NAN_, 3.15}, {-10.5, INF, 21}}, 1e-12);
    EXPECT_FALSE(scale_cells(map, CellRect{1, 0, 1, 0}, -50));
    EXPECT_DOUBLE_EQ(map.values[1][0], -5.25);  // a negative value shrinks towards zero
    EXPECT_FALSE(add_to_cells(map, CellRect{0, 0, 0, 2}, -1));
    EXPECT_NEAR(map.values[0][0], 0.05, 1e-12);
    EXPECT_TRUE(std::isnan(map.values[0][1]));
    // Even setting a constant skips the NaN and infinite cells instead of filling them in.
    EXPECT_FALSE(set_cells(map, all, 7));
    expect_cells(map, {{7, NAN_, 7}, {7, INF, 7}});
}

TEST(TableOperations, RefusalsChangeNothing) {
    // Adding 100 percent to 1e308 would give 2e308, above the largest double of about 1.8e308. The
    // other three cells would scale without trouble, so the case shows that one bad result stops
    // the whole edit.
    const MapData before = grid({{1e308, 2}, {3, 4}});
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing; each must take
        // its input from its argument or from constants.
        TableRefusal (*run)(MapData&);
        const char* message;
    } cases[] = {
        {"overflow",
         [](MapData& m) {
             return scale_cells(m, CellRect{0, 0, 1, 1}, 100);
         },
         "El resultado no sería un número finito; no se cambió nada"},
        {"infinite value",
         [](MapData& m) {
             return set_cells(m, CellRect{0, 0, 1, 1}, INF);
         },
         "El valor debe ser un número finito"},
        {"nan delta",
         [](MapData& m) {
             return add_to_cells(m, CellRect{0, 0, 1, 1}, NAN_);
         },
         "El valor debe ser un número finito"},
        {"outside",
         [](MapData& m) {
             return set_cells(m, CellRect{0, 0, 2, 1}, 1);
         },
         "La selección está fuera de la tabla"},
        {"one column",
         [](MapData& m) {
             return interpolate_cells(m, CellRect{0, 0, 1, 0}, InterpolationDirection::horizontal);
         },
         "Para interpolar en horizontal selecciona al menos dos columnas"},
        {"one row",
         [](MapData& m) {
             return interpolate_cells(m, CellRect{0, 0, 0, 1}, InterpolationDirection::vertical);
         },
         "Para interpolar en vertical selecciona al menos dos filas"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one refusal from affecting the next. Comparing the
        // values with == works because this grid has no NaN.
        MapData map = before;
        const TableRefusal refusal = c.run(map);
        ASSERT_TRUE(refusal) << c.label;
        EXPECT_EQ(*refusal, c.message) << c.label;
        EXPECT_EQ(map.values, before.values) << c.label;
    }
}

TEST(TableOperations, InterpolationKeepsTheAnchorsAndFillsBetween) {
    // Horizontal: each row between its two ends.
    MapData h = grid({{0, 99, 99, 30}, {10, 99, NAN_, 40}});
    // The first and last selected columns are the anchors, here 0 and 30, then 10 and 40. The old
    // 99s are overwritten, but the NaN between anchors stays NaN.
    EXPECT_FALSE(interpolate_cells(h, CellRect{0, 0, 1, 3}, InterpolationDirection::horizontal));
    expect_cells(h, {{0, 10, 20, 30}, {10, 20, NAN_, 40}}, 1e-12);

    // Vertical: each column between its top and bottom.
    MapData v = grid({{0, 100}, {7, 7}, {20, 0}});
    EXPECT_FALSE(interpolate_cells(v, CellRect{0, 0, 2, 1}, InterpolationDirection::vertical));
    expect_cells(v, {{0, 100}, {10, 50}, {20, 0}}, 1e-12);

    // Both: the bilinear surface through the four corners; edges between corners too.
    MapData b = grid({{0, 5, 5, 30}, {5, 5, 5, 5}, {60, 5, 5, 90}});
    // Only the four corners 0, 30, 60 and 90 count. In the middle row the ends become 30 and 60,
    // and the cells a third and two thirds across 40 and 50; the old 5s have no influence.
    EXPECT_FALSE(interpolate_cells(b, CellRect{0, 0, 2, 3}, InterpolationDirection::both));
    expect_cells(b, {{0, 10, 20, 30}, {30, 40, 50, 60}, {60, 70, 80, 90}}, 1e-12);

    // Inside a larger table only the selection moves.
    MapData part = grid({{1, 1, 1, 1}, {1, 0, 1, 20}, {1, 1, 1, 1}, {1, 40, 1, 60}});
    EXPECT_FALSE(interpolate_cells(part, CellRect{1, 1, 3, 3}, InterpolationDirection::both));
    expect_cells(part, {{1, 1, 1, 1}, {1, 0, 10, 20}, {1, 20, 30, 40}, {1, 40, 50, 60}}, 1e-12);
}

TEST(TableOperations, InterpolationFollowsTheBinsWhenThereAreAxes) {
    MapData map = grid({{0, 0, 0, 90}});
    map.col_axis = MapAxis{"RPM", "rpm", {1000, 1500, 4000, 10000}};
    // The weight is the distance along the bins, not the column number: 1500 lies 500 / 9000 of
    // the way, giving 5, and 4000 lies 3000 / 9000 of the way, giving 30.
    EXPECT_FALSE(interpolate_cells(map, CellRect{0, 0, 0, 3}, InterpolationDirection::horizontal));
    expect_cells(map, {{0, 5, 30, 90}}, 1e-12);
    // Bins that do not run one way give even spacing.
    MapData odd = grid({{0, 0, 30}});
    odd.col_axis = MapAxis{"", "", {1, 5, 3}};
    EXPECT_FALSE(interpolate_cells(odd, CellRect{0, 0, 0, 2}, InterpolationDirection::horizontal));
    expect_cells(odd, {{0, 15, 30}}, 1e-12);
}

TEST(TableOperations, InterpolationStaysExactAndFinite) {
    // A flat run stays exactly flat (no 30.000000000000004), and anchors whose difference
    // overflows still give finite cells between them.
    MapData flat = grid({{30, 0, 0, 0, 0, 0, 30}});
    EXPECT_FALSE(interpolate_cells(flat, CellRect{0, 0, 0, 6}, InterpolationDirection::horizontal));
    EXPECT_EQ(flat.values[0], std::vector<double>(7, 30.0));
    MapData huge = grid({{-1e308, 0, 1e308}});
    // The anchors differ by 2e308, which is not finite, yet the midpoint must come out as 0.
    EXPECT_FALSE(interpolate_cells(huge, CellRect{0, 0, 0, 2}, InterpolationDirection::horizontal));
    EXPECT_EQ(huge.values[0][1], 0.0);
}

TEST(TableOperations, InterpolationNeedsFiniteAnchors) {
    MapData map = grid({{NAN_, 1, 2}, {3, 4, 5}});
    const MapData before = map;
    // Both directions use the NaN in the top left as an anchor. The second row has finite ends and
    // could be filled, but it must stay unchanged too.
    for (auto direction : {InterpolationDirection::horizontal, InterpolationDirection::both}) {
        const TableRefusal refusal = interpolate_cells(map, CellRect{0, 0, 1, 2}, direction);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(*refusal,
                  "Los extremos de la selección deben ser números finitos para interpolar");
    }
    // This row holds a NaN, so comparing it as a vector would fail even when nothing changed; only
    // its first cell is compared, through same.
    EXPECT_TRUE(same(map.values[0][0], before.values[0][0]));
    EXPECT_EQ(map.values[1], before.values[1]);
}

TEST(TableOperations, SmoothingAveragesInsideTheSelectionOnly) {
    MapData map = grid({{100, 100, 100, 100},  //
                        {100, 0, 9, 100},
                        {100, 18, NAN_, 100},
                        {100, 100, 100, 100}});
    // The three finite cells 0, 9 and 18 average 9. The means must come from the values before the
    // edit: reusing a result would make the second cell (9 + 9 + 18) / 3 = 12.
    EXPECT_FALSE(smooth_cells(map, CellRect{1, 1, 2, 2}));
    // Each cell: the mean of its finite neighbours inside the 2 × 2 selection (the 100s outside
    // and the NaN take no part); the NaN stays.
    expect_cells(
        map, {{100, 100, 100, 100}, {100, 9, 9, 100}, {100, 9, NAN_, 100}, {100, 100, 100, 100}},
        1e-12);

    // Corners and edges of a larger selection average fewer cells.
    MapData edges = grid({{0, 3, 6}, {9, 12, 15}, {18, 21, 24}});
    // A cell counts itself and its neighbours, diagonals included. The top-left corner is (0 + 3 +
    // 9 + 12) / 4 = 6 and the top middle averages six cells to 7.5.
    EXPECT_FALSE(smooth_cells(edges, CellRect{0, 0, 2, 2}));
    expect_cells(edges, {{6, 7.5, 9}, {10.5, 12, 13.5}, {15, 16.5, 18}}, 1e-12);

    // Huge values do not overflow the mean.
    MapData huge = grid({{1e308, 1e308}, {1e308, 1e308}});
    // Four cells of 1e308 add up to more than a double can hold, so a plain sum divided by four
    // would give infinity.
    EXPECT_FALSE(smooth_cells(huge, CellRect{0, 0, 1, 1}));
    EXPECT_DOUBLE_EQ(huge.values[0][0], 1e308);
}

TEST(TableOperations, PasteTabSeparatedText) {
    MapData map = grid({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    CellRect pasted;
    // A one-cell selection marks only the top-left corner and the 2 × 2 block spreads from it. A
    // comma works as decimal mark, spaces around a number are dropped, and the final line end does
    // not start a third row. The last argument receives the rectangle actually written.
    EXPECT_FALSE(paste_tsv(map, CellRect{1, 1, 1, 1}, "1.5\t2\r\n3,25\t -4 \r\n", &pasted));
    expect_cells(map, {{0, 0, 0}, {0, 1.5, 2}, {0, 3.25, -4}});
    EXPECT_EQ(pasted, (CellRect{1, 1, 2, 2}));

    // One number fills the whole selection.
    EXPECT_FALSE(paste_tsv(map, CellRect{0, 0, 0, 2}, "7\n", &pasted));
    EXPECT_EQ(map.values[0], (std::vector<double>{7, 7, 7}));
    EXPECT_EQ(pasted, (CellRect{0, 0, 0, 2}));
}

TEST(TableOperations, PasteRefusalsChangeNothing) {
    const MapData before = grid({{0, 0, 0}, {0, 0, 0}});
    const struct {
        CellRect at;
        std::string text;
        std::string message;
    } cases[] = {
        {{1, 1, 1, 1},
         "1\t2\t3",
         "El bloque pegado (1 × 3) no cabe: desde la celda elegida solo quedan 1 × 2 celdas"},
        {{0, 0, 0, 0},
         "1\n2\n3\n",
         "El bloque pegado (3 × 1) no cabe: desde la celda elegida solo quedan 2 × 3 celdas"},
        {{0, 0, 0, 0},
         std::string(1000000, '\n'),
         "El bloque pegado (1000000 × 1) no cabe: desde la celda elegida solo quedan 2 × 3 celdas"},
        {{0, 0, 0, 0},
         "1\tdos",
         "El texto pegado no es una tabla de números: «dos» en la fila 1, columna 2"},
        {{0, 0, 0, 0},
         "1\t\n",
         "El texto pegado no es una tabla de números: «» en la fila 1, columna 2"},
        {{0, 0, 0, 0},
         "nan",
         "El texto pegado no es una tabla de números: «nan» en la fila 1, columna 1"},
        {{0, 0, 0, 0},
         "1e999",
         "El texto pegado no es una tabla de números: «1e999» en la fila 1, columna 1"},
        {{0, 0, 0, 0},
         "1,5,5",
         "El texto pegado no es una tabla de números: «1,5,5» en la fila 1, columna 1"},
        {{0, 0, 0, 0},
         "1\t2\n3",
         "El texto pegado no es una tabla rectangular: la fila 2 tiene 1 celdas y la primera 2"},
        {{0, 0, 0, 0}, "", "No hay nada que pegar"},
    };
    for (const auto& c : cases) {
        MapData map = before;
        const TableRefusal refusal = paste_tsv(map, c.at, c.text);
        ASSERT_TRUE(refusal) << c.message;
        EXPECT_EQ(*refusal, c.message);
        EXPECT_EQ(map.values, before.values);
    }
}

TEST(TableOperations, CopyGivesTheShortestFormsAndPastesBack) {
    const MapData map = grid({{35.0, 0.1, NAN_}, {1e-05, -2.5, 1e16}});
    // Whole numbers keep ".0", and each row, the last included, ends with a newline.
    EXPECT_EQ(copy_tsv(map, CellRect{0, 0, 1, 2}), "35.0\t0.1\tnan\n1e-05\t-2.5\t1e+16\n");
    MapData target = grid({{0, 0}, {0, 0}});
    // Only the first two columns are copied, because the third holds a NaN and its text "nan"
    // would be refused on pasting.
    EXPECT_FALSE(paste_tsv(target, CellRect{0, 0, 0, 0}, copy_tsv(map, CellRect{0, 0, 1, 1})));
    expect_cells(target, {{35.0, 0.1}, {1e-05, -2.5}});
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The resolution of a table: the file's declared digits, else the decimals its cells use, kept
// between one and three.
TEST(TableOperations, TableDecimalsFromDigitsOrTheCells) {
    // Without declared digits the finite cells decide: 35.25 needs 2, 0.12345 is capped at 3, and
    // whole numbers still get 1. Declared digits win even when the cells use more, and 0 is kept
    // as 0, outside the one-to-three range. NaN and infinity do not count.
    const struct {
        std::vector<double> cells;
        std::optional<int> digits;
        int expected;
    } cases[] = {
        {{35, 40, 45}, std::nullopt, 1},
        {{35.25, 40}, std::nullopt, 2},
        {{0.12345, 1}, std::nullopt, 3},
        {{1e-05, 1}, std::nullopt, 3},
        {{35.25, 40}, 0, 0},
        {{35.25, 40}, 1, 1},
        {{35, NAN, INFINITY}, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        MapData map("t", 1, int(c.cells.size()), {c.cells});
        map.digits = c.digits;
        EXPECT_EQ(table_decimals(map), c.expected) << c.cells[0];
    }
    // Fixed decimals also hide binary noise: 69.30000000000001 is shown as 69.3.
    EXPECT_EQ(cell_text(69.30000000000001, 1), "69.3");
    EXPECT_EQ(cell_text(23, 0), "23");
    EXPECT_EQ(cell_text(NAN, 2), "nan");
}

}  // namespace
}  // namespace qz

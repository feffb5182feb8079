#include "widgets/map_table_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <limits>

#include "text/number_format.h"
#include "widgets/map_grid_view.h"
#include "widgets/palette.h"

namespace qz {
namespace {

MapData small_map() {
    return MapData("t", 3, 4, {{0, 1, 2, 3}, {10, 11, 12, 13}, {-20, 21, 22, 23}});
}

// Keys go where a user's would: to the cell editor while one is open, else to the grid.
QWidget* key_target(MapGridView* grid) {
    // A closed editor lingers hidden until it is deleted; the open one is the visible one.
    if (grid->is_editing())
        for (auto* editor : grid->viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
    return grid;
}

void type(MapGridView* grid, const QString& text) {
    for (QChar ch : text) QTest::keyClick(key_target(grid), ch.toLatin1());
}

struct Fixture {
    std::vector<QString> refusals;
    std::vector<MapData> edits;
    std::vector<bool> clean;
    MapTableView view;

    Fixture() {
        QObject::connect(&view, &MapTableView::edit_refused,
                         [this](const QString& m) { refusals.push_back(m); });
        QObject::connect(&view, &MapTableView::map_edited,
                         [this](const MapData& m) { edits.push_back(m); });
        QObject::connect(&view, &MapTableView::clean_changed,
                         [this](bool c) { clean.push_back(c); });
        view.resize(700, 400);
        view.set_map(small_map());
    }
    QAbstractItemModel* model() { return view.grid()->model(); }
    QString cell(int r, int c) { return model()->index(r, c).data().toString(); }
};

TEST(MapTableView, ShowsCellsColorsAndHeaders) {
    Fixture f;
    EXPECT_EQ(f.model()->rowCount(), 3);
    EXPECT_EQ(f.model()->columnCount(), 4);
    EXPECT_EQ(f.cell(0, 0), "0.0");
    EXPECT_EQ(f.cell(2, 0), "-20.0");
    // The surface's ramp: the lowest cell at one end, the highest at the other.
    EXPECT_EQ(f.model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>().name(), "#1eaa55");
    EXPECT_EQ(f.model()->index(2, 3).data(Qt::BackgroundRole).value<QColor>().name(), "#fa2d55");
    EXPECT_EQ(f.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "C1");
    EXPECT_EQ(f.model()->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), "R3");

    MapData with_axes = small_map();
    with_axes.col_axis = MapAxis{"RPM", "rpm", {500, 1000, 1500.5, 2000}};
    with_axes.row_axis = MapAxis{"MAP", "kPa", {30, 60, 100}};
    f.view.set_map(with_axes);
    EXPECT_EQ(f.model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "1500.5");
    EXPECT_EQ(f.model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "60");
    EXPECT_EQ(f.model()->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), "MAP 60.0 kPa");
    EXPECT_EQ(f.view.findChild<QLabel*>("map_table_axes")->text(),
              QString::fromUtf8("Filas: MAP (kPa) · Columnas: RPM (rpm)"));
}

TEST(MapTableView, EveryOperationIsOneUndoableStep) {
    Fixture f;
    const MapData before = f.view.map();
    struct Step {
        const char* label;
        std::function<bool(MapTableView&)> run;
        CellRect rect;
    } steps[] = {
        {"set", [](MapTableView& v) { return v.set_selection_to(5); }, {0, 0, 1, 1}},
        {"add", [](MapTableView& v) { return v.add_to_selection(-2.5); }, {0, 0, 2, 3}},
        {"scale", [](MapTableView& v) { return v.scale_selection(10); }, {2, 0, 2, 0}},
        {"interpolate",
         [](MapTableView& v) { return v.interpolate_selection(InterpolationDirection::both); },
         {0, 0, 2, 3}},
        {"smooth", [](MapTableView& v) { return v.smooth_selection(); }, {0, 0, 2, 3}},
        {"paste", [](MapTableView& v) { return v.paste_text("1\t2\n3\t4\n"); }, {1, 2, 1, 2}},
    };
    std::vector<MapData> states = {before};
    for (auto& step : steps) {
        f.view.select(step.rect);
        ASSERT_TRUE(step.run(f.view)) << step.label;
        EXPECT_NE(f.view.map().values, states.back().values) << step.label;
        EXPECT_EQ(f.edits.back().values, f.view.map().values) << step.label;
        states.push_back(f.view.map());
    }
    // A negative value scaled, kept at the table's one decimal: -24.75 is a tie, to even.
    EXPECT_EQ(states[3].values[2][0], -24.8);
    QUndoStack* stack = f.view.undo_stack();
    EXPECT_EQ(stack->count(), 6);
    for (int i = 6; i > 0; --i) {
        stack->undo();
        EXPECT_EQ(f.view.map().values, states[std::size_t(i - 1)].values) << i;
    }
    EXPECT_TRUE(f.view.is_clean());
    stack->redo();
    EXPECT_EQ(f.view.map().values, states[1].values);
    EXPECT_EQ(f.clean, (std::vector<bool>{false, true, false}));
    f.view.mark_saved();
    EXPECT_TRUE(f.view.is_clean());
}

// Closing the window with unsaved changes destroys the view: its receivers, maybe half gone
// already, hear nothing more from it.
TEST(MapTableView, SaysNothingWhileItIsDestroyed) {
    int told = 0;
    auto* view = new MapTableView;
    view->set_map(small_map());
    view->select({0, 0, 0, 0});
    ASSERT_TRUE(view->set_selection_to(9));
    QObject::connect(view, &MapTableView::clean_changed, [&told](bool) { ++told; });
    delete view;
    EXPECT_EQ(told, 0);
}

TEST(MapTableView, RefusalsAreReportedAndChangeNothing) {
    Fixture f;
    const MapData before = f.view.map();
    f.view.select({1, 1, 1, 1});
    EXPECT_FALSE(f.view.paste_text("1\t2\t3\t4"));
    EXPECT_FALSE(f.view.paste_text("uno"));
    EXPECT_FALSE(f.view.interpolate_selection(InterpolationDirection::horizontal));
    ASSERT_EQ(f.refusals.size(), 3u);
    EXPECT_TRUE(f.refusals[0].startsWith("El bloque pegado (1 × 4) no cabe"))
        << f.refusals[0].toStdString();
    EXPECT_EQ(f.view.map().values, before.values);
    EXPECT_EQ(f.view.undo_stack()->count(), 0);
    EXPECT_TRUE(f.edits.empty());

    // Text typed over a cell that is no number.
    EXPECT_FALSE(f.model()->setData(f.model()->index(0, 0), "abc", Qt::EditRole));
    EXPECT_EQ(f.refusals.back(), QString::fromUtf8("«abc» no es un número; la celda no cambió"));
    // An operation without a number in the value field.
    f.view.value_field()->clear();
    f.view.action("table_set")->trigger();
    EXPECT_EQ(f.refusals.back(),
              QString::fromUtf8("Escribe un número en «Valor» para esta operación"));
    EXPECT_EQ(f.view.map().values, before.values);
}

TEST(MapTableView, NonFiniteCellsStayAndTypingReplacesThem) {
    Fixture f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f.view.set_map(MapData("n", 1, 3, {{1, nan, 3}}));
    EXPECT_EQ(f.cell(0, 1), "nan");
    f.view.select({0, 0, 0, 2});
    ASSERT_TRUE(f.view.add_to_selection(1));
    EXPECT_TRUE(std::isnan(f.view.map().values[0][1]));
    EXPECT_EQ(f.view.map().values[0][2], 4.0);
    EXPECT_EQ(f.model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
              COLORS.muted.qcolor());
    ASSERT_TRUE(f.model()->setData(f.model()->index(0, 1), " 2,5 ", Qt::EditRole));
    EXPECT_EQ(f.view.map().values[0][1], 2.5);
}

TEST(MapTableView, SpreadsheetKeys) {
    Fixture f;
    f.view.show();
    f.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.view));
    MapGridView* grid = f.view.grid();
    grid->setFocus();
    grid->setCurrentIndex(f.model()->index(0, 0));

    // Typing a number replaces the cell; Enter keeps it and moves down.
    type(grid, "42.5");
    QTest::keyClick(key_target(grid), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f.view.map().values[0][0], 42.5);
    EXPECT_EQ(grid->currentIndex(), f.model()->index(1, 0));

    // Tab commits and moves right.
    type(grid, "-7");
    QTest::keyClick(key_target(grid), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(f.view.map().values[1][0], -7.0);
    EXPECT_EQ(grid->currentIndex(), f.model()->index(1, 1));

    // Shift+arrows select a rectangle; shortcut keys act on it.
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.view.selection(), (CellRect{1, 1, 2, 2}));
    f.view.value_field()->setText("100");
    QTest::keyClick(grid, Qt::Key_Equal);
    EXPECT_EQ(f.view.map().values[2][2], 100.0);
    EXPECT_EQ(f.view.map().values[1][1], 100.0);
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.view.map().values[2][2], 22.0);
    QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.view.map().values[2][2], 100.0);

    // Ctrl+A, then copy and paste elsewhere through the clipboard.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.view.selection(), (CellRect{0, 0, 2, 3}));
    f.view.select({0, 0, 0, 1});
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "42.5\t1.0\n");
    f.view.select({2, 2, 2, 2});
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.view.map().values[2][2], 42.5);
    EXPECT_EQ(f.view.map().values[2][3], 1.0);
    // A letter that is no shortcut edits nothing.
    const MapData before = f.view.map();
    QTest::keyClick(grid, Qt::Key_Q);
    EXPECT_FALSE(grid->is_editing());
    EXPECT_EQ(f.view.map().values, before.values);
}

// Every operation leaves a locked cell as it was; one that would change only locked cells says so.
TEST(MapTableView, LockedCellsHoldAgainstEveryOperation) {
    const struct {
        const char* label;
        std::function<bool(MapTableView&)> run;
    } operations[] = {
        {"set", [](MapTableView& v) { return v.set_selection_to(5); }},
        {"add", [](MapTableView& v) { return v.add_to_selection(2); }},
        {"scale", [](MapTableView& v) { return v.scale_selection(10); }},
        {"interpolate",
         [](MapTableView& v) { return v.interpolate_selection(InterpolationDirection::both); }},
        {"smooth", [](MapTableView& v) { return v.smooth_selection(); }},
        {"paste", [](MapTableView& v) { return v.paste_text("7"); }},
    };
    for (const auto& op : operations) {
        Fixture f;
        MapData map = small_map();
        map.values[1][1] = 50;  // so interpolation and smoothing would move it
        f.view.set_map(map);
        f.view.select({1, 1, 1, 1});
        f.view.toggle_lock_selection();
        f.view.select({0, 0, 2, 3});
        ASSERT_TRUE(op.run(f.view)) << op.label;
        EXPECT_EQ(f.view.map().values[1][1], 50) << op.label;
        EXPECT_NE(f.view.map().values, map.values) << op.label;

        // Only the locked cell selected: nothing changes and the user is told why.
        f.refusals.clear();
        const MapData before = f.view.map();
        const int steps = f.view.undo_stack()->count();
        f.view.select({1, 1, 1, 1});
        if (std::string(op.label) == "interpolate" || std::string(op.label) == "smooth")
            continue;  // one cell alone is their own refusal or no change
        EXPECT_FALSE(op.run(f.view)) << op.label;
        EXPECT_EQ(f.view.map().values, before.values) << op.label;
        EXPECT_EQ(f.view.undo_stack()->count(), steps) << op.label;
        ASSERT_EQ(f.refusals.size(), 1u) << op.label;
        EXPECT_EQ(f.refusals[0], QString::fromUtf8(LOCKED_CELLS_UNCHANGED)) << op.label;
    }
}

// An edit's result is kept at the table's resolution, so the cell shows what the file will hold.
TEST(MapTableView, EditsAreRoundedToTheTableResolution) {
    const struct {
        std::vector<double> cells;
        std::optional<int> digits;
        double percent;
        const char* shown;
        double held;
    } cases[] = {
        {{63.0, 10.0}, std::nullopt, 10, "69.3", 69.3},
        // 40.403 kept at the two decimals the table had; shown as its cells now use them.
        {{36.73, 10.0}, std::nullopt, 10, "40.4", 40.4},
        {{21.14, 10.0}, 1, 10, "23.3", 23.3},
        {{21.14, 10.0}, 0, 10, "23", 23},
    };
    for (const auto& c : cases) {
        Fixture f;
        MapData map("t", 1, 2, {c.cells});
        map.digits = c.digits;
        f.view.set_map(map);
        f.view.select({0, 0, 0, 0});
        ASSERT_TRUE(f.view.scale_selection(c.percent));
        EXPECT_EQ(f.view.map().values[0][0], c.held) << c.shown;
        EXPECT_EQ(f.cell(0, 0), QString::fromUtf8(c.shown));
        EXPECT_EQ(f.view.copy_selection().trimmed().toStdString(), text::shortest(c.held));
    }
    // A typed value is kept at the resolution too.
    Fixture f;
    MapData map("t", 1, 2, {{23.2, 10.0}});
    map.digits = 1;
    f.view.set_map(map);
    f.model()->setData(f.model()->index(0, 0), "23.25", Qt::EditRole);
    EXPECT_EQ(f.view.map().values[0][0], 23.2);
    EXPECT_EQ(f.cell(0, 0), "23.2");
}

TEST(MapTableView, LockedCellsAndOperatingPoint) {
    Fixture f;
    f.view.select({0, 0, 1, 1});
    f.view.toggle_lock_selection();
    EXPECT_EQ(f.view.locked_cells(), (std::set<CellIndex>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(f.model()->index(1, 1).data(MapTableModel::LOCKED_ROLE).toBool());
    f.view.select({1, 1, 1, 1});
    f.view.toggle_lock_selection();  // all selected locked: unlocks
    EXPECT_EQ(f.view.locked_cells().count({1, 1}), 0u);

    MapData map = small_map();
    map.col_axis = MapAxis{"RPM", "rpm", {1000, 2000, 3000, 4000}};
    map.row_axis = MapAxis{"MAP", "kPa", {30, 60, 90}};
    f.view.set_map(map);
    EXPECT_TRUE(f.view.locked_cells().empty());
    for (int i = 0; i < 10; ++i)
        f.view.set_operating_point(*locate_operating_point(map, 1000 + 300 * i, 45), i * 0.5);
    // Points older than the trail's three seconds are gone.
    EXPECT_EQ(f.view.grid()->trail_size(), 7u);
    EXPECT_EQ(f.view.grid()->operating_point()->col, 3);
    const auto marker = f.view.surface_marker();
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->trail.size(), 7u);
    EXPECT_NEAR(marker->at.x, 2.7, 1e-12);  // 3700 rpm: 70 % of the way from 3000 to 4000
    EXPECT_NEAR(marker->at.y, 0.5, 1e-12);  // 45 kPa: halfway from 30 to 60
    f.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.view));
    const QImage image = f.view.grab().toImage();
    EXPECT_FALSE(image.isNull());
    f.view.clear_operating_point();
    EXPECT_EQ(f.view.grid()->trail_size(), 0u);
    EXPECT_FALSE(f.view.surface_marker());
}

}  // namespace
}  // namespace qz

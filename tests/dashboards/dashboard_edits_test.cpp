/*
 * Runs the dashboard edit functions on small dashboards built here and checks what they hand back:
 * a changed dashboard, the name of an undo step, a refusal text and the index of an added widget.
 * Edits take the dashboard by const reference, so one start value serves many cases. The first two
 * tests send tables of edits through expect_outcomes, which compares the step and refusal texts.
 * The tests after them look into the changed dashboard for places, channels and untouched widgets,
 * and the last one checks the widget's own rectangle.
 */
#include "dashboards/dashboard_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qz {
namespace {

// Places are fractions of the canvas, so a cell size is one too: n * CELL_X is the left edge of
// column n, and 1 - 8 * CELL_X leaves room for exactly eight columns.
constexpr double CELL_X = GRID_X;
constexpr double CELL_Y = GRID_Y;

// The channel goes into both fields, so the same helper also builds a graph that meets the rule of
// 1 to 3 graph channels.
DashboardWidget widget_at(WidgetKind kind, const QRectF& place, std::string channel) {
    DashboardWidget w;
    w.kind = kind;
    w.set_rect(place);
    w.channel = channel;
    w.graph_channels = {channel};
    return w;
}

// A dial on the grid, 8 × 12 cells at cell (16, 9), and a graph below it.
Dashboard two_widgets() {
    Dashboard d;
    d.widgets.push_back(widget_at(WidgetKind::dial,
                                  QRectF(16 * CELL_X, 9 * CELL_Y, 8 * CELL_X, 12 * CELL_Y), "rpm"));
    d.widgets.push_back(widget_at(
        WidgetKind::graph, QRectF(16 * CELL_X, 24 * CELL_Y, 16 * CELL_X, 9 * CELL_Y), "map"));
    return d;
}

// Repeats the first dial until the widget limit is reached. The copies lie on top of each other,
// as the cases that use this depend on the count and not on the places.
Dashboard full() {
    Dashboard d = two_widgets();
    while (d.widgets.size() < MAX_DASHBOARD_WIDGETS) d.widgets.push_back(d.widgets.front());
    return d;
}

// Starts from the same dial that stands at index 0 of two_widgets(), so the settings differ from
// the dashboard's in nothing but what `change` sets. Pass the result to an edit of widget 0.
DashboardWidget dial_with(const std::function<void(DashboardWidget&)>& change) {
    DashboardWidget w = two_widgets().widgets[0];
    change(w);
    return w;
}

// The counterpart for the graph, which stands at index 1: everything but the channel list stays as
// in two_widgets().
DashboardWidget graph_with(std::vector<std::string> channels) {
    DashboardWidget w = two_widgets().widgets[1];
    w.graph_channels = std::move(channels);
    return w;
}

// Places come out of sums and products of cell sizes, so equal places can differ in their last
// bits; the tolerance absorbs that rounding.
bool same_place(const QRectF& a, const QRectF& b) {
    return std::abs(a.x() - b.x()) < 1e-12 && std::abs(a.y() - b.y()) < 1e-12 &&
           std::abs(a.width() - b.width()) < 1e-12 && std::abs(a.height() - b.height()) < 1e-12;
}

// Compared with the refusal as whole strings, so a change of wording in the edits has to be made
// here too.
const std::string BAD_SCALE = "El mínimo debe ser menor que el máximo.";
const std::string BAD_GRAPH = "Una gráfica lleva de 1 a 3 canales.";

// An edit on two_widgets(): the undo step it makes, or why it is refused. A refusal without a
// reason is one the tab says nothing of.
struct EditCase {
    const char* what;
    // Receives the start dashboard, so a case can derive its place from a widget already there.
    // Cases that need a full dashboard ignore the argument and build their own.
    std::function<DashboardEditResult(const Dashboard&)> edit;
    std::string step;  // empty: the dashboard does not change
    // The default lets a case that expects no reason end after its step.
    std::string refusal = {};
};

void expect_outcomes(const std::vector<EditCase>& cases) {
    const Dashboard start = two_widgets();
    for (const EditCase& c : cases) {
        const DashboardEditResult result = c.edit(start);
        // An edit counts as a change exactly when it names an undo step; the two must not drift
        // apart.
        EXPECT_EQ(result.changed(), !c.step.empty()) << c.what;
        EXPECT_EQ(result.step, c.step) << c.what;
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        // Without a change there may be no dashboard to dereference. Where there is one it must
        // differ from the start, or undo would gain a step that does nothing.
        if (result.after) {
            EXPECT_NE(*result.after, start) << c.what;
        }
    }
}

// Widget indices are signed here: with two widgets 0 and 1 exist, while 2 and -1 must come back
// without a change and without a reason.
TEST(DashboardEdits, AddingPlacingCopyingAndDeletingGiveTheirStepOrNothing) {
    expect_outcomes({
        {"add at a place",
         [](const Dashboard& d) { return edits::add_widget(d, WidgetKind::dial, 0.5, 0.5, {}); },
         "Añadir Reloj"},
        {"add in free space",
         [](const Dashboard& d) {
             // No coordinates means that the edit looks for a place itself.
             return edits::add_widget(d, WidgetKind::lamp, std::nullopt, std::nullopt, {});
         },
         "Añadir Piloto"},
        {"add to a full dashboard",
         [](const Dashboard&) { return edits::add_widget(full(), WidgetKind::dial, 0.5, 0.5, {}); },
         ""},
        {"move",
         [](const Dashboard& d) {
             return edits::place_widget(d, 0, d.widgets[0].rect().translated(0.25, 0.0));
         },
         "Mover"},
        {"move past the canvas edge",
         [](const Dashboard& d) {
             // The dial is held at the right and top edges with its size unchanged, so the step is
             // still a move and not a resize.
             return edits::place_widget(d, 0, d.widgets[0].rect().translated(0.9, -0.5));
         },
         "Mover"},
        {"resize",
         [](const Dashboard& d) {
             // Moves only the right and bottom edges; the size changes, and that decides the name
             // of the step.
             return edits::place_widget(d, 0, d.widgets[0].rect().adjusted(0, 0, 0.1, 0.1));
         },
         "Cambiar tamaño"},
        {"resize below the minimum",
         [](const Dashboard& d) {
             // The size is raised to one cell by one cell. That is still smaller than the dial's 8
             // × 12 cells, so the edit is a change.
             return edits::place_widget(
                 d, 0, QRectF(d.widgets[0].rect().topLeft(), QSizeF(0.001, 0.001)));
         },
         "Cambiar tamaño"},
        {"move within the same cells",
         [](const Dashboard& d) {
             // A third of a cell rounds back to the cell the dial came from, so a slight drag
             // leaves no undo step.
             return edits::place_widget(d, 0,
                                        d.widgets[0].rect().translated(CELL_X / 3, -CELL_Y / 3));
         },
         ""},
        {"move a missing widget",
         [](const Dashboard& d) { return edits::place_widget(d, 2, QRectF(0, 0, 0.2, 0.2)); }, ""},
        {"copy", [](const Dashboard& d) { return edits::copy_widget(d, 1); }, "Copiar"},
        {"copy a missing widget", [](const Dashboard& d) { return edits::copy_widget(d, -1); }, ""},
        {"copy in a full dashboard", [](const Dashboard&) { return edits::copy_widget(full(), 0); },
         ""},
        {"delete", [](const Dashboard& d) { return edits::delete_widget(d, 0); }, "Eliminar"},
        {"delete a missing widget", [](const Dashboard& d) { return edits::delete_widget(d, 2); },
         ""},
        {"delete before the first", [](const Dashboard& d) { return edits::delete_widget(d, -1); },
         ""},
    });
}

TEST(DashboardEdits, ConfiguringGivesItsStepOrWhyItIsRefused) {
    expect_outcomes({
        {"configure",
         [](const Dashboard& d) {
             return edits::configure_widget(
                 d, 0, dial_with([](DashboardWidget& w) { w.title = "Motor"; }));
         },
         "Configurar"},
        {"configure a minimum at the maximum",
         [](const Dashboard& d) {
             // Equal limits are refused as well: the minimum has to be strictly below the maximum.
             return edits::configure_widget(
                 d, 0, dial_with([](DashboardWidget& w) { w.minimum = w.maximum; }));
         },
         "", BAD_SCALE},
        {"configure a minimum above the maximum",
         [](const Dashboard& d) {
             return edits::configure_widget(
                 d, 0, dial_with([](DashboardWidget& w) { w.minimum = w.maximum + 1; }));
         },
         "", BAD_SCALE},
        {"configure too many digits",
         [](const Dashboard& d) {
             // Digits run from 0 to MAX_DIGITS inclusive. One more, or -1, is refused with the
             // same text as a bad scale, while MAX_DIGITS itself passes below.
             return edits::configure_widget(
                 d, 0, dial_with([](DashboardWidget& w) { w.digits = MAX_DIGITS + 1; }));
         },
         "", BAD_SCALE},
        {"configure negative digits",
         [](const Dashboard& d) {
             return edits::configure_widget(d, 0,
                                            dial_with([](DashboardWidget& w) { w.digits = -1; }));
         },
         "", BAD_SCALE},
        {"configure the most digits",
         [](const Dashboard& d) {
             return edits::configure_widget(
                 d, 0, dial_with([](DashboardWidget& w) { w.digits = MAX_DIGITS; }));
         },
         "Configurar"},
        {"configure a graph without channels",
         [](const Dashboard& d) { return edits::configure_widget(d, 1, graph_with({})); }, "",
         BAD_GRAPH},
        {"configure a graph with four channels",
         [](const Dashboard& d) {
             return edits::configure_widget(d, 1, graph_with({"rpm", "map", "tps", "clt"}));
         },
         "", BAD_GRAPH},
        {"configure a graph with three channels",
         [](const Dashboard& d) {
             // Three is the largest number of channels accepted; the case before has one more and
             // is refused.
             return edits::configure_widget(d, 1, graph_with({"rpm", "map", "tps"}));
         },
         "Configurar"},
        {"configure the settings it has",
         [](const Dashboard& d) { return edits::configure_widget(d, 0, d.widgets[0]); }, ""},
        {"configure only another place",
         [](const Dashboard& d) {
             // The place in the settings is ignored. With x as the only difference nothing is left
             // to change, so there is neither a step nor a refusal.
             return edits::configure_widget(d, 0, dial_with([](DashboardWidget& w) { w.x = 0; }));
         },
         ""},
        {"configure a missing widget",
         [](const Dashboard& d) { return edits::configure_widget(d, 2, d.widgets[0]); }, ""},
    });
}

// Where each place ends up: on the grid, at least a cell in size, inside the canvas.
TEST(DashboardEdits, PlacesSnapToTheGridInsideTheCanvas) {
    const Dashboard start = two_widgets();
    const QRectF dial = start.widgets[0].rect();
    // Places round to the nearest cell: 0.4 of a cell to the right falls back to 0, 0.6 of a cell
    // down becomes 1. A place that overhangs is pushed back without losing size, so the dial moved
    // by 0.9 ends at x = 1 - width. Only a size over 1 is cut: 2.0 × 3.0 becomes 1 × 1, which fits
    // nowhere but at (0, 0).
    const struct {
        const char* what;
        QRectF asked;
        QRectF placed;
    } cases[] = {
        {"a quarter to the right", dial.translated(0.25, 0), dial.translated(0.25, 0)},
        {"off the grid", dial.translated(0.4 * CELL_X, 0.6 * CELL_Y), dial.translated(0, CELL_Y)},
        {"past the right edge", dial.translated(0.9, 0),
         QRectF(1 - dial.width(), dial.y(), dial.width(), dial.height())},
        {"past the top edge", dial.translated(0, -0.5),
         QRectF(dial.x(), 0, dial.width(), dial.height())},
        {"below the minimum size", QRectF(dial.topLeft(), QSizeF(0.001, 0.001)),
         QRectF(dial.topLeft(), QSizeF(CELL_X, CELL_Y))},
        {"wider than the canvas", QRectF(0.5, 0.5, 2.0, 3.0), QRectF(0, 0, 1, 1)},
    };
    for (const auto& c : cases) {
        const DashboardEditResult result = edits::place_widget(start, 0, c.asked);
        ASSERT_TRUE(result.after) << c.what;
        EXPECT_TRUE(same_place(result.after->widgets[0].rect(), c.placed))
            << c.what << ": " << result.after->widgets[0].x << " " << result.after->widgets[0].y
            << " " << result.after->widgets[0].width << " " << result.after->widgets[0].height;
        // Nothing else changes.
        Dashboard rest = *result.after;
        // With the old place put back the whole dashboard must equal the start, which covers the
        // second widget and the dial's other settings in one comparison.
        rest.widgets[0].set_rect(dial);
        EXPECT_EQ(rest, start) << c.what;
    }
}

TEST(DashboardEdits, AddedWidgetsGoToTheirPlaceOrToFreeSpace) {
    const Dashboard start = two_widgets();
    // At a place: there, snapped, last.
    const DashboardEditResult at = edits::add_widget(start, WidgetKind::digital, 0.51, 0.49, {});
    ASSERT_TRUE(at.after);
    // The index of the new widget: two were there, so the new one is at 2. Being an assertion, it
    // also guards the access to widgets[2] below.
    ASSERT_EQ(at.added, 2);
    const DashboardWidget& digital = at.after->widgets[2];
    EXPECT_EQ(digital.kind, WidgetKind::digital);
    // No channel was passed, so this one is the edit's own choice for a new widget.
    EXPECT_EQ(digital.channel, "rpm");
    // Snapping a place that is already on the grid leaves it as it is, so this holds only if the
    // edit has snapped it.
    EXPECT_TRUE(same_place(digital.rect(), snapped_to_grid(digital.rect())));
    EXPECT_NEAR(digital.x, 0.51, CELL_X);
    EXPECT_NEAR(digital.y, 0.49, CELL_Y);

    // Without one: where it overlaps nothing; a label shows no channel.
    const DashboardEditResult free =
        edits::add_widget(start, WidgetKind::label, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(free.after);
    const DashboardWidget& label = free.after->widgets[2];
    EXPECT_EQ(label.channel, "");
    // The label is shrunk by a hair on each side, so that a shared edge with rounding in it does
    // not count as an overlap.
    for (const DashboardWidget& other : start.widgets)
        EXPECT_FALSE(label.rect().adjusted(1e-6, 1e-6, -1e-6, -1e-6).intersects(other.rect()));

    // With no free space: two cells past the last widget, inside the canvas.
    Dashboard crowded;
    // Covers the whole canvas, which leaves no free space for any new widget.
    crowded.widgets.push_back(widget_at(WidgetKind::dial, QRectF(0, 0, 1, 1), "rpm"));
    // The last widget sets where the new one goes: from cell (8, 6) two cells on is (10, 8).
    crowded.widgets.push_back(
        widget_at(WidgetKind::dial, QRectF(8 * CELL_X, 6 * CELL_Y, 0.25, 0.25), "rpm"));
    const DashboardEditResult stepped =
        edits::add_widget(crowded, WidgetKind::digital, std::nullopt, std::nullopt, {});
    ASSERT_TRUE(stepped.after);
    const DashboardWidget& next = stepped.after->widgets[2];
    EXPECT_NEAR(next.x, 10 * CELL_X, 1e-12);
    EXPECT_NEAR(next.y, 8 * CELL_Y, 1e-12);
}

TEST(DashboardEdits, ACopyGoesOneCellRightAndDownAndADeleteTakesOnlyItsWidget) {
    const Dashboard start = two_widgets();
    const DashboardEditResult copy = edits::copy_widget(start, 0);
    ASSERT_TRUE(copy.after);
    ASSERT_EQ(copy.added, 2);
    // Taken by value, so that its place can be reset below and the rest compared with the
    // original.
    DashboardWidget copied = copy.after->widgets[2];
    EXPECT_TRUE(same_place(copied.rect(), start.widgets[0].rect().translated(CELL_X, CELL_Y)));
    copied.set_rect(start.widgets[0].rect());
    EXPECT_EQ(copied, start.widgets[0]);

    // At the canvas's corner the copy stays inside it.
    Dashboard corner;
    // The dial ends exactly at the right and bottom edges. One cell further would overhang, so the
    // copy is pushed back and lands right on top of its original.
    corner.widgets.push_back(widget_at(
        WidgetKind::dial, QRectF(1 - 8 * CELL_X, 1 - 12 * CELL_Y, 8 * CELL_X, 12 * CELL_Y), "rpm"));
    const DashboardEditResult inside = edits::copy_widget(corner, 0);
    ASSERT_TRUE(inside.after);
    EXPECT_TRUE(same_place(inside.after->widgets[1].rect(), corner.widgets[0].rect()));

    const DashboardEditResult deleted = edits::delete_widget(start, 0);
    ASSERT_TRUE(deleted.after);
    ASSERT_EQ(deleted.after->widgets.size(), 1u);
    // The graph moves up from index 1 to 0, so an index held from before a delete no longer names
    // the same widget.
    EXPECT_EQ(deleted.after->widgets[0], start.widgets[1]);
    EXPECT_FALSE(deleted.added);
}

// A widget configured keeps its place, whatever place the settings carry.
TEST(DashboardEdits, ConfiguringKeepsThePlace) {
    const Dashboard start = two_widgets();
    DashboardWidget settings = start.widgets[0];
    // A place far from the dial's own, so that taking it over could not go unnoticed.
    settings.set_rect(QRectF(0, 0, 1, 1));
    settings.kind = WidgetKind::horizontal_bar;
    // An upper limit alone: the first value of a band is its lower limit, the second its upper
    // one.
    settings.warning = {std::nullopt, 6500.0};
    const DashboardEditResult result = edits::configure_widget(start, 0, settings);
    ASSERT_TRUE(result.after);
    const DashboardWidget& w = result.after->widgets[0];
    EXPECT_EQ(w.rect(), start.widgets[0].rect());
    EXPECT_EQ(w.kind, WidgetKind::horizontal_bar);
    EXPECT_EQ(w.warning, settings.warning);
}

TEST(DashboardWidgetPlace, TheRectangleIsTheFourFractions) {
    DashboardWidget w;
    w.set_rect(QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(w.x, 0.1);
    EXPECT_EQ(w.y, 0.2);
    EXPECT_EQ(w.width, 0.3);
    EXPECT_EQ(w.height, 0.4);
    // QRectF gives x + width as its right edge, without the minus one of the integer QRect, so
    // neighbours share the same value.
    EXPECT_EQ(w.rect().right(), 0.1 + 0.3);
    EXPECT_EQ(w.rect().bottom(), 0.2 + 0.4);
}

}  // namespace
}  // namespace qz

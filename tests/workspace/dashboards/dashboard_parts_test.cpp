// The DASHBOARDS tab's parts: the grid every place snaps to, the refusals the tab
// shows, the settings panel and the list of open dashboards.

#include <gtest/gtest.h>

#include <cmath>

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoCommand>

#include "dashboards/dashboard_defaults.h"
#include "dashboards/dashboard_edits.h"
#include "widgets/dashboard_view.h"
#include "workspace/common/fake_dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/dashboards/dashboard_documents.h"
#include "workspace/dashboards/dashboard_settings_panel.h"
#include "workspace/dashboards/dashboards_tab.h"

namespace qz {
namespace {

// Whatever place a drag ends on, the widget lands on the grid, at least one cell in size, inside
// the canvas.
TEST(DashboardParts, EveryPlaceSnapsOntoTheGridInsideTheCanvas) {
    const auto on_grid = [](double value, double step) {
        return std::abs(value / step - std::round(value / step)) < 1e-9;
    };
    for (int i = 0; i < 200; ++i) {
        const double t = i / 199.0;
        const QRectF place(1.3 * t - 0.15, 0.7 - 1.1 * t, 0.003 + 0.9 * t * t, 1.2 - t);
        const QRectF snapped = snapped_to_grid(place);
        EXPECT_TRUE(on_grid(snapped.x(), GRID_X) && on_grid(snapped.width(), GRID_X)) << i;
        EXPECT_TRUE(on_grid(snapped.y(), GRID_Y) && on_grid(snapped.height(), GRID_Y)) << i;
        EXPECT_GE(snapped.width(), GRID_X - 1e-12) << i;
        EXPECT_GE(snapped.height(), GRID_Y - 1e-12) << i;
        EXPECT_GE(snapped.x(), 0.0) << i;
        EXPECT_GE(snapped.y(), 0.0) << i;
        EXPECT_LE(snapped.right(), 1.0 + 1e-12) << i;
        EXPECT_LE(snapped.bottom(), 1.0 + 1e-12) << i;
    }
}

// A refused setting is told once, under "Widget no válido", and changes nothing.
TEST(DashboardParts, TheTabShowsARefusedSettingsReason) {
    test::FakeDialogs dialogs;
    StatusLines lines{"DESCONECTADO", "", "", ""};
    DashboardsTab tab{dialogs, lines};
    tab.new_dashboard();
    ASSERT_TRUE(tab.add_widget(WidgetKind::graph, 0.1, 0.1));
    const Dashboard before = tab.current_dashboard();
    DashboardWidget graph = before.widgets[0];
    graph.graph_channels.clear();
    EXPECT_FALSE(tab.configure_widget(0, graph));
    graph = before.widgets[0];
    graph.minimum = graph.maximum;
    EXPECT_FALSE(tab.configure_widget(0, graph));
    ASSERT_EQ(dialogs.boxes.size(), 2u);
    EXPECT_EQ(dialogs.boxes[0].title, "Widget no válido");
    EXPECT_EQ(dialogs.boxes[0].text, "Una gráfica lleva de 1 a 3 canales.");
    EXPECT_EQ(dialogs.boxes[1].text, "El mínimo debe ser menor que el máximo.");
    EXPECT_EQ(tab.current_dashboard(), before);
    EXPECT_EQ(tab.undo_stack()->count(), 1);
    EXPECT_EQ(tab.undo_stack()->text(0), "Añadir Gráfica");

    // A widget that is not there is refused without a word.
    EXPECT_FALSE(tab.delete_widget(3));
    EXPECT_FALSE(tab.place_widget(-1, QRectF(0, 0, 0.5, 0.5)));
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

// What the panel shows of a widget it gives back as it was.
TEST(DashboardParts, TheSettingsPanelGivesBackTheWidgetItShows) {
    DashboardSettingsPanel panel;
    DashboardWidget lamp = new_widget(WidgetKind::lamp, 0.2, 0.3, "clt", {});
    lamp.title = "Motor caliente";
    lamp.condition = "clt > 100";
    lamp.alarm = true;
    lamp.warning = {std::nullopt, 95.5};
    const std::vector<std::string> channels = {"rpm", "clt"};
    panel.show_widget(&lamp, channels);
    EXPECT_EQ(panel.settings(lamp, {}), lamp);

    // Without a widget the fields cannot be used.
    const auto fields = [&] {
        std::vector<QWidget*> found;
        for (QWidget* child : panel.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!qobject_cast<QLabel*>(child)) found.push_back(child);
        return found;
    };
    ASSERT_EQ(fields().size(), 17u);
    for (QWidget* field : fields()) EXPECT_TRUE(field->isEnabled());
    panel.show_widget(nullptr, channels);
    for (QWidget* field : fields()) EXPECT_FALSE(field->isEnabled());
}

TEST(DashboardParts, TheOpenDashboardsAreNamedAndComeBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    int renamed = 0;
    {
        DashboardDocuments documents;
        QObject::connect(&documents, &DashboardDocuments::names_changed, [&] { ++renamed; });
        Dashboard titled;
        titled.title = "Banco";
        documents.add(Dashboard{}, {}, false);
        documents.add(titled, {}, false);
        documents.add(Dashboard{}, "/nowhere/pista.qzdash", false);
        EXPECT_EQ(documents.names(), (QStringList{"Sin título", "Banco", "pista.qzdash"}));
        EXPECT_EQ(documents.current_index(), 2);

        ASSERT_TRUE(documents.set_current_index(1));
        EXPECT_FALSE(documents.set_current_index(3));
        documents.current().undo->push(new QUndoCommand("Mover"));
        EXPECT_EQ(documents.names()[1], "Banco *");
        EXPECT_EQ(renamed, 1);
        documents.save(settings);

        documents.close_current();
        EXPECT_EQ(documents.current_index(), 1);
        EXPECT_EQ(documents.names(), (QStringList{"Sin título", "pista.qzdash"}));
    }
    // The unsaved ones come back whole; the missing file is named as lost.
    DashboardDocuments again;
    const auto restored = again.restore(settings, [] { return standard_dashboard(); });
    EXPECT_TRUE(restored.replaced);
    EXPECT_EQ(restored.lost, QStringList{"pista.qzdash"});
    EXPECT_EQ(again.names(), (QStringList{"Sin título", "Banco"}));
    EXPECT_EQ(again.current_index(), 1);
}

}  // namespace
}  // namespace qz

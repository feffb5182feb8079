/*
 * Checks that the live panel's graph settings survive a restart. One panel is changed through its
 * menu and its curve setter, then destroyed together with its settings object; a second panel
 * reads the same file and must show the same choices.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>

#include <memory>

#include "support/temp_dir.h"
#include "workspace/live/live_panel.h"

namespace qz {
namespace {

// Matches the whole text and returns null if no action has it; the callers use the result
// unchecked.
QAction* find_action(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

// The graph's right-click menu sets the automatic scale and the time window; they, and a curve
// chosen for the graph (which names it in the title), come back on the next run.
TEST(LivePanelGraph, MenuChoicesAndCurvesAreRemembered) {
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("settings.ini").string());
    {
        // Leaving this block destroys the panel first and then the settings, whose destructor
        // writes pending changes to the file.
        QSettings settings(file, QSettings::IniFormat);
        LivePanel panel;
        panel.use_settings(&settings);
        EXPECT_FALSE(panel.graph_view().auto_scale);  // fixed ranges by default
        EXPECT_EQ(panel.graph_view().seconds, 0.0);
        // The caller owns the menu it is given, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(panel.graph_menu());
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text();
        EXPECT_EQ(texts, QStringList({"Escala automática", "Últimas 100 muestras", "Últimos 10 s",
                                      "Últimos 30 s", "Últimos 60 s"}));
        EXPECT_TRUE(find_action(*menu, "Últimas 100 muestras")->isChecked());
        find_action(*menu, "Escala automática")->trigger();
        // The window choices exclude one another in effect: 0 seconds stands for the 100-sample
        // default, and this sets 30.
        find_action(*menu, "Últimos 30 s")->trigger();
        EXPECT_TRUE(panel.graph_view().auto_scale);
        EXPECT_EQ(panel.graph_view().seconds, 30.0);

        ASSERT_TRUE(panel.set_graph_curve(0, "tps"));
        auto* title = panel.findChild<QLabel*>("graph_title");
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->text().startsWith("TELEMETRÍA EN TIEMPO REAL · TPS"))
            << title->text().toStdString();
    }
    QSettings settings(file, QSettings::IniFormat);
    LivePanel again;
    again.use_settings(&settings);
    EXPECT_TRUE(again.graph_view().auto_scale);
    EXPECT_EQ(again.graph_view().seconds, 30.0);
    EXPECT_EQ(again.graph_keys()[0], "tps");
    // A newly built menu must tick the restored window, not the default one.
    std::unique_ptr<QMenu> menu(again.graph_menu());
    EXPECT_TRUE(find_action(*menu, "Últimos 30 s")->isChecked());
}

}  // namespace
}  // namespace qz

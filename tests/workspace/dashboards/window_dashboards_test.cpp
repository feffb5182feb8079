// The DASHBOARDS tab inside the window: live samples, files, settings and full screen.
#include <QAction>
#include <QMenuBar>
#include <QSettings>

#include "support/temp_dir.h"
#include "widgets/dashboard_view.h"
#include "workspace/common/window_fixture.h"
#include "workspace/dashboards/dashboards_tab.h"

namespace qz {
namespace {

const QString BENCH_DASHBOARD = QZ_TEST_DATA_DIR "/dashboards/bench_tuner.qzdash";

// The temporary folder gives std::filesystem paths and the window deals in QString; converting in
// one place lets the two be compared.
QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Finds an action by its exact visible text, so a reworded menu entry fails with the text it
// looked for. ADD_FAILURE does not end the test: the caller goes on with null.
QAction* menu_action(MainWindow& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text) return action;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

using DashboardsWindowTest = test::WindowTest;

TEST_F(DashboardsWindowTest, TheTabShowsTheSessionsSamplesAndRaisesItsAlarms) {
    auto* tab = widget<DashboardsTab>("dashboards_tab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tabs()->tabText(tabs()->indexOf(tab)), "DASHBOARDS");
    tabs()->setCurrentWidget(tab);
    // clt is set after reading() has filled the sample, so 108 holds whatever reading() puts
    // there.
    Sample hot = reading(3200, 95, 13.1);
    hot.clt = 108;
    receive(hot);
    tick();
    EXPECT_EQ(status(), "ALARMA · CLT 108 °C");
    EXPECT_EQ(status_color(), COLORS.red);
}

TEST_F(DashboardsWindowTest, ADashboardFileOpensInItsTabFromTheCommandLineAndTheMenu) {
    auto* tab = widget<DashboardsTab>("dashboards_tab");
    // The path goes straight to the window, so no dialog is asked, and the tab comes to the front
    // by itself.
    window->open_files({BENCH_DASHBOARD});
    EXPECT_EQ(current_tab(), "DASHBOARDS");
    EXPECT_EQ(tab->current_path(), BENCH_DASHBOARD);
    EXPECT_EQ(tab->current_dashboard().title, "Banco · mezcla y temperaturas");
    EXPECT_TRUE(dialogs->boxes.empty());

    // From Archivo: the same file again, then a save under a new name.
    test::TempDir dir;
    dialogs->open_answers.push_back(BENCH_DASHBOARD);
    menu_action(*window, "Abrir tablero…")->trigger();
    // Opening a file that is already open adds another dashboard and does not go back to the
    // first: 1 + 1 + 1 = 3.
    EXPECT_EQ(tab->dashboard_count(), 3);  // the standard one and the file twice
    dialogs->save_answers.push_back(q(dir.file("copia.qzdash")));
    menu_action(*window, "Guardar tablero como…")->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir.file("copia.qzdash")));
    // Saving under a new name also moves the dashboard over to that file, so its path is now the
    // copy's.
    EXPECT_EQ(tab->current_path(), q(dir.file("copia.qzdash")));
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(DashboardsWindowTest, FullScreenTakesTheDashboardInFrontElseTheLivePanel) {
    auto* tab = widget<DashboardsTab>("dashboards_tab");
    QAction* full = menu_action(*window, "Pantalla completa");
    ASSERT_TRUE(full->shortcuts().contains(QKeySequence(Qt::Key_F11)));

    // One menu action serves two views, and the tab in front when it is triggered decides which.
    // That is why the tab is chosen before each part.
    tabs()->setCurrentWidget(tab);
    full->trigger();
    EXPECT_TRUE(tab->full_screen());
    EXPECT_FALSE(window->live_full_screen());
    EXPECT_NE(tab->view()->window(), window.get());
    tab->toggle_full_screen();  // Esc or F11 in the dashboard's own window
    EXPECT_FALSE(tab->full_screen());

    tabs()->setCurrentIndex(0);
    full->trigger();
    EXPECT_TRUE(window->live_full_screen());
    EXPECT_FALSE(tab->full_screen());
    // For the live panel the same action is also the way out.
    full->trigger();
    EXPECT_FALSE(window->live_full_screen());
}

// Two windows over one settings file act as two starts. The inner scope destroys the first before
// the second is built, so the second can know the dashboard and the sound only from what was
// saved.
TEST(DashboardsWindowSettings, TheOpenDashboardAndTheAlarmSoundComeBackAtTheNextStart) {
    test::TempDir dir;
    const QString settings_file = q(dir.file("qz.ini"));
    auto open_window = [&] {
        return std::make_unique<MainWindow>(
            std::make_unique<test::FakeDialogs>(),
            std::make_unique<QSettings>(settings_file, QSettings::IniFormat));
    };
    {
        auto window = open_window();
        window->open_files({BENCH_DASHBOARD});
        QAction* sound = menu_action(*window, "Sonido de alarma");
        ASSERT_TRUE(sound->isCheckable());
        // With a settings file that does not exist yet, the sound starts switched off; otherwise
        // the check after the restart would prove nothing.
        EXPECT_FALSE(sound->isChecked());
        sound->setChecked(true);
        EXPECT_TRUE(window->findChild<DashboardsTab*>("dashboards_tab")->alarm_sound());
        window->save_settings();
    }
    auto window = open_window();
    auto* tab = window->findChild<DashboardsTab*>("dashboards_tab");
    ASSERT_EQ(tab->dashboard_count(), 2);
    EXPECT_EQ(tab->current_path(), BENCH_DASHBOARD);
    EXPECT_EQ(tab->current_dashboard().title, "Banco · mezcla y temperaturas");
    EXPECT_TRUE(tab->alarm_sound());
    // The menu's tick has to follow the restored setting as well as the tab does, or the next
    // click would switch the wrong way.
    EXPECT_TRUE(menu_action(*window, "Sonido de alarma")->isChecked());
}

}  // namespace
}  // namespace qz

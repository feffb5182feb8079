// Run by hand under a display (--gtest_also_run_disabled_tests, e.g. through xvfb-run): the
// window connected to the bench simulator answering as the sample definition's ECU, written as
// PNGs into QZ_SHOT_DIR (or the current folder) to be looked at.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>
#include <cmath>
#include <cstdlib>

#include "dashboards/dashboard_defaults.h"
#include "simulator/sim_engine_model.h"
#include "support/temp_dir.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/sim_process.h"
#include "text/number_format.h"
#include "widgets/fuel_analysis_dialog.h"
#include "widgets/map_table_view.h"
#include "widgets/tooltip.h"
#include "workspace/app/qt_translation.h"
#include "workspace/common/window_fixture.h"
#include "workspace/dashboards/dashboards_tab.h"
#include "workspace/logs/log_review_tab.h"
#include "workspace/tune/compare_tab.h"

namespace qz::test {
namespace {

using namespace std::chrono_literals;

// The folder is not created here; if it does not exist, writing the picture fails and save()
// reports it.
QString shot_path(const char* name) {
    const char* dir = std::getenv("QZ_SHOT_DIR");
    return QString(dir ? dir : ".") + "/" + name;
}

// Pending events are handled first so that layout and paint changes are in the picture. A failed
// assertion returns from this helper and marks the test as failed, but the calling test goes on.
void save(QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    ASSERT_TRUE(widget.grab().save(shot_path(name))) << name;
    std::printf("wrote %s\n", qPrintable(shot_path(name)));
}

// QZ_SHOT_SIZE ("1920x1080"), else a 1366 × 768 laptop screen.
QSize shot_size() {
    // "1920x1080" gives two parts. An unset variable gives one empty part, and text that is not a
    // number converts to 0, so both end at the default size below.
    const QStringList parts = QString::fromLocal8Bit(qgetenv("QZ_SHOT_SIZE")).split('x');
    if (parts.size() == 2 && parts[0].toInt() > 0 && parts[1].toInt() > 0)
        return {parts[0].toInt(), parts[1].toInt()};
    return {1366, 768};
}

void run_for(int ms) {
    // The condition never holds, so the wait lasts the full time; its result says nothing and is
    // dropped.
    wait_until([] { return false; }, ms);
}

// A VE table shaped as tuners' are: richer with load, a torque bump mid-range, on the sample
// definition's bins.
MapData ve_table() {
    std::vector<double> rpm, kpa;
    // Subtracting the remainder rounds each step down to a whole hundred: i = 1 gives 500 + 433 -
    // 33 = 900, and i = 15 gives 6900.
    for (int i = 0; i < 16; ++i) rpm.push_back(500 + 433.0 * i - std::fmod(433.0 * i, 100.0));
    // From 20 to 200 kPa in steps of 12.
    for (int i = 0; i < 16; ++i) kpa.push_back(20 + 12 * i);
    std::vector<std::vector<double>> cells(16, std::vector<double>(16));
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            // A bell curve centred between columns 8 and 9: about 0.99 at column 8 and 0.06 at
            // column 0.
            const double torque = std::exp(-std::pow((c - 8.5) / 5.0, 2));
            // The comparison counts as 0 or 1, so the last term adds to rows 9 and up. Cell (0, 0)
            // is 38 + 0.78, rounded to 39; cell (15, 15) is 38 + 39 + 2.58 + 6, rounded to 86.
            cells[std::size_t(r)][std::size_t(c)] =
                std::round(38 + 2.6 * r + 14 * torque + 0.4 * c * (r > 8));
        }
    MapData map("veTable · Speeduino", 16, 16, cells);
    map.col_axis = MapAxis{"RPM", "rpm", rpm};
    map.row_axis = MapAxis{"MAP", "kPa", kpa};
    return map;
}

TEST(WindowScreenshots, DISABLED_ConnectedToTheSimulator) {
    const std::string definition = QZ_SOURCE_ASSET_DIR "/definitions/speeduino.ini";
    // The fixed seed is passed so that runs can be compared. The simulator is declared before the
    // window, so it is still there when the window is destroyed.
    SimProcess sim({"--definition", definition, "--pty", "--seed", "7"});
    // The simulator's first output line is taken as the name of the port to connect to.
    const std::string port = sim.first_line(5000ms);
    ASSERT_FALSE(port.empty());

    auto fake = std::make_unique<FakeDialogs>();
    // The window takes ownership of the dialogs on the next line, so this pointer is valid only
    // while the window lives.
    FakeDialogs* dialogs = fake.get();
    MainWindow window(std::move(fake));
    window.resize(shot_size());
    // Waits out the splash time, with a margin, before the window is used.
    run_for(MainWindow::SPLASH_MS + 300);
    ASSERT_TRUE(window.load_definition_file(QString::fromStdString(definition)));
    auto* connection = window.findChild<ConnectionBar*>();
    connection->refresh_ports();
    connection->choose(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()),
                       QString::fromStdString(port));
    connection->toggle_connection();
    // An information box is accepted; a last box of another kind ends the test before pictures of
    // an unconnected window are taken.
    ASSERT_TRUE(dialogs->boxes.empty() || dialogs->boxes.back().kind == "info");
    run_for(4000);
    save(window, "live_connected_1.png");
    run_for(2000);
    save(window, "live_connected_2.png");

    auto* pages = window.findChild<QTabWidget*>("tabs");
    // Starts at 1 because the first tab has just been saved twice.
    for (int i = 1; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        run_for(500);
        // The pointer from qPrintable belongs to a temporary that lasts until this call ends, so
        // it must not be stored for later use.
        save(window, qPrintable(QString("tab_%1.png").arg(i)));
    }
    pages->setCurrentIndex(0);

    auto* live = window.findChild<LivePanel*>("live_panel");
    live->set_gauge_key(1, "oilPressure");
    run_for(1000);
    // The test owns the menu and deletes it at the end.
    std::unique_ptr<QMenu> gauge_menu(live->gauge_menu(1));
    // popup() returns at once, whereas exec() would hold the test until someone chose an entry.
    gauge_menu->popup(window.findChild<QWidget*>("speed_gauge")->mapToGlobal(QPoint(160, 120)));
    run_for(300);
    save(window, "gauge_choice.png");
    // Grabbing the window draws that window and its children. The menu is a window of its own, so
    // it needs a separate picture.
    save(*gauge_menu, "gauge_menu.png");
    gauge_menu->hide();

    for (QAction* bar : window.menuBar()->actions()) {
        // An entry of the menu bar without a submenu has nothing to open.
        if (!bar->menu()) continue;
        QMenu* menu = bar->menu();
        menu->popup(window.mapToGlobal(QPoint(20, 30)));
        run_for(200);
        // The file name comes from the menu's title in lower case with spaces turned into
        // underscores, so renaming a menu renames its picture.
        save(*menu, qPrintable("menu_" + bar->text().toLower().replace(' ', '_') + ".png"));
        menu->hide();
    }

    auto* tabs = window.findChild<QTabWidget*>("tabs");
    auto* editor = window.findChild<MapEditorTab*>("map_editor_tab");
    editor->set_map(ve_table());
    editor->set_view(MapView::table);
    tabs->setCurrentWidget(editor);
    // The link is still up here, so the two table pictures show different moments of the same
    // stream.
    run_for(2500);
    save(window, "table_point_1.png");
    run_for(1500);
    save(window, "table_point_2.png");
    editor->set_view(MapView::surface_3d);
    run_for(1200);
    save(window, "surface_point.png");

    window.analyze_ve();
    auto* dialog = window.findChild<FuelAnalysisDialog*>("fuel_analysis_dialog");
    // The dialog is found by its object name and used right away, so a missing one has to end the
    // test here.
    ASSERT_NE(dialog, nullptr);
    dialog->resize(1250, 720);
    dialog->run();
    run_for(300);
    save(*dialog, "fuel_analysis_live_buffer.png");
    dialog->close();

    tabs->setCurrentIndex(0);
    window.toggle_live_full_screen();
    run_for(1500);
    save(window, "full_screen.png");
    // The same call leaves full screen again, before the link is closed.
    window.toggle_live_full_screen();
    connection->toggle_connection();
    run_for(300);
}

// What a new user meets first: profile and port chosen from their lists with the pointer resting
// on them (no note may stay), a file dialog in Spanish, a table scaled by 10 %, two tables on
// different bins compared, a curve in 2D and a table with axes in 3D.
TEST(WindowScreenshots, DISABLED_WhatAUserSees) {
    QTranslator* spanish = install_qt_spanish(*QCoreApplication::instance());
    auto fake = std::make_unique<FakeDialogs>();
    MainWindow window(std::move(fake));
    window.resize(shot_size());
    run_for(MainWindow::SPLASH_MS + 300);
    for (const char* name : {"protocol_combo", "port_combo"}) {
        auto* combo = window.findChild<QComboBox*>(name);
        ASSERT_NE(combo, nullptr);
        // The event is built by hand with local, window and global positions, because no real
        // pointer rests on the widget during the run.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(combo, &enter);
        run_for(700);  // the note opens
        QTest::mouseClick(combo, Qt::LeftButton);
        run_for(200);
        combo->showPopup();
        run_for(300);
        // Chooses the last entry. With an empty list the index is -1, which Qt takes as no
        // selection.
        combo->setCurrentIndex(combo->count() - 1);
        combo->hidePopup();
        // As long as the wait that let the note open, so a note that came back after the choice
        // would be counted below.
        run_for(700);
    }
    int notes = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        notes += top->isVisible() && top->objectName() == "qz_hover_note";
    EXPECT_EQ(notes, 0);
    save(window, "user_profile_and_port.png");

    {
        QFileDialog dialog(&window, "Guardar mapa");
        // A native dialog is drawn by the platform, so it could not be grabbed as a widget and
        // would not show Qt's Spanish texts.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter("Mapas MSQ (*.msq)");
        dialog.resize(800, 480);
        dialog.show();
        run_for(400);
        save(dialog, "user_file_dialog.png");
    }

    auto* tabs = window.findChild<QTabWidget*>("tabs");
    auto* editor = window.findChild<MapEditorTab*>("map_editor_tab");
    MapData ve = ve_table();
    // The formula gives 47 for this cell, so 63 stands out from its neighbours.
    ve.values[2][3] = 63.0;
    editor->set_map(ve);
    editor->set_view(MapView::table);
    tabs->setCurrentWidget(editor);
    auto* table = window.findChild<MapTableView*>("map_table_view");
    table->select({0, 0, 5, 7});
    table->scale_selection(10);
    run_for(300);
    save(window, "user_scaled_table.png");

    MapData b = ve_table();
    // Row and column counts, cells and both axes have to shrink together, or the map would
    // contradict itself.
    b.rows = b.cols = 12;
    b.values.resize(12);
    for (auto& row : b.values) row.resize(12);
    b.col_axis->values.resize(12);
    b.row_axis->values.resize(12);
    for (int i = 0; i < 12; ++i) {
        // New bins for the same cell values: rpm runs from 500 to 7100 and pressure from 20 to
        // 196. The cell at row 1, column 1 now stands for 1100 rpm and 36 kPa, where the first
        // table has 900 rpm and 32 kPa.
        b.col_axis->values[std::size_t(i)] = 500 + 600.0 * i;
        b.row_axis->values[std::size_t(i)] = 20 + 16.0 * i;
    }
    auto* compare = window.findChild<CompareTab*>("compare_tab");
    compare->set_map_b(b);
    compare->compare_maps();
    tabs->setCurrentWidget(compare);
    run_for(300);
    save(window, "user_compare_bins.png");

    MapData warmup("warmup · WUE", 10, 1);
    std::vector<double> clt;
    for (int r = 0; r < 10; ++r) {
        // One value per row, from 180 at -40 °C down to 108 at 104 °C. With a single column there
        // is just a row axis to set.
        warmup.values[std::size_t(r)] = {180.0 - 8.0 * r};
        clt.push_back(-40 + 16.0 * r);
    }
    warmup.row_axis = MapAxis{"CLT", "°C", clt};
    editor->set_map(warmup);
    editor->set_view(MapView::curves_2d);
    tabs->setCurrentWidget(editor);
    run_for(300);
    save(window, "user_curve_2d.png");
    editor->set_map(ve_table());
    run_for(200);
    save(window, "user_table_2d.png");
    editor->set_view(MapView::surface_3d);
    run_for(300);
    save(window, "user_surface_3d.png");
    // The application object is shared by the tests of this process, so the translator is taken
    // out again before others run.
    QCoreApplication::removeTranslator(spanish);
}

// Half an hour of the simulator's engine at 10 Hz as a log another program would have written,
// its mixture 8 % off by rpm as a VE table that is off would make it.
std::filesystem::path simulator_drive_log(const std::filesystem::path& folder) {
    sim::EngineModel engine(7, 0.1);
    std::string text = "Time,RPM,MAP,TPS,CLT,AFR,Battery\n";
    // 18000 rows at 0.1 s are 1800 s.
    for (int i = 0; i < 18000; ++i) {
        // Read before next() is called, so the row carries the time from before that call.
        const double t = engine.elapsed_seconds();
        const TelemetryFrame f = engine.next();
        // The factor stays between 0.92 and 1.08: near 1885 rpm the sine is 1 and the mixture
        // reads 8 % high, near 5655 rpm it reads 8 % low.
        const double off = 1.0 + 0.08 * std::sin(f.rpm / 1200.0);
        // The order has to match the heading line, since the columns are told apart by position
        // alone.
        for (double v : {t, f.rpm, f.map_kpa, f.tps, f.clt, f.afr * off, f.battery})
            text += text::fixed(v, 2) + ",";
        // Turns the comma after the last value into the line break, which keeps seven fields per
        // row.
        text.back() = '\n';
    }
    const auto file = folder / "banco_media_hora.csv";
    write_file_bytes(file, text);
    return file;
}

// An MS3-shaped ECU (realtime answers with status 0x01) live, then gone: with reconnection on, the
// window while it tries again (the last values aged); with it off, the lost link.
void ms3_then_gone(bool reconnect, const char* gone_shot) {
    const std::string definition = QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini";
    auto sim = std::make_unique<SimProcess>(
        std::vector<std::string>{"--definition", definition, "--pty", "--seed", "7",
                                 "--status-byte", "0x01", "--faults", "0.05"});
    const std::string port = sim->first_line(5000ms);
    ASSERT_FALSE(port.empty());

    auto fake = std::make_unique<FakeDialogs>();
    MainWindow window(std::move(fake));
    window.resize(shot_size());
    run_for(MainWindow::SPLASH_MS + 300);
    ASSERT_TRUE(window.load_definition_file(QString::fromStdString(definition)));
    // Set before connecting, so the choice already holds when the link is lost.
    window.session().set_auto_reconnect(reconnect);
    auto* connection = window.findChild<ConnectionBar*>();
    connection->refresh_ports();
    connection->choose(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()),
                       QString::fromStdString(port));
    connection->toggle_connection();
    run_for(4000);
    // Up to this point both runs do the same, so one picture of the live window is enough.
    if (reconnect) save(window, "ms3_live.png");
    // Ends the simulator and waits for it to go, then leaves 5 s for the window to notice the loss
    // and for the values to age.
    sim->send(SIGTERM);
    sim->wait(5000ms);
    run_for(5000);
    save(window, gone_shot);
    // The aged card's note, as the pointer resting on it opens it.
    auto* rpm = window.findChild<QLabel*>("card_value_rpm");
    auto* note = rpm->findChild<Tooltip*>();
    note->show();
    run_for(200);
    // Saved if showing the note gave it a window. The two names keep one run from overwriting the
    // other's picture.
    if (note->window())
        save(*note->window(), reconnect ? "aged_note_reconnecting.png" : "aged_note.png");
    note->hide();
    // With reconnection on, the toggle ends the attempts. With it off the link is already down,
    // and a toggle would try to connect again.
    if (reconnect) connection->toggle_connection();
    run_for(300);
}

TEST(WindowScreenshots, DISABLED_Ms3ThenLostLink) {
    ms3_then_gone(true, "reconnecting.png");
}

TEST(WindowScreenshots, DISABLED_Ms3LostLinkWithoutReconnection) {
    ms3_then_gone(false, "lost_link_aged.png");
}

TEST(WindowScreenshots, DISABLED_ReplayedSimulatorLog) {
    // Declared before the window, so the folder with the log outlives the window that reads it.
    TempDir dir;
    const auto log = simulator_drive_log(dir.path());
    auto fake = std::make_unique<FakeDialogs>();
    MainWindow window(std::move(fake));
    window.resize(shot_size());
    run_for(MainWindow::SPLASH_MS + 300);
    auto* tabs = window.findChild<QTabWidget*>("tabs");
    // Taken before opening the log, because the review tab may appear some time later and is
    // recognised by the count going up.
    const int fixed_tabs = tabs->count();
    window.open_files({QString::fromStdString(log.string())});
    ASSERT_TRUE(wait_until([&] { return tabs->count() > fixed_tabs; }, 10000));
    // Gives null if the front tab is of another type, so the check below also proves that the
    // log's tab came to front.
    auto* review = qobject_cast<LogReviewTab*>(tabs->currentWidget());
    ASSERT_NE(review, nullptr);

    auto* editor = window.findChild<MapEditorTab*>("map_editor_tab");
    editor->set_map(ve_table());
    editor->set_view(MapView::table);
    // A stretch with pulls, at twice the pace.
    review->play_pause();
    window.replays().replay()->set_speed(2.0);
    // 1200 s into a log of 1800 s. At twice the pace the 3 s wait covers about 6 s of log, so the
    // replay does not reach its end during the pictures.
    window.replays().replay()->seek(1200.0);
    tabs->setCurrentWidget(editor);
    run_for(3000);
    save(window, "replay_table_1.png");
    run_for(1200);
    save(window, "replay_table_2.png");
    editor->set_view(MapView::surface_3d);
    run_for(1200);
    save(window, "replay_surface.png");

    window.analyze_ve();
    auto* dialog = window.findChild<FuelAnalysisDialog*>("fuel_analysis_dialog");
    ASSERT_NE(dialog, nullptr);
    dialog->resize(1300, 740);
    // The source is chosen by position, so a change in the order of that list changes what is
    // analysed.
    dialog->findChild<QComboBox*>("fuel_source")->setCurrentIndex(1);
    ASSERT_TRUE(dialog->run()) << dialog->status_text().toStdString();
    run_for(300);
    save(*dialog, "fuel_analysis_replayed_log.png");
    // The proposal is applied before closing, so the table can be saved with it afterwards.
    dialog->apply();
    dialog->close();
    editor->set_view(MapView::table);
    run_for(600);
    save(window, "table_after_proposal.png");
    review->stop();
}

// A dashboard designed and saved in one run, opened again by the next start, then shown full
// screen while the simulator streams.
TEST(WindowScreenshots, DISABLED_DashboardFullScreenAfterARestart) {
    SimProcess sim({"--pty", "--seed", "7", "--rate", "20"});
    const std::string port = sim.first_line(5000ms);
    ASSERT_FALSE(port.empty());
    TempDir dir;
    // Both windows get this same settings file; it is the link through which the second finds the
    // first one's dashboard.
    const QString settings_file = QString::fromStdString(dir.file("qz.ini").string());
    const QString saved = QString::fromStdString(dir.file("banco.qzdash").string());
    auto open_window = [&] {
        auto window = std::make_unique<MainWindow>(
            std::make_unique<FakeDialogs>(),
            std::make_unique<QSettings>(settings_file, QSettings::IniFormat));
        window->resize(shot_size());
        run_for(MainWindow::SPLASH_MS + 300);
        return window;
    };
    {
        // The inner block destroys the first window before the second is made, as a restart would.
        auto window = open_window();
        auto* tab = window->findChild<DashboardsTab*>("dashboards_tab");
        window->findChild<QTabWidget*>("tabs")->setCurrentWidget(tab);
        tab->new_dashboard();
        struct Placed {
            WidgetKind kind;
            const char* channel;
            QRectF at;
        };
        // Positions and sizes are fractions of the dashboard's area. The widgets fill it without
        // gaps: the top row's widths are 0.34 + 0.33 + 0.33 = 1 and the bottom row's 0.12 + 0.63 +
        // 0.25 = 1.
        const Placed design[] = {
            {WidgetKind::dial, "rpm", {0.0, 0.0, 0.34, 0.5}},
            {WidgetKind::dial, "map", {0.34, 0.0, 0.33, 0.5}},
            {WidgetKind::digital, "afr", {0.67, 0.0, 0.33, 0.25}},
            {WidgetKind::horizontal_bar, "tps", {0.67, 0.25, 0.33, 0.25}},
            {WidgetKind::vertical_bar, "clt", {0.0, 0.5, 0.12, 0.5}},
            {WidgetKind::graph, "rpm", {0.12, 0.5, 0.63, 0.5}},
            {WidgetKind::digital, "battery", {0.75, 0.5, 0.25, 0.25}},
            {WidgetKind::lamp, "clt", {0.75, 0.75, 0.25, 0.25}},
        };
        for (const Placed& p : design) {
            const auto i = tab->add_widget(p.kind, p.at.x(), p.at.y());
            ASSERT_TRUE(i);
            // A copy: the changes below reach the dashboard through configure_widget().
            DashboardWidget w = tab->current_dashboard().widgets[static_cast<std::size_t>(*i)];
            // Defaults come first, so they cannot replace the graph channels or the lamp's
            // condition and texts set after them.
            apply_channel_defaults(w, p.channel, {});
            if (p.kind == WidgetKind::graph) w.graph_channels = {"rpm", "map", "tps"};
            if (p.kind == WidgetKind::lamp) {
                w.condition = "clt > 60";
                w.on_text = "MOTOR CALIENTE";
                w.off_text = "MOTOR FRÍO";
            }
            tab->configure_widget(*i, w);  // false when the defaults were already the widget's
            // add_widget() was given just the corner; width and height are set here.
            tab->place_widget(*i, p.at);
        }
        tab->set_edit_mode(false);
        ASSERT_TRUE(tab->save_to(saved));
        // Written before the window goes, so that the next one can read which dashboard was open.
        window->save_settings();
    }
    auto window = open_window();
    auto* tab = window->findChild<DashboardsTab*>("dashboards_tab");
    ASSERT_EQ(tab->current_path(), saved);
    auto* connection = window->findChild<ConnectionBar*>();
    connection->refresh_ports();
    // This simulator was started without a definition, so a built-in profile is chosen by its
    // name.
    connection->choose("Speeduino", QString::fromStdString(port));
    connection->toggle_connection();
    window->findChild<QTabWidget*>("tabs")->setCurrentWidget(tab);
    run_for(3000);
    save(*window, "dashboard_in_tab.png");
    window->toggle_full_screen();
    ASSERT_TRUE(tab->full_screen());
    run_for(3000);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Looks for the full-screen window apart from the main one, which is skipped even if it is
        // full screen itself.
        if (!top->isVisible() || top == window.get() || !top->isFullScreen()) continue;
        // A bare X server has no window manager to give a full-screen window the whole screen.
        top->setGeometry(QRect(QPoint(0, 0), shot_size()));
        // Time for the new size to be laid out and for the graph to fill with streamed values.
        run_for(5000);
        save(*top, "dashboard_full_screen.png");
    }
    window->toggle_full_screen();
}

}  // namespace
}  // namespace qz::test

// Every value shown belongs to the session that received it: another definition or profile never
// shows one channel's value under another's name, and a new connection's or replay's first sample
// replaces the last session's values everywhere.

#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "support/fake_ecu.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "telemetry/transport/definition_poller.h"
#include "telemetry/transport/sim_process.h"
#include "text/qt/qt_path.h"
#include "widgets/channel_list_view.h"
#include "widgets/dashboard_view.h"
#include "widgets/scene.h"
#include "workspace/common/window_fixture.h"
#include "workspace/dashboards/dashboards_tab.h"

namespace qz {
namespace {

using namespace std::chrono_literals;

class SessionWindowTest : public test::WindowTest {
protected:
    QTableView* channels_table() const { return widget<QTableView>("channel_table"); }
    ChannelListView* channel_list() const { return window->findChild<ChannelListView*>(); }

    // CANALES's value for the row named `name`; "?" when no row has that name.
    QString channel_value(const QString& name) const {
        const QAbstractItemModel* model = channels_table()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name)
                return model->index(row, 1).data().toString();
        return "?";
    }
    // How many CANALES rows show a value.
    int channels_with_values() const {
        const QAbstractItemModel* model = channels_table()->model();
        int with = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            with += model->index(row, 1).data().toString() != "—";
        return with;
    }
    static int decimals_in(const QString& text) {
        const auto point = text.indexOf('.');
        return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
    }

    // A session with the MS3-shaped ECU through its definition, closed again once its values
    // are on screen.
    void run_ms3_session() {
        ASSERT_TRUE(window->load_definition_file(QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini"));
        test::PtyPair pty;
        test::FakeEcu ecu(pty, session().transport().definition(), {}, 0x01);
        choose_protocol(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()));
        choose_port(QString::fromStdString(pty.slave_path()));
        toggle_and_settle();
        ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
        ASSERT_TRUE(test::wait_until(
            [&] {
                tick();
                return channel_value("coolant") != "—" && channel_value("rpm") != "—" &&
                       card_text("rpm") != "—";
            },
            8000));
        // At the definition's resolution: a scale of 0.1 shows one decimal, rpm whole.
        EXPECT_LE(decimals_in(channel_value("coolant")), 1)
            << channel_value("coolant").toStdString();
        EXPECT_LE(decimals_in(card_text("clt")), 1) << card_text("clt").toStdString();
        EXPECT_EQ(decimals_in(card_text("rpm")), 0) << card_text("rpm").toStdString();
        EXPECT_TRUE(port_line().contains("versión: MS3 Format 0435.14P"));
        ecu.stop();
        toggle_and_settle();
        tick();
    }

    // A short log: ten rows a tenth of a second apart, rpm rising by 100, one column of its own.
    std::filesystem::path short_log() const {
        std::string text = "Time,rpm,map,tps,Boost Duty\r\n";
        for (int row = 0; row < 10; ++row)
            text += "0." + std::to_string(row) + "," + std::to_string(1000 + 100 * row) +
                    ",50,10," + std::to_string(row) + "\r\n";
        test::write_file_bytes(dir.file("tirada.csv"), text);
        return dir.file("tirada.csv");
    }
    // Plays the short log to its end from its review tab.
    void replay_short_log() {
        window->open_files({from_fs_path(short_log())});
        ASSERT_TRUE(test::wait_until(
            [&] { return window->findChild<QPushButton*>("replay_button") != nullptr; }, 5000));
        widget<QComboBox>("replay_speed")->setCurrentText("10×");
        button("replay_button")->click();
        ASSERT_TRUE(window->replays().replaying());
        ASSERT_TRUE(test::wait_until([&] { return window->replays().replay()->finished(); }, 5000));
        tick();
    }

    test::TempDir dir;
};

TEST_F(SessionWindowTest, AnotherDefinitionShowsNoValueOfTheLastOneUnderItsNames) {
    run_ms3_session();
    ASSERT_FALSE(HasFatalFailure());
    const QString rpm_before = card_text("rpm");
    ASSERT_TRUE(window->load_definition_file(QZ_SOURCE_ASSET_DIR "/definitions/speeduino.ini"));
    tick();
    // Not one of the new definition's channels has been received: every row says so, the ones
    // both definitions name too.
    ASSERT_GT(channel_list()->channel_count(), 10);
    EXPECT_EQ(channels_with_values(), 0);
    EXPECT_EQ(channel_value("running"), "—");
    EXPECT_EQ(channel_value("rpm"), "—");
    // Nor has a dashboard lamp on one of them: the last session's value at that channel's
    // place (an rpm) never lights it.
    auto* dashboards = widget<DashboardsTab>("dashboards_tab");
    dashboards->new_dashboard();
    const auto lamp = dashboards->add_widget(WidgetKind::lamp, 0.5, 0.5);
    ASSERT_TRUE(lamp);
    DashboardWidget running = dashboards->current_dashboard().widgets[std::size_t(*lamp)];
    running.channel = "running";
    running.condition.clear();
    ASSERT_TRUE(dashboards->configure_widget(*lamp, running));
    dashboards->set_edit_mode(false);
    tick();
    auto* view = dashboards->findChild<DashboardView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->monitor().states()[std::size_t(*lamp)].value);
    EXPECT_EQ(view->monitor().states()[std::size_t(*lamp)].lit, std::nullopt);
    // A gauge on one of its channels has no value either.
    auto* live = widget<LivePanel>("live_panel");
    ASSERT_TRUE(live->set_gauge_key(1, "coolant"));
    tick();
    EXPECT_FALSE(gauge("speed_gauge")->has_value());
    // The session's own readings stay on their cards until another session brings its own.
    EXPECT_EQ(card_text("rpm"), rpm_before);
}

TEST_F(SessionWindowTest, AnotherProfileShowsNoValueOfTheLastOneUnderItsNames) {
    run_ms3_session();
    ASSERT_FALSE(HasFatalFailure());
    const QString coolant = channel_value("coolant");
    choose_protocol("ELM327");
    tick();
    ASSERT_GT(channel_list()->channel_count(), 50);
    EXPECT_EQ(channels_with_values(), 0);
    EXPECT_EQ(channel_value("PID_44 · Lambda ordenada"), "—");
    // Back on the profile that read them, the session's values are its own again.
    choose_protocol(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()));
    tick();
    EXPECT_EQ(channel_value("coolant"), coolant);
}

TEST_F(SessionWindowTest, AReplayAfterALinkReplacesItsValuesEverywhere) {
    run_ms3_session();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(card_text("battery"), "—");
    EXPECT_TRUE(gauge("speed_gauge")->has_value());  // vss1
    replay_short_log();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(card_text("rpm"), "1900.0");
    EXPECT_EQ(card_text("map"), "50.0");
    // What the log does not hold is no longer shown: not the link's last values.
    for (const char* key : {"clt", "afr", "battery", "advance", "pulse", "iat"})
        EXPECT_EQ(card_text(key), "—") << key;
    EXPECT_FALSE(gauge("speed_gauge")->has_value());
    EXPECT_EQ(label("power_value")->text(), "— CV");
    EXPECT_EQ(channel_value("Boost Duty"), "9.0");
    EXPECT_EQ(channel_value("coolant"), "?");
    // The graph draws the log's rising rpm, not the link's last curves, though the replay ended
    // before a tick saw it play.
    const Scene& graph = widget<SceneView>("live_graph")->scene();
    const auto rpm_curve =
        std::find_if(graph.items.begin(), graph.items.end(), [](const SceneItem& item) {
            const auto* line = std::get_if<LineItem>(&item);
            return line && line->width == 2 && line->color == COLORS.blue;
        });
    ASSERT_NE(rpm_curve, graph.items.end());
    const std::vector<Point>& points = std::get<LineItem>(*rpm_curve).points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_LT(points.back().y, points.front().y);
    // The buffer holds one session: the replay's now.
    EXPECT_EQ(session().samples().source().kind, SampleSource::Kind::replay);
}

TEST_F(SessionWindowTest, ALinkAfterAReplayReplacesItsValuesEverywhere) {
    replay_short_log();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(channel_value("Boost Duty"), "9.0");
    test::PtyPair pty;
    choose_protocol("MegaSquirt / Microsquirt");
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    EXPECT_FALSE(window->replays().replaying());
    // Until the link's first sample the replay's session stays whole, to be exported.
    tick();
    EXPECT_EQ(session().samples().source().kind, SampleSource::Kind::replay);
    pty.write("3000,60,20,85,14.2,13.9\r\n");
    ASSERT_TRUE(test::wait_until(
        [&] {
            tick();
            return card_text("rpm") == "3000.0";
        },
        3000));
    EXPECT_EQ(card_text("map"), "60.0");
    EXPECT_EQ(card_text("clt"), "85.0");
    EXPECT_EQ(card_text("battery"), "13.9");
    EXPECT_EQ(card_text("advance"), "—");
    EXPECT_EQ(session().samples().size(), 1u);
    // CANALES lists what the line delivers, no column of the log.
    EXPECT_TRUE(channel_list()->showing_standard());
    EXPECT_EQ(channel_value("Boost Duty"), "?");
    EXPECT_EQ(channel_value("rpm"), "3000.0");
    toggle_and_settle();
}

TEST_F(SessionWindowTest, ThePortLineNamesTheAdaptersSpeedNotTheLastEcusVersion) {
    run_ms3_session();
    ASSERT_FALSE(HasFatalFailure());
    test::TempDir runtime;
    test::SimProcess sim({"--elm327", "--seed", "4"},
                         {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const QString port = QString::fromStdString(sim.first_line(5s));
    ASSERT_TRUE(port.startsWith("/dev/")) << sim.err_text();
    choose_protocol("ELM327");
    choose_port(port);
    connection()->toggle_connection();
    ASSERT_TRUE(test::wait_until([&] { return session().connected(); }, 20000))
        << (dialogs->boxes.empty() ? "" : dialogs->boxes[0].text.toStdString());
    ASSERT_TRUE(test::wait_until(
        [&] {
            tick();
            return card_text("rpm") != "—" &&
                   session().samples().source().kind == SampleSource::Kind::live;
        },
        10000));
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_TRUE(port_line().startsWith("ELM327 · ELM327 v1.5   |   38400 baud   |   ISO 15765-4"))
        << port_line().toStdString();
    EXPECT_FALSE(port_line().contains("versión")) << port_line().toStdString();
    // The adapter's readings at their formulas' resolution.
    EXPECT_EQ(decimals_in(card_text("rpm")), 0) << card_text("rpm").toStdString();
    EXPECT_LE(decimals_in(card_text("tps")), 1) << card_text("tps").toStdString();
    EXPECT_NE(channel_value("PID_44 · Lambda ordenada"), "?");
    connection()->toggle_connection();
}

// Run by hand under a display (--gtest_also_run_disabled_tests, through xvfb-run at 1920 × 1080):
// each case above as PNGs in QZ_SHOT_DIR.
TEST_F(SessionWindowTest, DISABLED_Shots) {
    const QString folder = qEnvironmentVariable("QZ_SHOT_DIR", ".");
    const auto save = [&](const char* name) {
        for (int i = 0; i < 3; ++i) tick();
        test::wait_until([] { return false; }, 300);
        ASSERT_TRUE(window->grab().save(folder + "/" + name)) << name;
    };
    window->resize(1920, 1080);
    window->show();
    auto* channels = window->findChild<ChannelListView*>("channels_tab");
    run_ms3_session();
    save("sesion_ms3_panel.png");
    tabs()->setCurrentWidget(channels);
    save("sesion_ms3_canales.png");
    ASSERT_TRUE(window->load_definition_file(QZ_SOURCE_ASSET_DIR "/definitions/speeduino.ini"));
    save("sesion_otra_definicion_canales.png");
    tabs()->setCurrentWidget(widget<DashboardsTab>("dashboards_tab"));
    save("sesion_otra_definicion_tablero.png");
    choose_protocol("ELM327");
    tabs()->setCurrentWidget(channels);
    save("sesion_otro_perfil_canales.png");
    replay_short_log();
    tabs()->setCurrentIndex(0);
    save("sesion_reproduccion_tras_enlace.png");
    window->replays().stop();

    test::TempDir runtime;
    test::SimProcess sim({"--elm327", "--seed", "4"},
                         {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const QString port = QString::fromStdString(sim.first_line(5s));
    choose_protocol("ELM327");
    choose_port(port);
    connection()->toggle_connection();
    ASSERT_TRUE(test::wait_until([&] { return session().connected(); }, 20000));
    test::wait_until(
        [&] {
            tick();
            return session().samples().source().kind == SampleSource::Kind::live &&
                   card_text("tps") != "—";
        },
        10000);
    save("sesion_elm327_tras_reproduccion_panel.png");
    tabs()->setCurrentWidget(channels);
    save("sesion_elm327_canales.png");
    connection()->toggle_connection();

    // An alarm that lasts: the header follows its value.
    test::PtyPair pty;
    choose_protocol("MegaSquirt / Microsquirt");
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    tabs()->setCurrentWidget(widget<DashboardsTab>("dashboards_tab"));
    const auto show_line = [&](const char* line, const char* clt) {
        pty.write(line);
        test::wait_until(
            [&] {
                tick();
                return card_text("clt") == clt;
            },
            3000);
    };
    show_line("3000,60,20,108,14.2,13.9\r\n", "108.0");
    save("alarma_108.png");
    show_line("3000,60,20,113.4,14.2,13.9\r\n", "113.4");
    save("alarma_113.png");
    toggle_and_settle();
}

}  // namespace
}  // namespace qz

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <filesystem>
#include <stdexcept>

#include "telemetry/transport/poll_stats.h"
#include "widgets/tooltip.h"

#include "support/fake_ecu.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "widgets/round_gauge.h"
#include "widgets/scene.h"
#include "workspace/common/window_fixture.h"
#include "workspace/live/live_values.h"

namespace qz {
namespace {

using test::WindowTest;

TEST_F(WindowTest, TickShowsTheNewestSample) {
    receive(reading(850.0, 35.0, 14.7));
    tick();
    EXPECT_EQ(card_text("rpm"), "850.0");
    EXPECT_EQ(card_text("map"), "35.0");
    EXPECT_EQ(card_text("afr"), "14.7");
    EXPECT_EQ(card_text("tps"), "12.5");
    // A line profile sends no IAT, advance, pulse width or speed: never a made-up zero.
    for (const char* absent : {"iat", "advance", "pulse"})
        EXPECT_EQ(card_text(absent), "—") << absent;
    EXPECT_EQ(gauge("tacho_gauge")->value(), 850.0);
    EXPECT_EQ(gauge("speed_gauge")->value(), 0.0);
    EXPECT_FALSE(gauge("speed_gauge")->has_value());
    EXPECT_TRUE(gauge("tacho_gauge")->has_value());
    EXPECT_EQ(label("power_value")->text(), "6 CV");
    EXPECT_EQ(label("log_summary")->text(), "1 muestras · registro activo");
    EXPECT_EQ(log_table()->rowCount(), 1);
}

TEST(PowerEntries, OnlyPlainNumbersInRange) {
    Sample s;
    s.rpm = 3000;
    s.map = 100;
    s.afr = 14.7;
    s.delivered = LINE_PROFILE_CHANNELS;
    struct Case {
        const char* displacement;
        const char* ve;
        const char* shown;
    } const cases[] = {
        {"2.0", "85", "55 CV"},    {"2,0", "85", "— CV"},    {"0", "85", "— CV"},
        {"", "85", "— CV"},        {"-1", "85", "— CV"},     {"2.0", "200", "131 CV"},
        {"2.0", "201", "— CV"},    {"2.0", "0", "— CV"},     {"2.0", "-5", "— CV"},
        {"2.0", "", "— CV"},       {" 1.6 ", "85", "44 CV"}, {"2.0", "nan", "— CV"},
        {"2e0", "8.5e1", "55 CV"},
    };
    // Without received rpm, MAP and AFR there is nothing to estimate from.
    Sample partial = s;
    partial.delivered.remove(Channel::afr);
    EXPECT_EQ(power_text(power_estimate_for(partial, "2.0", "85")), "— CV");
    for (const auto& c : cases)
        EXPECT_EQ(power_text(power_estimate_for(s, c.displacement, c.ve)), c.shown)
            << '"' << c.displacement << "\" \"" << c.ve << '"';
}

TEST_F(WindowTest, EditedEntriesChangeThePowerAtTheNextTick) {
    receive(reading(3000, 100, 14.7));
    tick();
    EXPECT_EQ(label("power_value")->text(), "55 CV");
    widget<QLineEdit>("displacement_entry")->setText("2,0");
    EXPECT_EQ(label("power_value")->text(), "55 CV");
    tick();
    EXPECT_EQ(label("power_value")->text(), "— CV");
}

TEST_F(WindowTest, LogAddsOneRowPerNewSampleOnly) {
    receive(reading(1000, 50, 14.7));
    tick();
    ASSERT_EQ(log_table()->rowCount(), 1);
    EXPECT_EQ(log_table()->item(0, 1)->text(), "1000.0");
    EXPECT_EQ(log_table()->item(0, 6)->text(), "13.8");
    EXPECT_EQ(log_table()->item(0, 0)->text().size(), 8);  // HH:MM:SS

    // An idle link: ticks go on, nothing is repeated.
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(log_table()->rowCount(), 1);

    // Three samples between two ticks: one row, for the newest.
    for (double rpm : {1100.0, 1200.0, 1300.0}) receive(reading(rpm, 50, 14.7));
    tick();
    tick();
    ASSERT_EQ(log_table()->rowCount(), 2);
    EXPECT_EQ(log_table()->item(1, 1)->text(), "1300.0");
    EXPECT_EQ(label("log_summary")->text(), "4 muestras · registro activo");
}

TEST_F(WindowTest, LogKeepsTheNewest120Rows) {
    for (int n = 1; n <= 130; ++n) {
        receive(reading(n, 50, 14.7));
        tick();
    }
    ASSERT_EQ(log_table()->rowCount(), 120);
    EXPECT_EQ(log_table()->item(0, 1)->text(), "11.0");
    EXPECT_EQ(log_table()->item(119, 1)->text(), "130.0");
}

TEST_F(WindowTest, ClearEmptiesTheLogAndKeepsThePanel) {
    receive(reading(2000, 60, 13.0));
    tick();
    log()->clear_log();
    EXPECT_EQ(log_table()->rowCount(), 0);
    EXPECT_EQ(session().samples().size(), 0u);
    EXPECT_EQ(label("log_summary")->text(), "0 muestras · registro vacío");
    tick();
    EXPECT_EQ(card_text("rpm"), "2000.0");
    EXPECT_EQ(label("log_summary")->text(), "0 muestras · registro vacío");

    receive(reading(2100, 60, 13.0));
    tick();
    EXPECT_EQ(log_table()->rowCount(), 1);
    EXPECT_EQ(label("log_summary")->text(), "1 muestras · registro activo");
}

TEST_F(WindowTest, GraphWaitsForTwoSamplesThenShowsTheRate) {
    receive(reading(900, 40, 14.0, 1000.0));
    tick();
    EXPECT_NE(label("rate_label")->text(), "Sin muestras ECU válidas");
    const std::size_t waiting_items = widget<SceneView>("live_graph")->scene().size();
    receive(reading(950, 42, 14.1, 1000.5));
    tick();
    EXPECT_TRUE(label("rate_label")->text().contains("2.00 Hz"))
        << label("rate_label")->text().toStdString();
    EXPECT_GT(widget<SceneView>("live_graph")->scene().size(), waiting_items);
}

TEST_F(WindowTest, EmptyPortShowsTheConnectionBox) {
    choose_port("");
    toggle_and_settle();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Conexión no disponible");
    EXPECT_EQ(dialogs->boxes[0].text, "No hay un puerto ECU real seleccionado");
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
    EXPECT_FALSE(session().connected());
}

TEST_F(WindowTest, MissingPortShowsTheSystemReason) {
    choose_port("/dev/qz-no-such-port");
    const QString status_before = status();
    toggle_and_settle();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_TRUE(dialogs->boxes[0].text.startsWith("No se pudo abrir /dev/qz-no-such-port: "));
    EXPECT_EQ(status(), status_before);
    EXPECT_EQ(status_color(), COLORS.muted);
}

TEST_F(WindowTest, LiveLinkOverAPseudoTerminal) {
    test::PtyPair pty;
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    EXPECT_EQ(status(), "CONECTADO · " + QString::fromStdString(pty.slave_path()));
    EXPECT_EQ(status_color(), COLORS.green);
    EXPECT_EQ(button("connect_button")->text(), "Desconectar");
    EXPECT_EQ(port_line(), "MegaSquirt / Microsquirt   |   115200 baud   |   ECU: hardware real");
    // The quick-status box says what is connected and that nothing is written.
    EXPECT_EQ(quick(), "Conectado a " + QString::fromStdString(pty.slave_path()) +
                           " con el perfil MegaSquirt / Microsquirt.\n\nSolo lectura: no se "
                           "escribe nada en la ECU.\n\nLos valores que este perfil no envía se "
                           "muestran como «—».");

    pty.write("850,35,10,80,14.7,12.6\r\n");
    ASSERT_TRUE(test::wait_until([&] { return card_text("rpm") == "850.0"; }, 3000));
    EXPECT_EQ(label("power_value")->text(), "6 CV");
    EXPECT_EQ(log_table()->rowCount(), 1);

    // Choosing another profile while connected changes nothing until the next connect.
    choose_protocol("ELM327");
    toggle_and_settle();
    EXPECT_EQ(status(), "DESCONECTADO · modo seguro");
    EXPECT_EQ(status_color(), COLORS.muted);
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
    EXPECT_EQ(quick(),
              "Conexión cerrada.\n\nLos datos registrados permanecen disponibles para "
              "exportación.\n\nNo se generan datos sintéticos.");
    // "Desconectar": what is on screen is no longer live.
    EXPECT_TRUE(widget<LivePanel>("live_panel")->values_aged());
    EXPECT_EQ(label("rate_label")->text(), "—");
    EXPECT_EQ(port_line(), "MegaSquirt / Microsquirt   |   115200 baud   |   ECU: hardware real");
    EXPECT_EQ(session().samples().size(), 1u);
    EXPECT_EQ(pty.drain_master(std::chrono::milliseconds(50)), "");
}

TEST_F(WindowTest, LostLinkIsShownAndTheSamplesStay) {
    session().set_auto_reconnect(false);  // the lost link as it stays without new attempts
    test::PtyPair pty;
    const QString port = QString::fromStdString(pty.slave_path());
    choose_port(port);
    toggle_and_settle();
    pty.write("1000,50,10,80,14.7,12.6\n");
    ASSERT_TRUE(test::wait_until([&] { return session().samples().size() == 1; }, 3000));
    pty.close_master();
    ASSERT_TRUE(test::wait_until([&] { return status().startsWith("CONEXIÓN"); }, 4000));
    EXPECT_EQ(status(), "CONEXIÓN PERDIDA · " + port);
    EXPECT_EQ(status_color(), COLORS.red);
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
    EXPECT_FALSE(session().connected());
    const QString quick_text = quick();
    EXPECT_TRUE(quick_text.startsWith("Conexión perdida con " + port + ".\n\n"));
    EXPECT_TRUE(
        quick_text.endsWith("\n\nLos datos registrados permanecen disponibles para exportación."));
    EXPECT_EQ(session().samples().size(), 1u);
    EXPECT_TRUE(widget<LivePanel>("live_panel")->values_aged());
    EXPECT_TRUE(gauge("tacho_gauge")->faded());
}

// The port box takes a device path typed in (a pseudo-terminal no enumeration lists) and
// connects to it as to a listed one; blanks around it are not part of the name.
TEST_F(WindowTest, ATypedDevicePathIsConnectedTo) {
    test::PtyPair pty;
    const QString port = QString::fromStdString(pty.slave_path());
    auto* ports = widget<QComboBox>("port_combo");
    ports->clear();
    ports->addItems({"/dev/qz-listed-0", "/dev/qz-listed-1"});
    ASSERT_TRUE(ports->isEditable());
    ports->setEditText("  " + port + " ");
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    EXPECT_EQ(status(), "CONECTADO · " + port);
    EXPECT_EQ(session().port(), port.toStdString());
    toggle_and_settle();

    // A typed name that is no device fails as a listed one does, with the system's reason.
    ports->setEditText("/dev/qz-no-such-port");
    toggle_and_settle();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_TRUE(dialogs->boxes[0].text.startsWith("No se pudo abrir /dev/qz-no-such-port: "));
    ports->setEditText("   ");
    connection()->toggle_connection();
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[1].text, "No hay un puerto ECU real seleccionado");
}

// A stream that stops: after 2 s without a new sample the cards, gauges and power box fade, their
// notes say since when, the rate reads "—" and the graph holds still; the next sample brings
// everything back at once.
TEST_F(WindowTest, AStoppedStreamAgesTheValuesAndANewSampleBringsThemBack) {
    auto* panel = widget<LivePanel>("live_panel");
    double now = 1000.0;
    panel->set_clock([&now] { return now; });
    const QLabel* rpm = label("card_value_rpm");
    const Tooltip* rpm_note = rpm->findChild<Tooltip*>();
    const Tooltip* tacho_note = gauge("tacho_gauge")->findChild<Tooltip*>();
    const Tooltip* power_note = label("power_value")
                                    ->parentWidget()
                                    ->findChild<Tooltip*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(rpm_note && tacho_note && power_note);
    receive(reading(900, 40, 14.0, 1718000000.0));
    tick();
    receive(reading(950, 42, 14.1, 1718000000.1));
    tick();
    const QString live_card = rpm->styleSheet();
    const QString live_power = label("power_value")->styleSheet();
    const std::string live_rpm_note = rpm_note->text();
    const std::string live_tacho_note = tacho_note->text();
    const std::string live_power_note = power_note->text();
    const Scene live_graph = widget<SceneView>("live_graph")->scene();
    EXPECT_TRUE(label("rate_label")->text().startsWith("Frecuencia real de llegada: "));

    now += 1.9;
    tick();
    EXPECT_FALSE(panel->values_aged());
    now += 0.2;  // 2.1 s since the last new sample
    tick();
    ASSERT_TRUE(panel->values_aged());
    EXPECT_EQ(card_text("rpm"), "950.0");  // the last number stays, faded
    EXPECT_NE(rpm->styleSheet(), live_card);
    EXPECT_NE(label("power_value")->styleSheet(), live_power);
    EXPECT_TRUE(gauge("tacho_gauge")->faded());
    EXPECT_EQ(gauge("tacho_gauge")->value(), 950.0);
    EXPECT_EQ(label("rate_label")->text(), "—");
    EXPECT_EQ(widget<SceneView>("live_graph")->scene(), live_graph);
    const QRegularExpression since("\n\nsin datos desde \\d\\d:\\d\\d:\\d\\d$");
    for (const Tooltip* note : {rpm_note, tacho_note, power_note}) {
        EXPECT_TRUE(QString::fromStdString(note->text()).contains(since)) << note->text();
    }
    EXPECT_EQ(rpm_note->text().substr(0, live_rpm_note.size()), live_rpm_note);

    receive(reading(1000, 45, 14.2, 1718000000.2));
    tick();
    EXPECT_FALSE(panel->values_aged());
    EXPECT_EQ(card_text("rpm"), "1000.0");
    EXPECT_EQ(rpm->styleSheet(), live_card);
    EXPECT_EQ(label("power_value")->styleSheet(), live_power);
    EXPECT_FALSE(gauge("tacho_gauge")->faded());
    EXPECT_EQ(rpm_note->text(), live_rpm_note);
    EXPECT_EQ(tacho_note->text(), live_tacho_note);
    EXPECT_EQ(power_note->text(), live_power_note);
    EXPECT_TRUE(label("rate_label")->text().startsWith("Frecuencia real de llegada: "));
    EXPECT_NE(widget<SceneView>("live_graph")->scene(), live_graph);
}

// The link's state ages the values at once, without waiting for the quiet seconds: a lost link,
// its reconnection attempts and a paused or ended replay; a link that is back lets them live.
TEST_F(WindowTest, TheSourceGoingAwayAgesTheValuesAtOnce) {
    auto* panel = widget<LivePanel>("live_panel");
    double now = 1000.0;
    panel->set_clock([&now] { return now; });
    receive(reading(900, 40, 14.0));
    tick();
    ASSERT_FALSE(panel->values_aged());
    emit session().link_lost("/dev/qz-gone", "El dispositivo se desconectó");
    EXPECT_TRUE(panel->values_aged());
    emit session().reconnecting_started("/dev/qz-gone");
    EXPECT_TRUE(panel->values_aged());
    EXPECT_EQ(status(), "RECONECTANDO · /dev/qz-gone");
    EXPECT_TRUE(
        quick().startsWith("Reconectando con /dev/qz-gone…\n\nEl dispositivo se "
                           "desconectó\n\n"))
        << quick().toStdString();
    emit session().reconnected("/dev/qz-gone");
    EXPECT_FALSE(panel->values_aged());
    emit window->replays().playing_changed(false);
    EXPECT_TRUE(panel->values_aged());
    emit window->replays().playing_changed(true);
    EXPECT_FALSE(panel->values_aged());
}

// An MS3-shaped ECU (realtime answers with status 0x01, a few answers missing): values flow, the
// footer names the firmware's own version answer and counts the dropped answers by reason.
TEST_F(WindowTest, AnMs3LinkShowsItsVersionAndItsDroppedAnswers) {
    ASSERT_TRUE(window->load_definition_file(QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini"));
    EXPECT_TRUE(hover().contains("versión: la dice la ECU al conectar")) << hover().toStdString();
    test::PtyPair pty;
    test::FakeEcu ecu(
        pty, session().transport().definition(),
        [](int index, std::string answer) { return index > 0 && index % 5 == 0 ? "" : answer; },
        0x01);
    choose_protocol(QString::fromUtf8(DEFINITION_PROFILE.data(), DEFINITION_PROFILE.size()));
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    EXPECT_TRUE(port_line().contains("versión: MS3 Format 0435.14P")) << port_line().toStdString();
    EXPECT_FALSE(port_line().contains("versión: S"));
    ASSERT_TRUE(test::wait_until(
        [&] {
            tick();
            return port_line().contains("   |   descartados: ");
        },
        8000))
        << port_line().toStdString();
    EXPECT_TRUE(port_line().contains(QString::fromUtf8(drop_reason_text(DropReason::Late).data())));
    EXPECT_TRUE(session().connected());
    EXPECT_NE(card_text("rpm"), "—");
    ecu.stop();
    toggle_and_settle();
    // The counts go with the link; what the firmware said it was stays.
    tick();
    EXPECT_EQ(port_line(),
              "Definición ECU (solo lectura)   |   115200 baud   |   versión: MS3 Format 0435.14P");
}

// A channel the source does not deliver says so in its note; one that it does keeps its own.
TEST_F(WindowTest, CardNotesFollowWhatTheSourceDelivers) {
    const QLabel* iat = label("card_value_iat");
    const QLabel* rpm = label("card_value_rpm");
    const Tooltip* iat_note = iat->findChild<Tooltip*>();
    const Tooltip* rpm_note = rpm->findChild<Tooltip*>();
    ASSERT_TRUE(iat_note && rpm_note);
    receive(reading(900, 40, 14.0));
    tick();
    EXPECT_EQ(iat_note->text(), NOT_DELIVERED_NOTE);
    EXPECT_EQ(rpm_note->text(), channel_info(Channel::rpm).note);

    // A source that delivers IAT (a definition link) shows its value and its own note.
    Sample full = reading(950, 41, 14.1);
    full.delivered.add(Channel::iat);
    full.iat = 31.5;
    receive(full);
    tick();
    EXPECT_EQ(card_text("iat"), "31.5");
    EXPECT_EQ(iat_note->text(), channel_info(Channel::iat).note);
}

// The log follows its newest row until the user scrolls up; then the view holds still.
TEST_F(WindowTest, LogFollowsTheNewestRowUntilScrolledAway) {
    window->resize(1200, 760);
    window->show();
    tabs()->setCurrentWidget(log());
    QTableWidget* table = log_table();
    for (int n = 1; n <= 60; ++n) {
        receive(reading(1000 + n, 50, 14.7));
        tick();
    }
    QApplication::processEvents();
    QScrollBar* bar = table->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(30);
    const QString top_row = table->item(table->rowAt(0), 1)->text();
    for (int n = 61; n <= 80; ++n) {
        receive(reading(1000 + n, 50, 14.7));
        tick();
    }
    EXPECT_EQ(table->item(table->rowAt(0), 1)->text(), top_row);
    // Past the bound the oldest rows go, and the rows looked at stay where they are.
    for (int n = 81; n <= 140; ++n) {
        receive(reading(1000 + n, 50, 14.7));
        tick();
    }
    ASSERT_EQ(table->rowCount(), LogTab::LOG_ROWS);
    EXPECT_EQ(table->item(table->rowAt(0), 1)->text(), top_row);

    bar->setValue(bar->maximum());
    receive(reading(5000, 50, 14.7));
    tick();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A tick that throws is said once, and the next ticks still run.
TEST_F(WindowTest, AFailingTickNeverStopsTheTicks) {
    int failures = 0;
    QObject::connect(&session(), &TelemetrySession::tick_failed, [&] { ++failures; });
    bool thrown = false;
    const auto once = QObject::connect(&session(), &TelemetrySession::ticked, [&] {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("fallo de prueba");
        }
    });
    receive(reading(1000, 50, 14.7));
    tick();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(status(), "ERROR INTERNO · fallo de prueba");
    EXPECT_EQ(status_color(), COLORS.red);
    QObject::disconnect(once);

    receive(reading(1200, 50, 14.7));
    session().start();  // the window's own timer, as after construction
    ASSERT_TRUE(test::wait_until([&] { return card_text("rpm") == "1200.0"; }, 3000));
    EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// A device reached through a name that survives a replug, as /dev/serial/by-id gives: a link
// that the test points at a new pseudo-terminal.
class ReconnectTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        session().set_reconnect_timing(50, 3000);
        port_ = dir_.file("ecu");
        point_at(first_);
        choose_port(QString::fromStdString(port_.string()));
        toggle_and_settle();
        ASSERT_EQ(status(), "CONECTADO · " + port());
        first_.write("900,40,10,80,14.7,12.6\n");
        ASSERT_TRUE(test::wait_until([&] { return session().samples().size() == 1; }, 3000));
    }
    void point_at(const test::PtyPair& pty) {
        std::filesystem::remove(port_);
        std::filesystem::create_symlink(pty.slave_path(), port_);
    }
    QString port() const { return QString::fromStdString(port_.string()); }
    void unplug() {
        first_.close_master();
        ASSERT_TRUE(test::wait_until([&] { return status().startsWith("RECONECTANDO"); }, 4000))
            << status().toStdString();
    }

    test::TempDir dir_;
    std::filesystem::path port_;
    test::PtyPair first_;
};

TEST_F(ReconnectTest, ReplugOpensTheSamePortAgain) {
    unplug();
    EXPECT_EQ(status(), "RECONECTANDO · " + port());
    EXPECT_EQ(status_color(), COLORS.amber);
    EXPECT_FALSE(session().connected());

    test::PtyPair second;
    point_at(second);
    ASSERT_TRUE(test::wait_until([&] { return session().connected(); }, 3000));
    EXPECT_EQ(status(), "CONECTADO · " + port());
    EXPECT_EQ(status_color(), COLORS.green);
    EXPECT_EQ(button("connect_button")->text(), "Desconectar");
    second.write("1500,60,20,85,13.9,13.1\n");
    ASSERT_TRUE(test::wait_until([&] { return card_text("rpm") == "1500.0"; }, 3000));
    EXPECT_EQ(second.drain_master(std::chrono::milliseconds(50)), "");  // still read-only
}

TEST_F(ReconnectTest, DisconnectStopsTheAttempts) {
    unplug();
    toggle_and_settle();
    EXPECT_EQ(status(), "DESCONECTADO · modo seguro");
    EXPECT_FALSE(session().reconnecting());
    test::PtyPair second;
    point_at(second);
    test::wait_until([] { return false; }, 300);  // events run meanwhile
    EXPECT_FALSE(session().connected());
}

TEST_F(ReconnectTest, GivesUpWithTheLostLinkText) {
    session().set_reconnect_timing(50, 200);
    // Gone for good: the name leads nowhere, so a pseudo-terminal that another test opens under
    // the freed number cannot answer the attempts.
    std::filesystem::remove(port_);
    unplug();
    ASSERT_TRUE(test::wait_until([&] { return !session().reconnecting(); }, 3000));
    EXPECT_EQ(status(), "CONEXIÓN PERDIDA · " + port());
    EXPECT_EQ(status_color(), COLORS.red);
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
}

TEST_F(ReconnectTest, TheMenuEntryTurnsItOff) {
    auto* entry = window->findChild<QAction*>("auto_reconnect_action");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    entry->setChecked(false);
    first_.close_master();
    ASSERT_TRUE(test::wait_until([&] { return status().startsWith("CONEXIÓN"); }, 4000));
    test::wait_until([] { return false; }, 200);  // events run meanwhile
    EXPECT_FALSE(session().reconnecting());
    EXPECT_EQ(status(), "CONEXIÓN PERDIDA · " + port());
}

}  // namespace
}  // namespace qz

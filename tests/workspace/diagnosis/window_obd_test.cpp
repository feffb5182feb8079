// The window with the "ELM327" profile: its channels in CANALES, its hover note, the polled
// channels following what is shown, and the DIAGNÓSTICO tab reading a simulated car's codes.
#include <QAbstractItemView>

#include "support/temp_dir.h"
#include "telemetry/obd/allow_list.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/sim_process.h"
#include "widgets/channel_list_view.h"
#include "workspace/app/obd_link_parts.h"
#include "workspace/common/window_fixture.h"
#include "workspace/diagnosis/diagnosis_tab.h"

namespace qz::test {
namespace {

using namespace std::chrono_literals;

// This exact text is looked up in the protocol combo; if no entry carries it, findText gives -1
// and the tooltip compared below reads back empty.
const QString ELM327 = "ELM327";

// Nothing is connected here: the channel list and the polled list are both read from what the
// chosen profile and the gauges set up on their own.
TEST_F(WindowTest, TheAdapterProfileBringsItsChannelsNoteAndPolledList) {
    auto* channels = window->findChild<ChannelListView*>("channels_tab");
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->channel_count(), 0);
    auto* profiles = widget<QComboBox>("protocol_combo");
    // The note is converted with its explicit size, so it need not end in a null character, and as
    // UTF-8 so that accented letters compare equal.
    EXPECT_EQ(profiles->itemData(profiles->findText(ELM327), Qt::ToolTipRole).toString(),
              QString::fromUtf8(obd::PROFILE_NOTE.data(), obd::PROFILE_NOTE.size()));

    choose_protocol(ELM327);
    // The expected count comes from the parameter table itself, so adding a parameter there needs
    // no change here.
    EXPECT_EQ(channels->channel_count(), static_cast<int>(obd::pid_quantities().size()));
    // A parameter of the car on a gauge is polled from then on; the cards' channels always are.
    auto* live = widget<LivePanel>("live_panel");
    // This has to succeed before the list is read, since PID_10 is expected in it only because a
    // gauge now shows it.
    ASSERT_TRUE(live->set_gauge_key(1, "PID_10"));
    const std::vector<std::string> polled = session().transport().obd_channels();
    for (const char* key : {"rpm", "map", "tps", "clt", "afr", "battery", "PID_10"})
        EXPECT_NE(std::find(polled.begin(), polled.end(), key), polled.end()) << key;
    // The counterexample: nothing in this test puts PID_5E on display, so finding it would mean
    // that the list no longer follows what is shown.
    EXPECT_EQ(std::find(polled.begin(), polled.end(), "PID_5E"), polled.end());

    // Moving to another profile must take the adapter's channels away again, back to the 0 seen
    // before it was chosen.
    choose_protocol("MegaSquirt / Microsquirt");
    EXPECT_EQ(channels->channel_count(), 0);
}

TEST_F(WindowTest, ReadingCodesWithoutAnAdapterSaysHowToConnect) {
    auto* tab = widget<DiagnosisTab>("diagnosis_tab");
    EXPECT_EQ(tabs()->tabText(tabs()->indexOf(tab)), "DIAGNÓSTICO");
    // The answer is checked straight after the click with no waiting, so the refusal has to be
    // given within the click itself.
    button("read_codes")->click();
    EXPECT_EQ(label("lamp")->text(), ObdLinkParts::NO_LINK_TEXT);
    // The button must stay usable, or the user could not try again once connected.
    EXPECT_TRUE(button("read_codes")->isEnabled());
}

TEST_F(WindowTest, ASimulatedCarShowsItsAdapterLiveValuesAndCodes) {
    TempDir runtime;
    // The fixed seed goes with the exact codes and VIN expected below. The runtime folder is
    // declared before the process, so it is destroyed after it and outlives it.
    SimProcess sim({"--elm327", "--seed", "4"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    // The simulator's first output line is the path of the port to open. Anything not under /dev/
    // stops the test and prints the simulator's error output.
    const QString port = QString::fromStdString(sim.first_line(5s));
    ASSERT_TRUE(port.startsWith("/dev/")) << sim.err_text();
    choose_protocol(ELM327);
    choose_port(port);
    connection()->toggle_connection();
    // On a timeout the message shows the first dialog's text, if there was one, since that is
    // where a failed connection explains itself.
    ASSERT_TRUE(wait_until([&] { return session().connected(); }, 20000))
        << (dialogs->boxes.empty() ? "" : dialogs->boxes[0].text.toStdString());
    EXPECT_EQ(status(),
              "CONECTADO · " + port + " · ELM327 v1.5 · ISO 15765-4 CAN (11 bits, 500 kbaud)");
    EXPECT_TRUE(quick().contains("Protocolo: ISO 15765-4 CAN (11 bits, 500 kbaud)\nECU: 7E8, 7E9"))
        << quick().toStdString();
    EXPECT_TRUE(port_line().startsWith("ELM327 · ELM327 v1.5   |   38400 baud"))
        << port_line().toStdString();
    // Connecting alone is not relied on for live values: the session is started first, then the
    // rpm card is watched until its "—" placeholder gives way to a reading.
    session().start();
    ASSERT_TRUE(wait_until([&] { return card_text("rpm") != "—"; }, 10000));
    EXPECT_EQ(card_text("pulse"), "—");  // no OBD-II parameter carries it

    button("read_codes")->click();
    // Checked before any wait, while the reading is still under way: the button is off so that a
    // second reading cannot be asked for on top of the first.
    EXPECT_FALSE(button("read_codes")->isEnabled());
    auto* codes = widget<QTableWidget>("codes");
    // Rows appearing in the table are the sign that the reading has ended; the lamp text is
    // printed on a timeout because it also carries the tab's messages.
    ASSERT_TRUE(wait_until([&] { return codes->rowCount() > 0; }, 20000))
        << label("lamp")->text().toStdString();
    // The row count and the number in the lamp text must agree: 5 rows here, "5 códigos" below.
    EXPECT_EQ(codes->rowCount(), 5);
    EXPECT_EQ(codes->item(0, 0)->text(), "P0171");
    EXPECT_EQ(label("lamp")->text(), "Testigo de avería (MIL): ENCENDIDO · 5 códigos");
    EXPECT_TRUE(label("identity")->text().startsWith("VIN: VSSZZZ6JZ9R123456"));
    EXPECT_TRUE(button("read_codes")->isEnabled());
    EXPECT_TRUE(button("export_diagnosis")->isEnabled());
    connection()->toggle_connection();
}

// A diagnosis belongs to the connection that read it: closing the link withdraws it, and the
// next car (other control units, on 29-bit CAN) shows and exports nothing of the last one.
TEST_F(WindowTest, AnotherCarNeverShowsOrExportsTheLastCarsDiagnosis) {
    auto* codes = widget<QTableWidget>("codes");
    // Runs the same steps for each car. An ASSERT inside it returns only from the lambda, so after
    // a failure here the test body still goes on to its own checks.
    const auto read_car = [&](SimProcess& sim) {
        const QString port = QString::fromStdString(sim.first_line(5s));
        choose_protocol(ELM327);
        choose_port(port);
        connection()->toggle_connection();
        ASSERT_TRUE(wait_until([&] { return session().connected(); }, 20000));
        // Checked between connecting and reading. For the second car this is what proves that no
        // row and no export is left over from the first.
        EXPECT_EQ(codes->rowCount(), 0);
        EXPECT_FALSE(button("export_diagnosis")->isEnabled());
        button("read_codes")->click();
        ASSERT_TRUE(wait_until([&] { return codes->rowCount() > 0; }, 20000))
            << label("lamp")->text().toStdString();
        EXPECT_TRUE(button("export_diagnosis")->isEnabled());
    };
    // The first simulator keeps running until the test ends, so each of the two has a runtime
    // folder of its own.
    TempDir first_runtime;
    SimProcess first({"--elm327", "--seed", "4"},
                     {{"XDG_RUNTIME_DIR", first_runtime.path().string()}});
    read_car(first);
    EXPECT_TRUE(label("identity")->text().contains("ECU Motor (7E8)"));
    EXPECT_EQ(codes->item(0, 2)->text(), "Motor (7E8)");

    // A second reading is under way as the link closes: whatever it answers belongs to the
    // closed link and never reaches the tab.
    button("read_codes")->click();
    // No wait may come between the click and this call: the link has to close while the reading is
    // still unanswered.
    connection()->toggle_connection();
    // The condition is never true, so this spends the full 3 s giving a late answer the time to
    // arrive; its result is ignored on purpose.
    wait_until([] { return false; }, 3000);
    // The reading that was cut off must still give the button back, although its answer is never
    // shown.
    EXPECT_TRUE(button("read_codes")->isEnabled());
    EXPECT_EQ(label("lamp")->text(), DiagnosisTab::LINK_CLOSED_TEXT);
    EXPECT_EQ(codes->rowCount(), 0);
    EXPECT_EQ(widget<QTableWidget>("freeze_frame")->rowCount(), 0);
    EXPECT_EQ(widget<QTableWidget>("monitors")->rowCount(), 0);
    EXPECT_EQ(label("identity")->text(), "");
    EXPECT_FALSE(button("export_diagnosis")->isEnabled());
    // The tab must drop the diagnosis it holds, not just blank the widgets.
    EXPECT_FALSE(widget<DiagnosisTab>("diagnosis_tab")->diagnosis());

    TempDir second_runtime;
    SimProcess second({"--elm327", "--seed", "5", "--obd-protocol", "can29"},
                      {{"XDG_RUNTIME_DIR", second_runtime.path().string()}});
    read_car(second);
    const QString identity = label("identity")->text();
    EXPECT_TRUE(identity.contains("ECU Motor (18DAF110)")) << identity.toStdString();
    EXPECT_FALSE(identity.contains("7E8")) << identity.toStdString();
    // "7E" is the common start of the first car's 7E8 and 7E9, so one search catches both: "Motor
    // (7E8)" would fail, while an address such as 18DAF110 passes.
    for (int row = 0; row < codes->rowCount(); ++row)
        EXPECT_FALSE(codes->item(row, 2)->text().contains("7E")) << row;
    connection()->toggle_connection();
}

// A car that refuses requests for several parameters still fills the cards, asked one by one;
// an adapter without a car is a failed connection that says why.
TEST_F(WindowTest, ACarThatRefusesMultiPidShowsValuesAndACarThatIsOffIsAFailedConnection) {
    // Both simulators use this folder, one after the other: the inner block ends the first process
    // before the second starts.
    TempDir runtime;
    {
        SimProcess sim({"--elm327", "--seed", "4", "--car-quirks", "no-multi-pid"},
                       {{"XDG_RUNTIME_DIR", runtime.path().string()}});
        const QString port = QString::fromStdString(sim.first_line(5s));
        ASSERT_TRUE(port.startsWith("/dev/")) << sim.err_text();
        choose_protocol(ELM327);
        choose_port(port);
        connection()->toggle_connection();
        ASSERT_TRUE(wait_until([&] { return session().connected(); }, 20000));
        // The status line has to tell the user that values are asked for one at a time, as its
        // last part.
        EXPECT_TRUE(status().endsWith(" · una petición por PID")) << status().toStdString();
        session().start();
        ASSERT_TRUE(wait_until([&] { return card_text("rpm") != "—"; }, 10000));
        // The map card gets no wait of its own, so its value must have arrived by the time rpm is
        // seen.
        EXPECT_NE(card_text("map"), "—");
        connection()->toggle_connection();
    }
    SimProcess off({"--elm327", "--seed", "4", "--car-quirks", "no-vehicle"},
                   {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const QString port = QString::fromStdString(off.first_line(5s));
    // Taken after the first car was disconnected, so that the failed attempt can be shown to leave
    // the status line as it was.
    const QString status_before = status();
    // Only the port changes; the adapter profile chosen in the block above is still in force.
    choose_port(port);
    // The connection is never going to succeed, so there is no connected state to wait for as in
    // the other tests.
    toggle_and_settle();
    const QString said =
        "El adaptador ELM327 v1.5 responde, pero el vehículo no: ¿está el contacto puesto?";
    EXPECT_FALSE(session().connected());
    EXPECT_EQ(status(), status_before);
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
    // Stops here if no dialog was shown, because calling back() on an empty list is undefined.
    ASSERT_FALSE(dialogs->boxes.empty());
    EXPECT_EQ(dialogs->boxes.back().text, said);
    // The quick panel repeats the dialog's reason after naming the port, so it stays readable once
    // the dialog is closed.
    EXPECT_EQ(quick(), "No se pudo conectar con " + port + ".\n\n" + said);
}

// Run by hand under a display (--gtest_also_run_disabled_tests, through xvfb-run): the live
// panel on a simulated car and its DIAGNÓSTICO tab, as PNGs in QZ_SHOT_DIR, at QZ_SHOT_SIZE
// ("1366x768", else 1920 × 1080).
TEST_F(WindowTest, DISABLED_ShotsOfASimulatedCar) {
    const QString folder = qEnvironmentVariable("QZ_SHOT_DIR", ".");
    // "1366x768" splits into "1366" and "768"; a value that does not give exactly two parts stops
    // the test before any window is resized.
    const QStringList size = qEnvironmentVariable("QZ_SHOT_SIZE", "1920x1080").split('x');
    ASSERT_EQ(size.size(), 2);
    // Pending events are handled before the grab so that the picture holds the latest state. With
    // the default size, "obd_live_panel" is saved as obd_live_panel_1920x1080.png.
    const auto save = [&](const char* name) {
        QCoreApplication::processEvents();
        const QString file = folder + "/" + name + "_" + size.join('x') + ".png";
        ASSERT_TRUE(window->grab().save(file)) << name;
    };
    TempDir runtime;
    SimProcess sim({"--elm327", "--seed", "4"}, {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    const QString port = QString::fromStdString(sim.first_line(5s));
    window->resize(size[0].toInt(), size[1].toInt());
    window->show();
    choose_protocol(ELM327);
    choose_port(port);
    connection()->toggle_connection();
    ASSERT_TRUE(wait_until([&] { return session().connected(); }, 20000));
    session().start();
    // A plain 6 s pause that lets live values build up on the panel before the picture.
    wait_until([] { return false; }, 6000);
    save("obd_live_panel");
    tabs()->setCurrentWidget(widget<DiagnosisTab>("diagnosis_tab"));
    button("read_codes")->click();
    ASSERT_TRUE(wait_until([&] { return widget<QTableWidget>("codes")->rowCount() > 0; }, 20000));
    wait_until([] { return false; }, 500);
    save("obd_diagnosis");
    // Both answers must be queued before the export asks for them: first the three form fields,
    // then the path of the PDF.
    dialogs->fields_answers.push_back(QStringList{"Ana López", "1234 BCD", "123456"});
    dialogs->save_answers.push_back(folder + "/obd_diagnosis_" + size.join('x') + ".pdf");
    widget<DiagnosisTab>("diagnosis_tab")->export_with_dialog();
    tabs()->setCurrentWidget(window->findChild<ChannelListView*>("channels_tab"));
    wait_until([] { return false; }, 1000);
    save("obd_channels");
    // Disconnecting before the last picture shows the tab with its diagnosis withdrawn.
    connection()->toggle_connection();
    tabs()->setCurrentWidget(widget<DiagnosisTab>("diagnosis_tab"));
    wait_until([] { return false; }, 300);
    save("obd_diagnosis_closed");
}

// Run by hand as above: a car that refuses several parameters a request (live values asked one by
// one) and an adapter whose car is off (the message), as PNGs in QZ_SHOT_DIR.
TEST_F(WindowTest, DISABLED_ShotsOfCarQuirks) {
    const QString folder = qEnvironmentVariable("QZ_SHOT_DIR", ".");
    // Here the caller gives the whole file name, extension included, and no size is added because
    // the window is always 1920 × 1080.
    const auto save = [&](const char* name) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->grab().save(folder + "/" + name)) << name;
    };
    TempDir runtime;
    window->resize(1920, 1080);
    window->show();
    choose_protocol(ELM327);
    {
        // The block ends this simulator before the one without a car starts in the same runtime
        // folder.
        SimProcess sim({"--elm327", "--seed", "4", "--car-quirks", "no-multi-pid"},
                       {{"XDG_RUNTIME_DIR", runtime.path().string()}});
        choose_port(QString::fromStdString(sim.first_line(5s)));
        connection()->toggle_connection();
        ASSERT_TRUE(wait_until([&] { return session().connected(); }, 20000));
        session().start();
        wait_until([] { return false; }, 6000);
        save("obd_no_multi_pid.png");
        connection()->toggle_connection();
    }
    SimProcess off({"--elm327", "--seed", "4", "--car-quirks", "no-vehicle"},
                   {{"XDG_RUNTIME_DIR", runtime.path().string()}});
    choose_port(QString::fromStdString(off.first_line(5s)));
    // The attempt fails by design, so the test lets it settle and then pictures the message it
    // left.
    toggle_and_settle();
    wait_until([] { return false; }, 500);
    save("obd_no_vehicle.png");
}

}  // namespace
}  // namespace qz::test

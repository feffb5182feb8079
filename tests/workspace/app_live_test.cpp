/*
 * Follows live readings from their arrival to the cards, gauges, power label, log table and graph,
 * and checks how a serial link opens, closes and breaks. Most tests hand samples over with
 * receive_sample and then call refresh_live_ui themselves, because the display changes at a tick
 * and not on arrival. The two link tests instead write text lines into a pseudo-terminal and run
 * the event loop until the window reacts, so they cover the whole path from port to screen.
 */
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "support/pty_pair.h"
#include "widgets/round_gauge.h"
#include "widgets/scene.h"
#include "workspace/app_fixture.h"
#include "workspace/live_values.h"

namespace qz {
namespace {

using test::AppTest;

TEST_F(AppTest, TickShowsTheNewestSample) {
    app->receive_sample(reading(850.0, 35.0, 14.7));
    app->refresh_live_ui();
    EXPECT_EQ(card_text("rpm"), "850.0");
    EXPECT_EQ(card_text("map"), "35.0");
    EXPECT_EQ(card_text("afr"), "14.7");
    // The call passes only rpm, map and afr; the 12.5 comes from the fixed values that reading()
    // fills in.
    EXPECT_EQ(card_text("tps"), "12.5");
    // Fields the reading leaves at zero show a bare "0", without the decimal that measured values
    // get.
    for (const char* zero : {"iat", "advance", "pulse"}) EXPECT_EQ(card_text(zero), "0") << zero;
    EXPECT_EQ(app->tacho_gauge->value(), 850.0);
    EXPECT_EQ(app->speed_gauge->value(), 0.0);
    EXPECT_EQ(app->hp_value_label->text(), "6 CV");
    EXPECT_EQ(app->log_summary->text(), "1 muestras · registro activo");
    EXPECT_EQ(app->log_tree->rowCount(), 1);
}

// Needs no window: the entry texts go straight into the estimate, and its result into the label
// text. A refused entry gives a dash instead of a number. The table fixes the limits: a VE of 200
// passes while 201, 0 and -5 do not, and a displacement of 0 or -1 is refused. Spaces around a
// number are accepted, as is an exponent ("2e0" with "8.5e1" equals 2.0 with 85), but a decimal
// comma, an empty text and "nan" are not.
TEST(PowerEntries, OnlyPlainNumbersInRange) {
    Sample s;
    s.rpm = 3000;
    s.map = 100;
    s.afr = 14.7;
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
    for (const auto& c : cases)
        EXPECT_EQ(power_text(power_estimate_for(s, c.displacement, c.ve)), c.shown)
            << '"' << c.displacement << "\" \"" << c.ve << '"';
}

TEST_F(AppTest, EditedEntriesChangeThePowerAtTheNextTick) {
    app->receive_sample(reading(3000, 100, 14.7));
    app->refresh_live_ui();
    EXPECT_EQ(app->hp_value_label->text(), "55 CV");
    app->displacement_var->set("2,0");
    // Setting the entry does not recompute anything by itself; the old power stays until the next
    // tick reads the new text.
    EXPECT_EQ(app->hp_value_label->text(), "55 CV");
    app->refresh_live_ui();
    EXPECT_EQ(app->hp_value_label->text(), "— CV");
}

TEST_F(AppTest, LogAddsOneRowPerNewSampleOnly) {
    app->receive_sample(reading(1000, 50, 14.7));
    app->refresh_live_ui();
    ASSERT_EQ(app->log_tree->rowCount(), 1);
    EXPECT_EQ(app->log_tree->item(0, 1)->text(), "1000.0");
    EXPECT_EQ(app->log_tree->item(0, 6)->text(), "13.8");
    EXPECT_EQ(app->log_tree->item(0, 0)->text().size(), 8);  // HH:MM:SS

    // An idle link: ticks go on, nothing is repeated.
    for (int i = 0; i < 5; ++i) app->refresh_live_ui();
    EXPECT_EQ(app->log_tree->rowCount(), 1);

    // Three samples between two ticks: one row, for the newest.
    for (double rpm : {1100.0, 1200.0, 1300.0}) app->receive_sample(reading(rpm, 50, 14.7));
    // The second tick finds no sample newer than the one just logged, so the count must stay at
    // two rows.
    app->refresh_live_ui();
    app->refresh_live_ui();
    ASSERT_EQ(app->log_tree->rowCount(), 2);
    EXPECT_EQ(app->log_tree->item(1, 1)->text(), "1300.0");
    // The summary counts samples received, 1 + 3 = 4, although the table has only two rows.
    EXPECT_EQ(app->log_summary->text(), "4 muestras · registro activo");
}

// Each sample gets its own tick, so 130 rows are produced and the oldest ten go: the first row
// left is sample 11 and the last, at index 119, is sample 130.
TEST_F(AppTest, LogKeepsTheNewest120Rows) {
    for (int n = 1; n <= 130; ++n) {
        app->receive_sample(reading(n, 50, 14.7));
        app->refresh_live_ui();
    }
    ASSERT_EQ(app->log_tree->rowCount(), 120);
    EXPECT_EQ(app->log_tree->item(0, 1)->text(), "11.0");
    EXPECT_EQ(app->log_tree->item(119, 1)->text(), "130.0");
}

TEST_F(AppTest, ClearEmptiesTheLogAndKeepsThePanel) {
    app->receive_sample(reading(2000, 60, 13.0));
    app->refresh_live_ui();
    app->clear_log();
    EXPECT_EQ(app->log_tree->rowCount(), 0);
    EXPECT_EQ(app->samples.size(), 0u);
    EXPECT_EQ(app->log_summary->text(), "0 muestras · registro vacío");
    // Clearing drops the samples but not the last reading on the panel. This tick must neither
    // blank the cards nor bring the cleared sample back into the summary.
    app->refresh_live_ui();
    EXPECT_EQ(card_text("rpm"), "2000.0");
    EXPECT_EQ(app->log_summary->text(), "0 muestras · registro vacío");

    app->receive_sample(reading(2100, 60, 13.0));
    app->refresh_live_ui();
    EXPECT_EQ(app->log_tree->rowCount(), 1);
    EXPECT_EQ(app->log_summary->text(), "1 muestras · registro activo");
}

TEST_F(AppTest, GraphWaitsForTwoSamplesThenShowsTheRate) {
    // The last argument is the timestamp in seconds. A rate needs an interval, so one sample only
    // replaces the initial "no samples" text; the second comes 0.5 s later, and 1 / 0.5 gives the
    // 2.00 Hz expected below.
    app->receive_sample(reading(900, 40, 14.0, 1000.0));
    app->refresh_live_ui();
    EXPECT_NE(app->rate_var->get(), "Sin muestras ECU válidas");
    // Size of the scene with a single sample, kept to show that the second one makes the graph
    // draw more items.
    const std::size_t waiting_items = app->live_canvas->scene().size();
    app->receive_sample(reading(950, 42, 14.1, 1000.5));
    app->refresh_live_ui();
    EXPECT_TRUE(app->rate_var->get().contains("2.00 Hz")) << app->rate_var->get().toStdString();
    EXPECT_GT(app->live_canvas->scene().size(), waiting_items);
}

TEST_F(AppTest, EmptyPortShowsTheConnectionBox) {
    app->port_var->set("");
    app->toggle_connection();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Conexión no disponible");
    EXPECT_EQ(dialogs->boxes[0].text, "No hay un puerto ECU real seleccionado");
    EXPECT_EQ(app->connect_btn->text(), "Conectar");
    EXPECT_FALSE(app->transport->connected());
}

TEST_F(AppTest, MissingPortShowsTheSystemReason) {
    app->port_var->set("/dev/qz-no-such-port");
    const QString status = app->status_var->get();
    app->toggle_connection();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    // Only the beginning is compared, because the rest of the message is the reason given by the
    // system.
    EXPECT_TRUE(dialogs->boxes[0].text.startsWith("No se pudo abrir /dev/qz-no-such-port: "));
    EXPECT_EQ(app->status_var->get(), status);
    EXPECT_EQ(app->status_colour(), COLORS.muted);
}

TEST_F(AppTest, LiveLinkOverAPseudoTerminal) {
    test::PtyPair pty;
    app->port_var->set(QString::fromStdString(pty.slave_path()));
    app->toggle_connection();
    // The message after << is evaluated only on failure, so boxes[0] is not read while the list is
    // empty.
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    EXPECT_EQ(app->status_var->get(), "CONECTADO · " + QString::fromStdString(pty.slave_path()));
    EXPECT_EQ(app->status_colour(), COLORS.green);
    EXPECT_EQ(app->connect_btn->text(), "Desconectar");
    EXPECT_EQ(app->footer_var->get(),
              "MegaSquirt / Microsquirt   |   115200 baud   |   ECU: hardware real");

    pty.write("850,35,10,80,14.7,12.6\r\n");
    // No refresh is called here: the wait runs the event loop, and the window's own ticks must
    // bring the reading to the card.
    ASSERT_TRUE(test::wait_until([&] { return card_text("rpm") == "850.0"; }, 3000));
    EXPECT_EQ(app->hp_value_label->text(), "6 CV");
    // Several ticks may have run during the wait, yet one received line still means one row.
    EXPECT_EQ(app->log_tree->rowCount(), 1);

    // Choosing another profile while connected changes nothing until the next connect.
    app->protocol_var->set("ELM327");
    app->toggle_connection();
    EXPECT_EQ(app->status_var->get(), "DESCONECTADO · modo seguro");
    EXPECT_EQ(app->status_colour(), COLORS.muted);
    EXPECT_EQ(app->connect_btn->text(), "Conectar");
    EXPECT_EQ(app->quick_status->toPlainText(),
              "Conexión cerrada.\n\nLos datos registrados permanecen disponibles para "
              "exportación.\n\nNo se generan datos sintéticos.");
    // The footer keeps naming the profile the link was opened with, although protocol_var now
    // holds ELM327.
    EXPECT_EQ(app->footer_var->get(),
              "MegaSquirt / Microsquirt   |   115200 baud   |   ECU: hardware real");
    EXPECT_EQ(app->samples.size(), 1u);
    // Nothing may have arrived at the master end during the whole session: connecting, reading and
    // disconnecting send no bytes to the ECU.
    EXPECT_EQ(pty.drain_master(std::chrono::milliseconds(50)), "");
}

TEST_F(AppTest, LostLinkIsShownAndTheSamplesStay) {
    test::PtyPair pty;
    const QString port = QString::fromStdString(pty.slave_path());
    app->port_var->set(port);
    app->toggle_connection();
    // Ends in a bare line feed, where the test above uses carriage return and line feed; both must
    // be accepted.
    pty.write("1000,50,10,80,14.7,12.6\n");
    // The sample has to be in before the master closes, or the check that samples survive the loss
    // would have nothing to count.
    ASSERT_TRUE(test::wait_until([&] { return app->samples.size() == 1; }, 3000));
    pty.close_master();
    // "CONEXIÓN" cannot match the earlier "CONECTADO" status, so the wait ends only once the loss
    // is shown.
    ASSERT_TRUE(
        test::wait_until([&] { return app->status_var->get().startsWith("CONEXIÓN"); }, 4000));
    EXPECT_EQ(app->status_var->get(), "CONEXIÓN PERDIDA · " + port);
    EXPECT_EQ(app->status_colour(), COLORS.red);
    EXPECT_EQ(app->connect_btn->text(), "Conectar");
    EXPECT_FALSE(app->transport->connected());
    const QString quick = app->quick_status->toPlainText();
    EXPECT_TRUE(quick.startsWith("Conexión perdida con " + port + ".\n\n"));
    EXPECT_TRUE(
        quick.endsWith("\n\nLos datos registrados permanecen disponibles para exportación."));
    EXPECT_EQ(app->samples.size(), 1u);
}

}  // namespace
}  // namespace qz

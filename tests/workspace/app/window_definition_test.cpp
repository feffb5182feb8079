/*
 * Drives the window through loading an ECU definition and through what depends on it: the texts
 * that describe it, a tune opened later and a live connection. The tests that go through the file
 * dialog queue a path in the fake dialogs before the call that asks for it, then read the status
 * line, the hover text, the quick text and the recorded boxes. With no path queued the dialog
 * counts as cancelled. The last test connects to a simulator process started with the same
 * definition that the window loads.
 */
#include <QAction>
#include <QPlainTextEdit>
#include <filesystem>
#include <string>

#include "maps/tune/tune_model.h"
#include "support/temp_dir.h"
#include "telemetry/transport/sim_process.h"
#include "workspace/common/window_fixture.h"
#include "workspace/session/definition_state.h"
#include "workspace/tune/tune_tab.h"

namespace qz {
namespace {

using test::WindowTest;

QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Closes the quick text whether or not the definition declares an identity.
const char* const QUICK_TAIL =
    "\n\nLa definición se usa para identificar el firmware; el transporte continúa en modo "
    "lectura.";

// The signature stands in the first [MegaTune] and versionInfo in the second, so both halves of a
// repeated section must be read. The text after ";" is not part of the signature, and MTversion is
// not taken for the version. The sections are MegaTune, TunerStudio and Constants, hence 3.
TEST_F(WindowTest, DefinitionLoadedIsShownInThreePlaces) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("ecu.ini"),
                           "[MegaTune]\n"
                           "   signature = \"QZ demo 1.2\" ; answered to Q\n"
                           "   MTversion = 2.25\n"
                           "[TunerStudio]\n"
                           "   iniSpecVersion = 3.64\n"
                           "[Constants]\n"
                           "   nPages = 1\n"
                           "[MegaTune]\n"
                           "   versionInfo = \"QZ demo v1\"\n");
    dialogs->open_answers.push_back(q(dir.file("ecu.ini")));
    window->load_definition();

    ASSERT_EQ(dialogs->open_types.size(), 1u);
    ASSERT_EQ(dialogs->open_types[0].size(), 2u);
    EXPECT_EQ(dialogs->open_types[0][0].label, "Definición ECU");
    EXPECT_EQ(dialogs->open_types[0][0].pattern, "*.ini");
    EXPECT_EQ(dialogs->open_types[0][1].label, "Todos");
    EXPECT_EQ(dialogs->open_types[0][1].pattern, "*.*");
    EXPECT_TRUE(dialogs->boxes.empty());

    ASSERT_TRUE(window->definition());
    EXPECT_EQ(window->definition()->signature(), "QZ demo 1.2");
    EXPECT_EQ(status(), "DEFINICIÓN CARGADA · QZ demo 1.2");
    EXPECT_EQ(hover(), "Firmware: QZ demo 1.2 · versión: QZ demo v1 · INI spec 3.64");
    // The repeated section counts once.
    EXPECT_EQ(quick(),
              QString("Definición ECU cargada.\n\nFirma: QZ demo 1.2\nVersión: QZ demo v1\n"
                      "Secciones: 3") +
                  QUICK_TAIL);
}

// The section's letter case matters: "[megatune]" declares a signature that is not found, while
// the unquoted one under "[MegaTune]" in good.ini further down is. Both headers still count as
// sections, the blank "[ ]" included, which gives 2.
TEST_F(WindowTest, DefinitionWithoutIdentityShowsWhatIsMissing) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("anon.ini"), "[megatune]\nsignature = x\n[ ]\n");
    dialogs->open_answers.push_back(q(dir.file("anon.ini")));
    window->load_definition();
    EXPECT_EQ(status(), "DEFINICIÓN CARGADA · firma no declarada");
    EXPECT_EQ(hover(),
              "Firmware: firma no declarada · versión: versión no declarada · INI spec n/d");
    EXPECT_EQ(quick(), QString("Definición ECU cargada.\n\nFirma: firma no declarada\n"
                               "Versión: versión no declarada\nSecciones: 2") +
                           QUICK_TAIL);
}

// Asks only that signature, version and spec version are present, not what they say, so the
// shipped file can move to another release without a change here.
TEST_F(WindowTest, SampleDefinitionShippedWithTheProgramLoads) {
    dialogs->open_answers.push_back(
        q(std::filesystem::path(QZ_SOURCE_ASSET_DIR) / "definitions" / "speeduino.ini"));
    window->load_definition();
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_TRUE(window->definition());
    EXPECT_FALSE(window->definition()->signature().empty());
    EXPECT_FALSE(window->definition()->version().empty());
    EXPECT_FALSE(window->definition()->ini_spec_version().empty());
    EXPECT_TRUE(status().startsWith("DEFINICIÓN CARGADA · "));
}

// Covers a file with keys but no section, an empty file and one that doesn't exist. The first two
// share a message, since neither has a section.
TEST_F(WindowTest, UnreadableDefinitionChangesNothing) {
    test::TempDir dir;
    test::write_file_bytes(dir.file("keys.ini"), "signature = \"abc\"\nkey = 5\n");
    test::write_file_bytes(dir.file("empty.ini"), "");
    // A definition loaded first must survive the failures after it.
    test::write_file_bytes(dir.file("good.ini"), "[MegaTune]\nsignature = good\n");
    dialogs->open_answers.push_back(q(dir.file("good.ini")));
    window->load_definition();
    const QString status_before = status();
    const QString hover_before = hover();
    const QString quick_before = quick();

    struct Case {
        const char* file;
        QString text;  // empty: the system's message, whatever it is
    };
    const Case cases[] = {
        {"keys.ini", "No se encontraron secciones de definición ECU"},
        {"empty.ini", "No se encontraron secciones de definición ECU"},
        {"missing.ini", {}},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the single box expected below belongs to this row.
        dialogs->boxes.clear();
        dialogs->open_answers.push_back(q(dir.file(c.file)));
        window->load_definition();
        ASSERT_EQ(dialogs->boxes.size(), 1u) << c.file;
        EXPECT_EQ(dialogs->boxes[0].kind, "error");
        EXPECT_EQ(dialogs->boxes[0].title, "Definición no válida") << c.file;
        if (c.text.isEmpty())
            EXPECT_FALSE(dialogs->boxes[0].text.isEmpty()) << c.file;
        else
            EXPECT_EQ(dialogs->boxes[0].text, c.text) << c.file;
        // The failed load must leave the earlier definition in place, and the three texts with it.
        ASSERT_TRUE(window->definition());
        EXPECT_EQ(window->definition()->signature(), "good");
        EXPECT_EQ(status(), status_before);
        EXPECT_EQ(hover(), hover_before);
        EXPECT_EQ(quick(), quick_before);
    }

    // Cancelled: nothing shown, nothing changed.
    dialogs->boxes.clear();
    // The rows above used up the queued answers, so this call gets none.
    window->load_definition();
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(status(), status_before);
}

// The definition is read when it is loaded, once: a tune opened afterwards is read against that
// reading, and the channels follow the tune, even when the file is no longer there.
TEST_F(WindowTest, ATuneOpenedLaterIsReadAgainstTheLoadedDefinition) {
    test::TempDir dir;
    const std::filesystem::path data(QZ_TEST_DATA_DIR);
    // A copy is loaded because the test deletes the file, and the shared test data must stay.
    std::filesystem::copy_file(data / "definitions" / "tune_little.ini", dir.file("ecu.ini"));
    ASSERT_TRUE(window->load_definition_file(q(dir.file("ecu.ini"))));
    // With the file gone, any later attempt to read it again would fail, so what follows can only
    // rest on the first reading.
    std::filesystem::remove(dir.file("ecu.ini"));

    QAction* open_tune = nullptr;
    // The action is found by its visible text; if that text changes, the assertion below stops the
    // test before the null pointer is used.
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == "Abrir tune…") open_tune = action;
    ASSERT_NE(open_tune, nullptr);
    dialogs->open_answers.push_back(q(data / "tunes" / "whole_tune.msq"));
    open_tune->trigger();
    EXPECT_TRUE(dialogs->boxes.empty());
    const TuneTab* tune = widget<TuneTab>("tune_tab");
    ASSERT_NE(tune->tune(), nullptr);
    EXPECT_TRUE(tune->tune()->has_definition());
    const auto* state = window->findChild<DefinitionState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->channels_from_tune());
}

const QString DEFINITION_PROFILE_TEXT = "Definición ECU (solo lectura)";

// A port is chosen too, so that the missing definition is what stops the connection. The button
// still offering "Conectar" shows that no link was begun.
TEST_F(WindowTest, DefinitionProfileWithoutADefinitionSaysToLoadOne) {
    choose_protocol(DEFINITION_PROFILE_TEXT);
    choose_port("/dev/ttyUSB0");
    button("connect_button")->click();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Conexión no disponible");
    EXPECT_TRUE(dialogs->boxes[0].text.contains("Carga primero una definición ECU"));
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
}

// The whole way from the simulator's answers to the nine cards: every card shows a value, none
// of them the "—" a line profile leaves on some.
TEST_F(WindowTest, DefinitionLinkFillsEveryCard) {
    using namespace std::chrono_literals;
    const std::string definition = QZ_SOURCE_ASSET_DIR "/definitions/speeduino.ini";
    // The simulator's first line of output is the name of the port to connect to; an empty string
    // means that none came within the five seconds.
    test::SimProcess sim({"--definition", definition, "--pty"});
    const std::string port = sim.first_line(5000ms);
    ASSERT_FALSE(port.empty());
    // Must come before the connect click: without a definition this profile is refused, as the
    // test above shows.
    ASSERT_TRUE(window->load_definition_file(QString::fromStdString(definition)));
    choose_protocol(DEFINITION_PROFILE_TEXT);
    choose_port(QString::fromStdString(port));
    button("connect_button")->click();
    // The streamed text is evaluated only on failure, when there is at least one box, so boxes[0]
    // is not read from an empty list.
    ASSERT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text.toStdString();
    // Each try calls tick() before it reads the cards. Channels without a card are skipped, and a
    // single "—" is enough to make wait_until try again.
    const auto every_card_filled = [&] {
        tick();
        for (const ChannelInfo& info : channel_table())
            if (info.on_card && card_text(std::string(info.key)) == "—") return false;
        return true;
    };
    EXPECT_TRUE(test::wait_until(every_card_filled, 10000));
    EXPECT_NE(gauge("speed_gauge")->has_value(), false);
    // Ends the link while the simulator still runs: sim is a local and goes at the end of this
    // body, before the fixture takes its window down.
    window->findChild<ConnectionBar*>()->toggle_connection();
}

}  // namespace
}  // namespace qz

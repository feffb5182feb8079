// What the window remembers between runs, the files it is handed, and its keys.
#include <QAction>
#include <QMenuBar>
#include <QSettings>

#include "maps/map_files.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "telemetry/transport/port_registry.h"
#include "workspace/common/file_kind.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

// Goes through path.string() and fromStdString, so the path's bytes are read as UTF-8.
QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Each test can open several windows in turn on one ini file in a temporary directory: what one
// window stores there is what the next one starts from. The file does not exist until a test or a
// window writes it, so a first window comes up with its defaults.
class SettingsTest : public ::testing::Test {
protected:
    // The raw pointer is taken before the move, since ownership of the fake goes to the window.
    // `dialogs` therefore refers to the window opened last and must not be used once that window
    // is gone.
    std::unique_ptr<MainWindow> open_window() {
        auto fake = std::make_unique<test::FakeDialogs>();
        dialogs = fake.get();
        return std::make_unique<MainWindow>(
            std::move(fake), std::make_unique<QSettings>(q(file), QSettings::IniFormat));
    }

    // Declared before `file`, whose initialiser calls dir.file(): members are initialised in
    // declaration order.
    test::TempDir dir;
    std::filesystem::path file = dir.file("qz.ini");
    test::FakeDialogs* dialogs = nullptr;
};

TEST_F(SettingsTest, ChoicesComeBackAtTheNextStart) {
    test::write_file_bytes(dir.file("def.ini"), "[MegaTune]\nsignature = recordada\n");
    {
        // The inner scope destroys this window before the second one opens, so what is checked
        // below can only have come back through the settings.
        auto window = open_window();
        // Loading a definition chooses its profile; the user chose another one afterwards.
        ASSERT_TRUE(window->load_definition_file(q(dir.file("def.ini"))));
        window->findChild<QComboBox*>("protocol_combo")->setCurrentText("Speeduino");
        window->findChild<MapEditorTab*>("map_editor_tab")->set_view(MapView::curves_2d);
        window->findChild<QLineEdit*>("displacement_entry")->setText("1.6");
        window->findChild<QLineEdit*>("ve_entry")->setText("92");
        window->findChild<QAction*>("auto_reconnect_action")->setChecked(false);
        // Saved explicitly, so the test does not depend on what closing or destroying the window
        // would store.
        window->save_settings();
    }
    auto window = open_window();
    EXPECT_EQ(window->findChild<QComboBox*>("protocol_combo")->currentText(), "Speeduino");
    EXPECT_EQ(window->findChild<MapEditorTab*>("map_editor_tab")->view(), MapView::curves_2d);
    EXPECT_EQ(window->findChild<QLineEdit*>("displacement_entry")->text(), "1.6");
    EXPECT_EQ(window->findChild<QLineEdit*>("ve_entry")->text(), "92");
    EXPECT_FALSE(window->session().auto_reconnect());
    ASSERT_TRUE(window->definition());
    EXPECT_EQ(window->definition()->signature(), "recordada");
    // `dialogs` is the second window's by now: reloading the remembered definition must not raise
    // a message box.
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(SettingsTest, PollRateChosenFromTheMenuIsKept) {
    {
        auto window = open_window();
        EXPECT_EQ(window->session().poll_rate(), 20.0);
        // Queued before the action is triggered, because the fake dialog replies from this list.
        // Answer 3 is the one that turns 20 Hz into 50 Hz.
        dialogs->choose_answers.push_back(3);
        // The action is found by its visible text. If the entry were renamed nothing would be
        // triggered, and the rate expected next would still read 20.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == "Frecuencia de sondeo (definición ECU)…") action->trigger();
        EXPECT_EQ(window->session().poll_rate(), 50.0);
        EXPECT_EQ(window->lines().status(), "SONDEO · 50 Hz");
        // The link takes it when the port opens.
        test::PtyPair pty;
        // Opening the port is what hands the session's rate to the transport, so the transport is
        // asked only after this call.
        window->session().connect_port("Speeduino", pty.slave_path());
        EXPECT_EQ(window->session().transport().poll_rate(), 50.0);
        window->session().disconnect_port();
    }
    // Nothing in this test calls save_settings(): the menu choice has to reach the file on its
    // own. The temporary window lives until the end of this statement.
    EXPECT_EQ(open_window()->session().poll_rate(), 50.0);
    // A rate the menu does not offer, from a foreign file, is passed over.
    QSettings(q(file), QSettings::IniFormat).setValue("connection/poll_rate", 1e9);
    // The stored 1e9 gives the default 20, neither a clamped value nor the 50 kept before it.
    EXPECT_EQ(open_window()->session().poll_rate(), 20.0);
}

// The port list is read once the event loop runs, after the settings: the remembered port is
// chosen when that first listing has it.
TEST_F(SettingsTest, TheLastPortIsChosenAgainOnceListed) {
    test::PtyPair pty;
    // Stays in scope to the end of the test, so the pty's path is still registered when the window
    // gets round to listing the ports.
    const SimulatorRegistration listed(pty.slave_path());
    {
        // Scoped so that the QSettings destructor writes the value out before the window reads the
        // file.
        QSettings settings(q(file), QSettings::IniFormat);
        settings.setValue("connection/port", QString::fromStdString(pty.slave_path()));
    }
    auto window = open_window();
    auto* connection = window->findChild<ConnectionBar*>();
    // The port is empty until the first listing has run, and the wait is what lets the event loop
    // reach it. Any port ends the wait; the next line tells whether it is the remembered one.
    ASSERT_TRUE(test::wait_until([&] { return connection->port() != ""; }, 5000));
    EXPECT_EQ(connection->port().toStdString(), pty.slave_path());
}

TEST_F(SettingsTest, AGoneDefinitionAndAForeignFileAreIgnored) {
    // A NUL, bytes that are no text, a broken section and values of the wrong kind.
    const char garbage[] =
        "\x00\xff[general\nmap/view=@Variant(\x01)\ndefinition/path=/no/such/file.ini\n"
        "power/displacement=\n";
    // The text begins with a NUL, so building the string from the pointer alone would give an
    // empty file. The array's size keeps that byte, and the minus one drops the literal's
    // terminator.
    test::write_file_bytes(file, std::string(garbage, sizeof garbage - 1));
    auto window = open_window();
    EXPECT_FALSE(window->definition());
    // Each bad entry falls back by itself: the unreadable view to the 3D surface, the empty
    // displacement to 2.0, and the path that does not exist to no definition, without a message
    // box.
    EXPECT_EQ(window->findChild<MapEditorTab*>("map_editor_tab")->view(), MapView::surface_3d);
    EXPECT_EQ(window->findChild<QLineEdit*>("displacement_entry")->text(), "2.0");
    EXPECT_TRUE(dialogs->boxes.empty());
}

// Several names mislead on purpose: motor.txt holds a definition while vuelta.txt holds a log, so
// the extension alone cannot settle the kind. falta.msq is never written and must come out as
// unknown despite its map extension.
TEST_F(SettingsTest, FilesOpenAsWhatTheyHoldAndJoinTheRecentList) {
    save_map(MapData("Soltado", 2, 2, {{1, 2}, {3, 4}}), dir.file("suelto.msq"));
    save_map(MapData("Binario", 1, 2, {{5, 6}}), dir.file("b.bin"));
    test::write_file_bytes(dir.file("motor.txt"), "; comentario\n[MegaTune]\nsignature = x\n");
    test::write_file_bytes(dir.file("nada.dat"), "hola");
    test::write_file_bytes(dir.file("pista.msl"), "\"Firmware\"\nTime\tRPM\ns\trpm\n0\t850\n");
    test::write_file_bytes(dir.file("banco.csv"), "# banco\nTime,rpm\n0,850\n");
    test::write_file_bytes(dir.file("vuelta.txt"), "Time\tRPM\n0\t850\n");
    const struct {
        std::filesystem::path file;
        FileKind kind;
    } cases[] = {
        {dir.file("suelto.msq"), FileKind::map},
        {dir.file("b.bin"), FileKind::map},
        {std::filesystem::path(QZ_TEST_DATA_DIR) / "tunes" / "base_tune.msq", FileKind::map},
        {dir.file("motor.txt"), FileKind::definition},
        {dir.file("pista.msl"), FileKind::log},
        {dir.file("banco.csv"), FileKind::log},
        {dir.file("vuelta.txt"), FileKind::log},
        {dir.file("nada.dat"), FileKind::unknown},
        {dir.file("falta.msq"), FileKind::unknown},
        {std::filesystem::path(QZ_TEST_DATA_DIR) / "dashboards" / "bench_tuner.qzdash",
         FileKind::dashboard},
    };
    // Classification needs no window, so the whole table is checked before one is opened.
    for (const auto& c : cases) EXPECT_EQ(file_kind(q(c.file)), c.kind) << c.file;

    auto window = open_window();
    // One call with a map, a definition and an unrecognised file: the last must cost exactly one
    // message box and not stop the other two from loading.
    window->open_files(
        {q(dir.file("suelto.msq")), q(dir.file("motor.txt")), q(dir.file("nada.dat"))});
    EXPECT_EQ(window->map_a().name, "Soltado");
    ASSERT_TRUE(window->definition());
    EXPECT_EQ(window->definition()->signature(), "x");
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Archivo no reconocido");

    QMenu* recent = nullptr;
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (menu->title() == "Recientes") recent = menu;
    ASSERT_NE(recent, nullptr);
    QStringList names;
    for (QAction* action : recent->actions()) names << action->text();
    // Newest first: motor.txt was opened after suelto.msq, so it leads. nada.dat was refused and
    // does not join the list.
    EXPECT_EQ(names, QStringList({"motor.txt", "suelto.msq"}));
}

TEST_F(SettingsTest, MenuCommandsCarryTheStandardKeys) {
    auto window = open_window();
    const struct {
        const char* entry;
        QKeySequence keys;
    } cases[] = {
        {"Abrir mapa…", QKeySequence(QKeySequence::Open)},
        {"Guardar mapa…", QKeySequence(QKeySequence::Save)},
        {"Guardar tune como…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Actualizar puertos", QKeySequence(Qt::Key_F5)},
        {"Salir", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Pantalla completa", QKeySequence(Qt::Key_F11)},
        {"Deshacer", QKeySequence(QKeySequence::Undo)},
        {"Rehacer", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"Copiar", QKeySequence(QKeySequence::Copy)},
        {"Pegar", QKeySequence(QKeySequence::Paste)},
    };
    for (const auto& c : cases) {
        // Without this flag a missing or renamed entry would run no check at all and pass
        // unnoticed.
        bool found = false;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == c.entry) {
                found = true;
                // An action may carry several shortcuts, and a standard key stands for the
                // platform's first binding only, so the test asks for membership and not for
                // equality.
                EXPECT_TRUE(action->shortcuts().contains(c.keys)) << c.entry;
            }
        EXPECT_TRUE(found) << c.entry;
    }
}

}  // namespace
}  // namespace qz

// A link that is up but gives nothing says so, with the likely reason; loading a definition
// chooses the profile that reads its ECU.
#include <QComboBox>

#include "support/pty_pair.h"
#include "telemetry/transport/ecu_transport.h"
#include "telemetry/transport/fake_adapter.h"
#include "workspace/common/window_fixture.h"

namespace qz::test {
namespace {

// Built from pointer and length, which does not rely on a terminating zero.
const QString DEFINITION =
    QString::fromUtf8(DEFINITION_PROFILE.data(), qsizetype(DEFINITION_PROFILE.size()));
const QString LINES = "MegaSquirt / Microsquirt";

class LinkStateTest : public WindowTest {
protected:
    // Ticks until `done`, as the window's timer would.
    bool ticks_until(const std::function<bool()>& done) {
        // tick() runs before done(), so the condition sees the state that tick left. A condition
        // that stays false gives up after 5000 ms and the caller's assertion fails.
        return wait_until(
            [&] {
                tick();
                return done();
            },
            5000);
    }
};

// Follows one link from connected to silent and back. Nothing is written to the pty at first, so
// the port opens but no line arrives; one line then has to restore status, colour and quick text.
TEST_F(LinkStateTest, AConnectedLinkWithoutLinesSaysSoUntilLinesCome) {
    PtyPair pty;
    const QString port = QString::fromStdString(pty.slave_path());
    // Shortened before connecting so that the silence is reported soon. The message still speaks
    // of 1 s with this value.
    session().set_no_data_ms(150);
    choose_protocol(LINES);
    choose_port(port);
    toggle_and_settle();
    ASSERT_TRUE(session().connected());
    // Kept before the silence note replaces it, to check later that the same text comes back.
    const QString connected_quick = quick();
    EXPECT_EQ(status(), "CONECTADO · " + port);
    ASSERT_TRUE(ticks_until([&] { return status() == "CONECTADO · " + port + " · sin datos"; }));
    EXPECT_EQ(status_color(), COLORS.amber);
    EXPECT_EQ(quick(), "Ninguna línea válida en 1 s: ¿es el perfil correcto?");

    pty.write("850,35,10,80,14.7,12.6\r\n");
    ASSERT_TRUE(ticks_until([&] { return status() == "CONECTADO · " + port; }));
    EXPECT_EQ(status_color(), COLORS.green);
    EXPECT_EQ(quick(), connected_quick);
    // The second toggle disconnects while the pty still exists: locals of the test are destroyed
    // before the fixture is torn down.
    toggle_and_settle();
}

TEST_F(LinkStateTest, ALoadedDefinitionIsNamedWhenAnotherProfileGetsNothing) {
    auto* profiles = widget<QComboBox>("protocol_combo");
    choose_protocol(LINES);
    ASSERT_TRUE(window->load_definition_file(QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini"));
    // The line profile was chosen before loading, so this shows that loading changed the choice.
    EXPECT_EQ(profiles->currentText(), DEFINITION);

    // The user may still choose another profile; with nothing coming, the definition's is named.
    PtyPair pty;
    session().set_no_data_ms(150);
    choose_protocol(LINES);
    choose_port(QString::fromStdString(pty.slave_path()));
    toggle_and_settle();
    ASSERT_TRUE(session().connected());
    ASSERT_TRUE(ticks_until([&] { return quick().startsWith("Ninguna línea válida"); }));
    // The hint is added after a blank line, and the first sentence stays the same as without a
    // definition.
    EXPECT_EQ(quick(),
              "Ninguna línea válida en 1 s: ¿es el perfil correcto?\n\nHay una definición ECU "
              "cargada: para leer esa ECU elige el perfil «" +
                  DEFINITION + "» y vuelve a conectar.");
    toggle_and_settle();
}

TEST_F(LinkStateTest, AnAdapterWhoseCarAnswersNoParameterSaysSo) {
    PtyPair pty;
    // The car answers the supported-parameter lists and refuses every parameter.
    FakeAdapter adapter(pty, sim::ObdProtocol::Can11, {}, {},
                        [](const std::string& r) -> std::optional<std::string> {
                            // For example "010C" gets "NO DATA", while "0100" or a command that
                            // does not start with "01" falls through to nullopt.
                            if (r.starts_with("01") && r != "0100" && r != "0120" && r != "0140")
                                return "NO DATA";
                            return std::nullopt;
                        });
    const QString port = QString::fromStdString(pty.slave_path());
    session().set_no_data_ms(150);
    choose_protocol("ELM327");
    choose_port(port);
    toggle_and_settle();
    ASSERT_TRUE(session().connected()) << quick().toStdString();
    ASSERT_TRUE(ticks_until([&] { return status().endsWith(" · sin datos"); }));
    // Start and end are checked apart, which leaves room for further text between the adapter's
    // name and the ending.
    EXPECT_TRUE(status().startsWith("CONECTADO · " + port + " · ELM327 v1.5"))
        << status().toStdString();
    EXPECT_EQ(status_color(), COLORS.amber);
    EXPECT_TRUE(
        quick().startsWith("Ningún parámetro válido en 1 s: el vehículo responde, pero no "
                           "contesta a los parámetros pedidos."))
        << quick().toStdString();
    toggle_and_settle();
}

}  // namespace
}  // namespace qz::test

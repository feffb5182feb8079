/*
 * Checks the main window's shell: the state it starts in, its menus, the jump to the manual, the
 * quick text and the splash. The WindowTest fixture supplies the window and the helpers that read
 * its labels, cards, gauges and tabs. Expected texts are spelled out in full and in order, so
 * renaming, adding or moving a tab or an Archivo entry needs the same change here. The platform
 * label is the exception, being asked of the running system. Only the splash test waits on the
 * event loop; the others look at the window directly.
 */
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "widgets/round_gauge.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

using test::WindowTest;

// Compared whole, so each space and line break counts. Adjacent literals join with nothing between
// them: a line of the panel ends only where \n is written, and "antes de " keeps its trailing
// space for that reason.
const QString FIRST_QUICK_TEXT =
    "Sin ECU conectada.\n\nNo se muestran datos inventados.\n\nConsejos rápidos:\n"
    "• Cambia una zona cada vez.\n• Compara AFR con MAP y RPM.\n• Guarda una copia antes de "
    "ajustar.\n• Verifica CLT, IAT y batería.\n\nModo lectura: no se envía escritura ECU "
    "automáticamente.";

TEST_F(WindowTest, StartsInTheDocumentedState) {
    // Depends on the machine running the test, so the expected status and port lines are built
    // from it instead of being written out.
    const QString platform = QString::fromStdString(detect_runtime().label());
    EXPECT_EQ(window->windowTitle(), "QZ MOTOR GARAGE  |  v0.1.0");
    EXPECT_EQ(window->minimumSize(), QSize(1100, 720));
    EXPECT_EQ(status(), "DESCONECTADO · " + platform);
    EXPECT_EQ(label("status_line")->text(), status());
    EXPECT_EQ(status_color(), COLORS.muted);
    EXPECT_EQ(port_line(), platform + "   |   Puerto: sin ECU   |   esperando hardware real");
    EXPECT_EQ(hover(), "Pasa el ratón sobre un dato para ver qué significa");
    EXPECT_EQ(widget<QComboBox>("protocol_combo")->currentText(), "MegaSquirt / Microsquirt");
    EXPECT_EQ(widget<QLineEdit>("displacement_entry")->text(), "2.0");
    EXPECT_EQ(widget<QLineEdit>("ve_entry")->text(), "85");
    EXPECT_EQ(map_editor()->view(), MapView::surface_3d);
    EXPECT_EQ(tabs()->currentIndex(), 0);

    const QStringList titles = {"PANEL EN VIVO",  "EDITOR DE MAPAS",    "REGISTRO Y ANÁLISIS",
                                "COMPARAR MAPAS", "MANUAL Y FUNCIONES", "CANALES",
                                "TUNE",           "DASHBOARDS",         "DIAGNÓSTICO"};
    // The loop below walks the titles, so it would not notice an extra tab at the end; the count
    // has to match first.
    ASSERT_EQ(tabs()->count(), titles.size());
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(tabs()->tabText(i), titles[i]);

    // Counted so that the loop cannot pass by checking nothing: if no channel were marked on_card,
    // the dashes would go untested and only the total of 9 would tell.
    int cards = 0;
    for (const ChannelInfo& info : channel_table()) {
        if (!info.on_card) continue;
        ++cards;
        EXPECT_EQ(card_text(std::string(info.key)), "—") << info.key;
    }
    EXPECT_EQ(cards, 9);
    EXPECT_EQ(label("power_value")->text(), "— CV");
    EXPECT_EQ(label("rate_label")->text(), "Sin muestras ECU válidas");
    EXPECT_EQ(quick(), FIRST_QUICK_TEXT);
    EXPECT_TRUE(widget<QPlainTextEdit>("quick_status")->isReadOnly());
    EXPECT_EQ(label("log_summary")->text(), "0 muestras · espera conexión");
    // The gauge rests at 0 where the cards show a dash, since value() is a number even with no
    // sample.
    EXPECT_EQ(gauge("tacho_gauge")->value(), 0.0);
    EXPECT_EQ(button("connect_button")->text(), "Conectar");
    EXPECT_EQ(window->map_a().name, "Base Map");
    EXPECT_EQ(window->map_b().name, "Comparison Map");
    // The two maps start with different names but equal values, so a comparison made at startup
    // finds no difference.
    EXPECT_EQ(window->map_b().values, window->map_a().values);

    QStringList protocols;
    // Collected in item order, so the check covers the order of the profiles as well as their
    // names.
    for (int i = 0; i < widget<QComboBox>("protocol_combo")->count(); ++i)
        protocols << widget<QComboBox>("protocol_combo")->itemText(i);
    EXPECT_EQ(protocols, QStringList({"Speeduino", "MegaSquirt / Microsquirt", "ELM327",
                                      "Definición ECU (solo lectura)"}));
    EXPECT_EQ(widget<QComboBox>("protocol_combo")->currentText(), "MegaSquirt / Microsquirt");
}

TEST_F(WindowTest, MenuEntriesInOrder) {
    QStringList bar;
    for (QAction* action : window->menuBar()->actions()) bar << action->text();
    EXPECT_EQ(bar, QStringList({"Archivo", "Editar", "Conexión", "Manual y funciones", "Ayuda"}));
    // Archivo is taken by position, which the check of the bar's order just above backs up.
    QMenu* file = window->menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    QStringList entries;
    // Separators are written as "---" so that the grouping is checked along with the entries.
    // Submenus are not entered: Recientes counts as one entry, whatever it lists.
    for (QAction* action : file->actions())
        entries << (action->isSeparator() ? "---" : action->text());
    EXPECT_EQ(entries, QStringList({"Abrir mapa…",
                                    "Cargar definición ECU (.ini)…",
                                    "Guardar mapa…",
                                    "Guardar tune como…",
                                    "Recientes",
                                    "---",
                                    "Abrir tablero…",
                                    "Guardar tablero",
                                    "Guardar tablero como…",
                                    "---",
                                    "Abrir tune…",
                                    "Guardar tune completo como…",
                                    "Puntos de restauración…",
                                    "Comparar tunes…",
                                    "Leer de la ECU",
                                    "Comparar con la ECU",
                                    "Leer el tune de la ECU al conectar",
                                    "---",
                                    "Analizar VE…",
                                    "---",
                                    "Exportar log CSV…",
                                    "Exportar resumen PDF…",
                                    "Exportar informe…",
                                    "---",
                                    "Abrir registro…",
                                    "Iniciar registro",
                                    "---",
                                    "Preferencias…",
                                    "---",
                                    "Salir"}));
}

TEST_F(WindowTest, ManualCommandBringsTheManualTabToTheFront) {
    // Starts from REGISTRO Y ANÁLISIS, so the manual tab can only be in front because the command
    // put it there.
    tabs()->setCurrentIndex(2);
    // The bar's entry only holds a menu; the command is that menu's first action.
    for (QAction* action : window->menuBar()->actions())
        if (action->text() == "Manual y funciones") action->menu()->actions().first()->trigger();
    EXPECT_EQ(tabs()->currentWidget(), widget<QWidget>("manual_tab"));
    // The 12 letters of DESCONECTADO plus the space make 13 characters, which leaves out the
    // platform label. Opening the manual must not replace the connection status.
    EXPECT_EQ(status().left(13), "DESCONECTADO ");
}

// Two calls in a row tell replacing from appending: "uno" must leave no trace, and the line break
// inside the second text must survive. The panel has to stay read-only after being written from
// code.
TEST_F(WindowTest, SetQuickReplacesTheWholeText) {
    window->lines().set_quick("uno");
    window->lines().set_quick("dos\ntres");
    EXPECT_EQ(quick(), "dos\ntres");
    EXPECT_TRUE(widget<QPlainTextEdit>("quick_status")->isReadOnly());
}

TEST_F(WindowTest, SplashClosesAndShowsTheWindow) {
    // The splash must exist as soon as the window is built, and it is checked before any wait,
    // because running the event loop is what lets it close.
    ASSERT_NE(window->splash_window(), nullptr);
    EXPECT_EQ(window->splash_window()->size(), QSize(1080, 505));
    EXPECT_FALSE(window->isVisible());
    // Nothing here closes the splash or shows the window: both must happen by themselves within 3
    // seconds of event processing.
    EXPECT_TRUE(test::wait_until([&] { return window->isVisible(); }, 3000));
    // Checked as soon as the window is seen visible, so the splash pointer must be cleared by then
    // and not at some later moment.
    EXPECT_EQ(window->splash_window(), nullptr);
}

}  // namespace
}  // namespace qz

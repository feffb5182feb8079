/*
 * Checks the window as it stands before any ECU data arrives: its texts and defaults, the order of
 * tabs and menus, the quick text box and the splash screen. Except in the splash test, nothing
 * waits on the event loop; the tests read widgets and variables directly after the fixture has
 * built the window. Texts and orders are compared exactly, so renaming or moving a tab or menu
 * entry means changing the lists here as well.
 */
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "widgets/round_gauge.h"
#include "workspace/app_fixture.h"

namespace qz {
namespace {

using test::AppTest;

// Adjacent literals join into one string; the line breaks in the widget come only from the \n
// marks.
const QString FIRST_QUICK_TEXT =
    "Sin ECU conectada.\n\nNo se muestran datos inventados.\n\nConsejos rápidos:\n"
    "• Cambia una zona cada vez.\n• Compara AFR con MAP y RPM.\n• Guarda una copia antes de "
    "ajustar.\n• Verifica CLT, IAT y batería.\n\nModo lectura: no se envía escritura ECU "
    "automáticamente.";

TEST_F(AppTest, StartsInTheDocumentedState) {
    // The runtime label is read from the application instead of being written out, because the
    // status and footer texts are built from it.
    const QString label = QString::fromStdString(app->runtime.label());
    EXPECT_EQ(app->windowTitle(), "QZ MOTOR GARAGE  |  v0.1.0");
    EXPECT_EQ(app->minimumSize(), QSize(1100, 720));
    EXPECT_EQ(app->status_var->get(), "DESCONECTADO · " + label);
    // The label on screen must mirror the status variable, not merely start with the same words.
    EXPECT_EQ(app->connection_label->text(), app->status_var->get());
    EXPECT_EQ(app->status_colour(), COLORS.muted);
    EXPECT_EQ(app->footer_var->get(),
              label + "   |   Puerto: sin ECU   |   esperando hardware real");
    EXPECT_EQ(app->hover_var->get(), "Pasa el ratón sobre un dato para ver qué significa");
    EXPECT_EQ(app->protocol_var->get(), "MegaSquirt / Microsquirt");
    EXPECT_EQ(app->displacement_var->get(), "2.0");
    EXPECT_EQ(app->ve_var->get(), "85");
    EXPECT_EQ(app->view_var->get(), "3d");
    EXPECT_EQ(app->notebook->currentIndex(), 0);

    const QStringList tabs = {"PANEL EN VIVO", "EDITOR DE MAPAS", "REGISTRO Y ANÁLISIS",
                              "COMPARAR MAPAS", "MANUAL Y FUNCIONES"};
    // Checked before the loop so that tabText is not asked for tabs that do not exist.
    ASSERT_EQ(app->notebook->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) EXPECT_EQ(app->notebook->tabText(i), tabs[i]);

    ASSERT_EQ(app->metric_labels.size(), 9u);
    // A dash means that no reading has come yet; a received zero is shown as "0", so the two must
    // not be confused.
    for (const auto& [field, label_widget] : app->metric_labels)
        EXPECT_EQ(label_widget->text(), "—");
    EXPECT_EQ(app->hp_value_label->text(), "— CV");
    EXPECT_EQ(app->rate_var->get(), "Sin muestras ECU válidas");
    EXPECT_EQ(app->quick_status->toPlainText(), FIRST_QUICK_TEXT);
    EXPECT_TRUE(app->quick_status->isReadOnly());
    EXPECT_EQ(app->log_summary->text(), "0 muestras · espera conexión");
    EXPECT_EQ(app->tacho_gauge->value(), 0.0);
    EXPECT_EQ(app->connect_btn->text(), "Conectar");
    EXPECT_EQ(app->map_a.name, "Base Map");
    EXPECT_EQ(app->map_b.name, "Comparison Map");
    // The comparison map starts with its own name but the same values, so at first the two maps do
    // not differ.
    EXPECT_EQ(app->map_b.values, app->map_a.values);

    // The order of the list matters as well as its content; the default profile is the second
    // entry, not the first.
    QStringList protocols;
    for (int i = 0; i < app->protocol_combo->count(); ++i)
        protocols << app->protocol_combo->itemText(i);
    EXPECT_EQ(protocols, QStringList({"Speeduino", "MegaSquirt / Microsquirt", "ELM327"}));
    EXPECT_EQ(app->protocol_combo->currentText(), "MegaSquirt / Microsquirt");
}

TEST_F(AppTest, MenuEntriesInOrder) {
    QStringList bar;
    for (QAction* action : app->menuBar()->actions()) bar << action->text();
    EXPECT_EQ(bar, QStringList({"Archivo", "Conexión", "Manual y funciones", "Ayuda"}));
    QMenu* file = app->menuBar()->actions().first()->menu();
    // An action without a submenu returns null here, which would crash the loop below.
    ASSERT_NE(file, nullptr);
    QStringList entries;
    // Separators are written as "---" so that the grouping of the entries is compared along with
    // their order.
    for (QAction* action : file->actions())
        entries << (action->isSeparator() ? "---" : action->text());
    EXPECT_EQ(entries,
              QStringList({"Abrir mapa…", "Cargar definición ECU (.ini)…", "Guardar mapa…", "---",
                           "Exportar log CSV…", "Exportar resumen PDF…", "---", "Salir"}));
}

TEST_F(AppTest, ManualCommandBringsTheManualTabToTheFront) {
    // Starts on another tab, REGISTRO Y ANÁLISIS at index 2, so that a command that did nothing
    // would be noticed.
    app->notebook->setCurrentIndex(2);
    // The manual entry sits directly on the menu bar, so it is found by its text and triggered as
    // a click would do. If no entry matched, the tab would stay where it was and the check below
    // would fail.
    for (QAction* action : app->menuBar()->actions())
        if (action->text() == "Manual y funciones") action->trigger();
    EXPECT_EQ(app->notebook->currentWidget(), app->help_tab);
    // The first 13 characters are the word and the space after it; what follows depends on the
    // runtime label.
    EXPECT_EQ(app->status_var->get().left(13), "DESCONECTADO ");
}

TEST_F(AppTest, SetQuickReplacesTheWholeText) {
    app->_set_quick("uno");
    app->_set_quick("dos\ntres");
    EXPECT_EQ(app->quick_status->toPlainText(), "dos\ntres");
    EXPECT_TRUE(app->quick_status->isReadOnly());
}

// The window stays hidden while the splash is up. The wait runs the event loop, which lets the
// splash finish by itself within three seconds; by the time the window is visible, the splash
// pointer must already be null.
TEST_F(AppTest, SplashClosesAndShowsTheWindow) {
    ASSERT_NE(app->splash, nullptr);
    EXPECT_EQ(app->splash->size(), QSize(1080, 505));
    EXPECT_FALSE(app->isVisible());
    EXPECT_TRUE(test::wait_until([&] { return app->isVisible(); }, 3000));
    EXPECT_EQ(app->splash, nullptr);
}

}  // namespace
}  // namespace qz

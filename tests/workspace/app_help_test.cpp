/*
 * Pins the wording of the in-app manual and the About box, and checks that the manual can be read
 * but not changed. The expected manual sits in one table that is compared entry by entry with the
 * plain text of the widget. The later manual tests only compare the text before and after an
 * action, so new wording has to be entered in the table alone, plus the two line counts when lines
 * are added or removed.
 */
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "workspace/app_fixture.h"

namespace qz {
namespace {

using test::AppTest;

// Each entry is one manual line without its line break. Literals with no comma between them join
// into one entry, which is how long lines are wrapped here; a comma lost between two real lines
// would merge them and leave fewer than the 31 entries the test reads.
const char* const MANUAL_LINES[] = {
    "QZ MOTOR GARAGE",
    "=================",
    "",
    "Este manual resume el modelo de trabajo documentado públicamente para TunerStudio MS y "
    "explica cómo se incorpora en QZ MOTOR GARAGE.",
    "",
    "PANEL EN VIVO Y DASHBOARDS",
    "• Vistas por pestañas, gauges seleccionables y pantalla completa.",
    "• Próxima fase: diseñador drag-and-drop, dashboards guardables y canales runtime desde "
    "archivos de definición ECU.",
    "",
    "MAPAS Y AJUSTE",
    "• Tablas 2D/3D, comparación de mapas, targeting de celdas y edición offline.",
    "• Próxima fase: VE Analyze con filtros, heatmap, hit counts, authority limits y propuesta de "
    "cambios.",
    "• Los cambios deberán guardarse como restore point antes de escribir.",
    "",
    "REGISTRO Y DIAGNÓSTICO",
    "• Registro en vivo, perfiles de canales, condiciones de inicio/parada y reproducción.",
    "• Loggers de trigger/tooth/composite/sync dependen del firmware y de su definición.",
    "• DTC no es universal: se implementará por adaptador ECU, nunca como comando genérico.",
    "",
    "CONEXIONES",
    "• Speeduino, MegaSquirt/Microsquirt y ELM327 tienen perfiles separados.",
    "• Solo se muestran valores recibidos de hardware real y tramas válidas.",
    "• Verifica firmware, puerto y valores antes de ajustar.",
    "• No hay escritura, burn ni prueba de actuadores automática en esta versión.",
    "",
    "SEGURIDAD",
    "Antes de habilitar escritura: backup, checksum, confirmación de dispositivo, cancelación, "
    "registro de bytes y recuperación.",
    "Para pruebas de actuadores, sigue la documentación del firmware y desconecta el ECU del "
    "vehículo cuando corresponda.",
    "",
    "Documentación ampliada: docs/TUNERSTUDIO_COMPATIBILITY.md",
    "Fuentes: EFI Analytics TunerStudio, documentación de definiciones ECU y wiki de Speeduino.",
};

TEST_F(AppTest, ManualTextLineByLine) {
    EXPECT_EQ(app->manual_heading->text(), "MANUAL INTEGRADO · MODELO TUNERSTUDIO MS");
    const QStringList lines = app->manual_text->toPlainText().split('\n');
    // 31 lines, each ended by a line break: the split leaves one empty piece after the last.
    ASSERT_EQ(lines.size(), 32);
    EXPECT_EQ(lines.last(), "");
    // The bound is written out, so it must change together with the 32 above. fromUtf8 decodes the
    // accents and bullets, and i + 1 reports the failing line counted from one.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(lines[i], QString::fromUtf8(MANUAL_LINES[i])) << i + 1;
    // The underline is two characters longer than the title: 17 against 15.
    EXPECT_EQ(lines[1].size(), lines[0].size() + 2);
    EXPECT_EQ(app->manual_text->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(app->manual_text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(AppTest, ManualRefusesTypingPastingAndDeleting) {
    const QString before = app->manual_text->toPlainText();
    app->manual_text->setFocus();
    app->manual_text->moveCursor(QTextCursor::End);
    for (int key :
         {int(Qt::Key_X), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return)}) {
        // Only the X key carries text, because typing inserts the text of the event; the other
        // keys act through their key code.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                        key == Qt::Key_X ? QStringLiteral("x") : QString());
        QApplication::sendEvent(app->manual_text, &press);
    }
    // Without something on the clipboard, an unchanged text after the paste would prove nothing.
    QApplication::clipboard()->setText("pegado");
    // With everything selected, a paste that worked would replace the whole manual and a cut would
    // empty it, so one comparison at the end catches either.
    app->manual_text->selectAll();
    app->manual_text->paste();
    app->manual_text->cut();
    EXPECT_EQ(app->manual_text->toPlainText(), before);
    EXPECT_TRUE(app->manual_text->isReadOnly());
}

TEST_F(AppTest, ManualMenuEntryOnlyBringsTheTabToFront) {
    const QString status = app->status_var->get();
    const QString text = app->manual_text->toPlainText();
    // help_tab is in the list too: asking for the manual while it is already in front must also
    // change nothing.
    for (QWidget* tab : {app->live_tab, app->map_tab, app->compare_tab, app->help_tab}) {
        app->notebook->setCurrentWidget(tab);
        app->show_manual();
        EXPECT_EQ(app->notebook->currentWidget(), app->help_tab);
        EXPECT_EQ(app->manual_text->toPlainText(), text);
    }
    EXPECT_EQ(app->status_var->get(), status);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(AppTest, AboutBox) {
    app->show_about();
    // Stops the test when no box was recorded, since the next lines read boxes[0].
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, "info");
    EXPECT_EQ(dialogs->boxes[0].title, "QZ MOTOR GARAGE");
    EXPECT_EQ(dialogs->boxes[0].text,
              "QZ MOTOR GARAGE v0.1.0\n\nTaller profesional de diagnóstico y calibración.\n"
              "Offline-first · código libre · VRT9");
}

}  // namespace
}  // namespace qz

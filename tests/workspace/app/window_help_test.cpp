/*
 * Checks the built-in manual tab and the about box of the main window through the widgets a user
 * would see. The expected manual is held as a table of lines, compared with the text widget line
 * by line; the other tests treat that text as fixed and check that typing, pasting, cutting and
 * the menu entry leave it as it was. The window and its recorded dialogs come from the WindowTest
 * fixture, so a message box is read back as a stored entry.
 */
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

using test::WindowTest;

// One entry is one line of the manual. Long lines are split into adjacent literals that the
// compiler joins, so the comma decides where an entry ends: a missing comma would merge two lines
// and leave fewer than the 31 entries the test reads.
const char* const MANUAL_LINES[] = {
    "QZ MOTOR GARAGE",
    "=================",
    "",
    "Este manual resume el modelo de trabajo documentado públicamente para el ajuste de ECU y "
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
    "Documentación ampliada: docs/COMPATIBILIDAD.md",
    "Fuentes: documentación pública de definiciones ECU y wiki de Speeduino.",
};

TEST_F(WindowTest, ManualTextLineByLine) {
    EXPECT_EQ(label("manual_heading")->text(), "MANUAL INTEGRADO · MODELO DE TRABAJO");
    const QStringList lines = widget<QPlainTextEdit>("manual_text")->toPlainText().split('\n');
    // 31 lines, each ended by a line break: the split leaves one empty piece after the last.
    ASSERT_EQ(lines.size(), 32);
    EXPECT_EQ(lines.last(), "");
    // The text is decoded as UTF-8 because the lines hold accents and bullets. A failure prints i
    // + 1, the line number counted from one.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(lines[i], QString::fromUtf8(MANUAL_LINES[i])) << i + 1;
    // The rule under the title is two characters longer than the title: 15 characters and 17
    // signs.
    EXPECT_EQ(lines[1].size(), lines[0].size() + 2);
    // Two settings work together: this one breaks lines between words, and the next makes the
    // widget's width the limit.
    EXPECT_EQ(widget<QPlainTextEdit>("manual_text")->wordWrapMode(), QTextOption::WordWrap);
    EXPECT_EQ(widget<QPlainTextEdit>("manual_text")->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

// Below the manual, what this version does now.
TEST_F(WindowTest, ManualSaysWhatThisVersionDoes) {
    const QString text = label("manual_version")->text();
    // The line break is part of the expected start, so the heading must stand alone on its line.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("EN ESTA VERSIÓN\n"))) << text.toStdString();
    // A lower bound, so points can be added to the list without touching this test.
    EXPECT_GE(text.count(QString::fromUtf8("• ")), 4);
}

TEST_F(WindowTest, ManualRefusesTypingPastingAndDeleting) {
    const QString before = widget<QPlainTextEdit>("manual_text")->toPlainText();
    widget<QPlainTextEdit>("manual_text")->setFocus();
    // With the cursor at the end there is text before it, so Backspace would have something to
    // remove if the widget took edits.
    widget<QPlainTextEdit>("manual_text")->moveCursor(QTextCursor::End);
    for (int key :
         {int(Qt::Key_X), int(Qt::Key_Backspace), int(Qt::Key_Delete), int(Qt::Key_Return)}) {
        // X carries its text because a text widget inserts what the event holds; the other keys
        // act by their code and carry none.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier,
                        key == Qt::Key_X ? QStringLiteral("x") : QString());
        QApplication::sendEvent(widget<QPlainTextEdit>("manual_text"), &press);
    }
    // Filled first so that paste() has something to insert. With everything selected, an accepted
    // paste would replace the whole manual with this word.
    QApplication::clipboard()->setText("pegado");
    widget<QPlainTextEdit>("manual_text")->selectAll();
    widget<QPlainTextEdit>("manual_text")->paste();
    widget<QPlainTextEdit>("manual_text")->cut();
    EXPECT_EQ(widget<QPlainTextEdit>("manual_text")->toPlainText(), before);
    EXPECT_TRUE(widget<QPlainTextEdit>("manual_text")->isReadOnly());
}

TEST_F(WindowTest, ManualMenuEntryOnlyBringsTheTabToFront) {
    const QString status_before = status();
    const QString text = widget<QPlainTextEdit>("manual_text")->toPlainText();
    // The last round starts from the manual tab itself, so the entry is also tried when there is
    // nothing to bring forward.
    for (QWidget* tab : {widget<QWidget>("live_panel"), widget<QWidget>("map_editor_tab"),
                         widget<QWidget>("compare_tab"), widget<QWidget>("manual_tab")}) {
        tabs()->setCurrentWidget(tab);
        window->show_manual();
        EXPECT_EQ(tabs()->currentWidget(), widget<QWidget>("manual_tab"));
        EXPECT_EQ(widget<QPlainTextEdit>("manual_text")->toPlainText(), text);
    }
    EXPECT_EQ(status(), status_before);
    EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(WindowTest, AboutBox) {
    window->show_about();
    // Stops the test here if there is no box, since the next lines index the first one.
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].kind, "info");
    EXPECT_EQ(dialogs->boxes[0].title, "QZ MOTOR GARAGE");
    EXPECT_EQ(dialogs->boxes[0].text,
              "QZ MOTOR GARAGE v0.1.0\n\nTaller profesional de diagnóstico y calibración.\n"
              "Offline-first · código libre · VRT9");
}

}  // namespace
}  // namespace qz

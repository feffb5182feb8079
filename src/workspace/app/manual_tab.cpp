/*
 * Builds a fixed page once, in the constructor, from two constant texts and the shared palette.
 * The heading sits in the top row of a grid; below it a holder stacks a read-only text view over a
 * wrapped label that tells what the program does today. Nothing is kept in fields and no signal is
 * connected, so the page stays as built until its parent deletes it. Changing what it says means
 * editing the two constants.
 */
#include "workspace/app/manual_tab.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

#include "widgets/palette.h"

namespace qz {

namespace {

// Every line ends in a line break, the last one too.
const char* const MANUAL_TEXT =
    "QZ MOTOR GARAGE\n"
    "=================\n"
    "\n"
    "Este manual resume el modelo de trabajo documentado públicamente para el ajuste de ECU y "
    "explica cómo se incorpora en QZ MOTOR GARAGE.\n"
    "\n"
    "PANEL EN VIVO Y DASHBOARDS\n"
    "• Vistas por pestañas, gauges seleccionables y pantalla completa.\n"
    "• Próxima fase: diseñador drag-and-drop, dashboards guardables y canales runtime desde "
    "archivos de definición ECU.\n"
    "\n"
    "MAPAS Y AJUSTE\n"
    "• Tablas 2D/3D, comparación de mapas, targeting de celdas y edición offline.\n"
    "• Próxima fase: VE Analyze con filtros, heatmap, hit counts, authority limits y propuesta de "
    "cambios.\n"
    "• Los cambios deberán guardarse como restore point antes de escribir.\n"
    "\n"
    "REGISTRO Y DIAGNÓSTICO\n"
    "• Registro en vivo, perfiles de canales, condiciones de inicio/parada y reproducción.\n"
    "• Loggers de trigger/tooth/composite/sync dependen del firmware y de su definición.\n"
    "• DTC no es universal: se implementará por adaptador ECU, nunca como comando genérico.\n"
    "\n"
    "CONEXIONES\n"
    "• Speeduino, MegaSquirt/Microsquirt y ELM327 tienen perfiles separados.\n"
    "• Solo se muestran valores recibidos de hardware real y tramas válidas.\n"
    "• Verifica firmware, puerto y valores antes de ajustar.\n"
    "• No hay escritura, burn ni prueba de actuadores automática en esta versión.\n"
    "\n"
    "SEGURIDAD\n"
    "Antes de habilitar escritura: backup, checksum, confirmación de dispositivo, cancelación, "
    "registro de bytes y recuperación.\n"
    "Para pruebas de actuadores, sigue la documentación del firmware y desconecta el ECU del "
    "vehículo cuando corresponda.\n"
    "\n"
    "Documentación ampliada: docs/COMPATIBILIDAD.md\n"
    "Fuentes: documentación pública de definiciones ECU y wiki de Speeduino.\n";

// What this version really does, below the manual: the manual speaks of the model, this of the
// program in hand.
const char* const VERSION_TEXT =
    "EN ESTA VERSIÓN\n"
    "• Conexión de solo lectura: perfiles de línea (Speeduino, MegaSquirt), definición ECU (.ini) "
    "con sondeo y OBD-II por ELM327; nada se escribe en la ECU.\n"
    "• Panel en vivo: gauges y curvas elegibles, escala automática y ventanas de 10, 30 y 60 s; "
    "tableros propios (.qzdash) con diseñador y pantalla completa.\n"
    "• OBD-II: datos en vivo, códigos de avería con su descripción, freeze frame, VIN y "
    "preparación, exportados a un PDF para el cliente con los datos del taller (Archivo → "
    "Preferencias…).\n"
    "• Mapas JSON (.msq) y binarios (.bin) y tablas de tunes XML con sus ejes: edición con "
    "deshacer, celdas bloqueadas y copia del tune.\n"
    "• Tune completo (pestaña TUNE): constantes, tablas, curvas y menús de la definición, "
    "puntos de restauración y comparación de dos tunes.\n"
    "• Comparación de mapas por bins, con B interpolado en los ejes de A.\n"
    "• Registro en disco, revisión y reproducción de registros, y análisis de VE.\n"
    "• Exportación CSV, resumen PDF e informe de sesión.\n"
    "• Herramientas de línea de órdenes: qz-ecu-sim, qz-logger y qz-tune.";

}  // namespace

// The widgets are created without a parent and get one when their layout takes them in: the
// heading and the holder become children of the tab, the text and the label children of the
// holder. Qt then deletes them with the tab, so a widget left out of a layout would be neither
// shown nor freed.
ManualTab::ManualTab(QWidget* parent) : QWidget(parent) {
    setObjectName("manual_tab");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Row 1 alone stretches, so the heading keeps its own height and the manual gets the rest.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    auto* heading = new QLabel("MANUAL INTEGRADO · MODELO DE TRABAJO");
    heading->setObjectName("manual_heading");
    QFont heading_font("Arial");
    heading_font.setPointSize(15);
    heading_font.setBold(true);
    heading->setFont(heading_font);
    // Only the colours come from the style sheet; size and weight come from the font set above.
    heading->setStyleSheet(QString("QLabel { color: %1; background: %2; }")
                               .arg(COLORS.blue.qname(), COLORS.bg.qname()));
    heading->setContentsMargins(14, 14, 14, 5);
    // Left alignment keeps the label at its natural width instead of filling the column.
    grid->addWidget(heading, 0, 0, Qt::AlignLeft);

    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(8, 8, 8, 8);
    auto* text = new QPlainTextEdit;
    text->setObjectName("manual_text");
    text->setFrameShape(QFrame::NoFrame);
    // The rule is tied to the object name, so the view's child widgets do not inherit the padding
    // and border. Renaming the object means renaming it here too.
    text->setStyleSheet(
        QString("QPlainTextEdit#manual_text { background: %1; color: %2; border: 0; "
                "padding: 16px 18px; }")
            .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    // Lines follow the width of the view and break between words, which is why no horizontal bar
    // is needed.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hiding the bar does not stop scrolling: the wheel still moves a text taller than the view.
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The final line break of the constant becomes an empty last paragraph.
    text->setPlainText(QString::fromUtf8(MANUAL_TEXT));
    // Read-only still lets the reader select and copy.
    text->setReadOnly(true);
    // The stretch of 1 gives the manual the spare height; the label below takes only what its text
    // needs.
    holder_layout->addWidget(text, 1);
    auto* version = new QLabel(QString::fromUtf8(VERSION_TEXT));
    version->setObjectName("manual_version");
    // Without wrapping, the longest line would set the minimum width of the whole tab.
    version->setWordWrap(true);
    // Fixed as plain text, so Qt does not guess at markup and the line breaks are kept.
    version->setTextFormat(Qt::PlainText);
    version->setStyleSheet(QString("QLabel#manual_version { background: %1; color: %2; "
                                   "padding: 10px 18px; }")
                               .arg(COLORS.panel2.qname(), COLORS.silver.qname()));
    // Added on top of the layout's usual spacing.
    holder_layout->addSpacing(8);
    holder_layout->addWidget(version);
    grid->addWidget(holder, 1, 0);
}

}  // namespace qz

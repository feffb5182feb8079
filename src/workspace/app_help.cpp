// The manual tab and the about box: fixed texts, the same for the whole run.
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

#include "widgets/palette.h"
#include "workspace/app.h"
#include "workspace/app_constants.h"

namespace qz {

namespace {

// Every line ends in a line break, the last one too.
const char* const MANUAL_TEXT =
    "QZ MOTOR GARAGE\n"
    "=================\n"
    "\n"
    "Este manual resume el modelo de trabajo documentado públicamente para TunerStudio MS y "
    "explica "
    "cómo se incorpora en QZ MOTOR GARAGE.\n"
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
    "Documentación ampliada: docs/TUNERSTUDIO_COMPATIBILITY.md\n"
    "Fuentes: EFI Analytics TunerStudio, documentación de definiciones ECU y wiki de Speeduino.\n";

}  // namespace

// Builds the manual tab as a grid of one column: a heading in row 0 and a read-only text box below
// it. The text is put in once, here, and needs no refresh.
void App::_build_help() {
    auto* grid = new QGridLayout(help_tab);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    // Only row 1 stretches, so extra height goes to the text and the heading keeps its own.
    grid->setRowStretch(1, 1);

    manual_heading = new QLabel("MANUAL INTEGRADO · MODELO TUNERSTUDIO MS");
    QFont heading_font("Arial");
    heading_font.setPointSize(15);
    heading_font.setBold(true);
    manual_heading->setFont(heading_font);
    // The sheet sets colors and no font, so it does not compete with the font given to the label
    // above.
    manual_heading->setStyleSheet(QString("QLabel { color: %1; background: %2; }")
                                      .arg(COLORS.blue.qname(), COLORS.bg.qname()));
    manual_heading->setContentsMargins(14, 14, 14, 5);
    // Left alignment keeps the label at its natural width instead of letting it fill the cell.
    grid->addWidget(manual_heading, 0, 0, Qt::AlignLeft);

    // The grid has no margins, so this holder supplies the 8 px gap around the text box without
    // moving the heading, which has margins of its own.
    auto* holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    holder_layout->setContentsMargins(8, 8, 8, 8);
    manual_text = new QPlainTextEdit;
    manual_text->setObjectName("manual_text");
    manual_text->setFrameShape(QFrame::NoFrame);
    // A sheet on the widget itself outranks one set on an ancestor, so these colors win over the
    // window's. The name in the selector must match the object name set above, or none of the
    // rules apply.
    manual_text->setStyleSheet(
        QString("QPlainTextEdit#manual_text { background: %1; color: %2; border: 0; "
                "padding: 16px 18px; }")
            .arg(COLORS.panel.qname(), COLORS.silver.qname()));
    // Many paragraphs are single long lines, so wrapping at the widget's width is what keeps them
    // readable with the horizontal bar off. Breaks fall between words.
    manual_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    manual_text->setWordWrapMode(QTextOption::WordWrap);
    manual_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a visible bar the text still scrolls by wheel and keys.
    manual_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The manual is a plain char literal with accents and bullets in it, so it is decoded as UTF-8
    // explicitly.
    manual_text->setPlainText(QString::fromUtf8(MANUAL_TEXT));
    // Read-only blocks typing but still lets the text be selected and copied.
    manual_text->setReadOnly(true);
    holder_layout->addWidget(manual_text);
    grid->addWidget(holder, 1, 0);
}

void App::show_about() {
    // The neighbouring literals are joined at compile time, before any + runs, so the box gets a
    // single text: name and version, a blank line, then two lines.
    dialogs_->show_info(APP_NAME, APP_NAME + " v" + VERSION +
                                      "\n\nTaller profesional de diagnóstico y calibración.\n"
                                      "Offline-first · código libre · VRT9");
}

}  // namespace qz

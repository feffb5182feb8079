/*
 * Shows a car diagnosis in a lamp line, an identity text and three tables, and writes it to a PDF.
 * show_diagnosis() stores a copy and fills the widgets from its argument; export_to() later works
 * from the copy. A reading starts with set_reading(true) and ends in show_diagnosis() or
 * show_message(), which both enable the read button again.
 */
#include "workspace/diagnosis_tab.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/qt/diagnosis_report.h"
#include "text/errors.h"
#include "text/utf8_path.h"
#include "widgets/palette.h"
#include "workspace/style_helpers.h"

namespace qz {
namespace {

// One column per heading, so add_row() must get its cells in that same order.
QTableWidget* table(QWidget* parent, const char* name, const QStringList& headings) {
    auto* t = new QTableWidget(0, static_cast<int>(headings.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headings);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    // Every column as wide as its texts; the last one (descriptions, units) takes the rest.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setWordWrap(false);
    return t;
}

// The old row count is the index of the new row; the table takes ownership of the items.
void add_row(QTableWidget* t, const QStringList& cells) {
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// The length is passed on because a string_view need not end in a null character.
QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

DiagnosisTab::DiagnosisTab(QWidget* parent) : QWidget(parent) {
    setObjectName("diagnosis_tab");
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    read_ = new QPushButton("Leer códigos", this);
    read_->setObjectName("read_codes");
    export_ = new QPushButton("Exportar diagnóstico…", this);
    export_->setObjectName("export_diagnosis");
    // Stays off until show_diagnosis() has stored something to export.
    export_->setEnabled(false);
    buttons->addWidget(read_);
    buttons->addWidget(export_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* note = new QLabel(NO_CLEARING_NOTE, this);
    note->setObjectName("no_clearing_note");
    note->setWordWrap(true);
    // The window's dark panels: the labels take its colours, not the platform's dark text.
    set_label_colours(note, COLORS.amber.qname(), COLORS.bg);
    layout->addWidget(note);
    lamp_ = new QLabel("Conecta con el perfil «ELM327» y pulsa «Leer códigos».", this);
    lamp_->setObjectName("lamp");
    set_label_colours(lamp_, COLORS.white.qname(), COLORS.bg);
    layout->addWidget(lamp_);
    identity_ = new QLabel(this);
    identity_->setObjectName("identity");
    set_label_colours(identity_, COLORS.silver.qname(), COLORS.bg);
    identity_->setWordWrap(true);
    identity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(identity_);
    codes_ = table(this, "codes", {"Código", "Tipo", "ECU", "Descripción"});
    // Equal stretch here and on the lower row splits the spare height evenly between them.
    layout->addWidget(codes_, 2);
    auto* lower = new QHBoxLayout;
    monitors_ = table(this, "monitors", {"Monitor", "Estado"});
    frozen_ = table(this, "freeze_frame", {"Dato", "Valor", "Unidad"});
    lower->addWidget(monitors_);
    lower->addWidget(frozen_);
    layout->addLayout(lower, 2);
    connect(read_, &QPushButton::clicked, this, &DiagnosisTab::read_requested);
    connect(export_, &QPushButton::clicked, this, &DiagnosisTab::export_with_dialog);
}

// Only the start of a reading writes the lamp text; at the end the caller sets it.
void DiagnosisTab::set_reading(bool reading) {
    read_->setEnabled(!reading);
    if (reading) lamp_->setText("Leyendo el diagnóstico…");
}

// Leaves the tables and the stored diagnosis alone. White is set again because a lit warning lamp
// turns the label red.
void DiagnosisTab::show_message(const QString& message) {
    set_reading(false);
    set_label_colours(lamp_, COLORS.white.qname(), COLORS.bg);
    lamp_->setText(message);
}

void DiagnosisTab::show_diagnosis(const obd::Diagnosis& d) {
    // The export comes later, when the caller's object may be gone, so a copy is kept.
    diagnosis_ = d;
    set_reading(false);
    export_->setEnabled(true);
    set_label_colours(lamp_, (d.mil ? COLORS.red : COLORS.white).qname(), COLORS.bg);
    // With the lamp off and no codes this reads "Testigo de avería (MIL): apagado · 0 códigos",
    // followed by one line per unread mode.
    QString lamp = QString("Testigo de avería (MIL): %1 · %2 códigos")
                       .arg(d.mil ? "ENCENDIDO" : "apagado")
                       .arg(QString::fromStdString(std::to_string(d.codes.size())));
    // A read that failed is said as such: its codes are unknown, never "none".
    for (const std::string& mode : d.unread) lamp += "\n" + q(obd::unread_text(mode));
    lamp_->setText(lamp);
    QStringList identity;
    identity << "VIN: " + (d.vin ? q(*d.vin) : QString("—"));
    for (const std::string& id : d.calibration_ids) identity << "Calibración: " + q(id);
    for (const std::string& name : d.ecu_names) identity << "ECU " + q(name);
    identity << "Adaptador: " + q(d.adapter) + " · " + q(d.protocol);
    identity_->setText(identity.join("\n"));
    // Emptied first, like the two tables below, because add_row() appends and a second reading
    // would otherwise pile up on the first.
    codes_->setRowCount(0);
    for (const obd::TroubleCode& c : d.codes) {
        // A code that names no ECU shows a dash in that column.
        add_row(codes_, {q(c.code), q(obd::kind_text(c.kind)), q(c.ecu.empty() ? "—" : c.ecu),
                         q(obd::describe_code(c.code))});
    }
    monitors_->setRowCount(0);
    for (const obd::Monitor& m : d.monitors)
        add_row(monitors_, {q(m.name), q(obd::monitor_text(m.state))});
    frozen_->setRowCount(0);
    // No freeze frame leaves the table empty; the code that stored it gets the first row only when
    // it is known.
    if (d.freeze_frame) {
        if (!d.freeze_frame->code.empty())
            add_row(frozen_, {"Guardada por", q(d.freeze_frame->code), ""});
        for (const obd::FrozenValue& v : d.freeze_frame->values)
            add_row(frozen_, {q(v.name), q(v.text), q(v.unit)});
    }
}

// Throws before writing when nothing was read. The time given to the report is that of the export;
// in the format "MM" is the month and "mm" the minutes.
void DiagnosisTab::export_to(const std::filesystem::path& path) const {
    if (!diagnosis_) throw DataError("No hay ningún diagnóstico leído que exportar.");
    write_diagnosis_report(path, *diagnosis_,
                           QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm"));
}

void DiagnosisTab::export_with_dialog() {
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), "PDF (*.pdf)");
    // An empty name means the dialog was cancelled.
    if (file.isEmpty()) return;
    // Errors become a message box here, since Qt does not support exceptions leaving a slot.
    try {
        export_to(text::path_from_utf8(file.toStdString()));
    } catch (const Error& error) {
        QMessageBox::critical(this, "Error al exportar", QString::fromStdString(error.what()));
    }
}

}  // namespace qz

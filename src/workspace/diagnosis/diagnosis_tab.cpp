/*
 * Keeps a copy of one car diagnosis, shows it in a lamp line, an identity text and three tables,
 * and exports it as a PDF. show_diagnosis() adds the clock's time and passes on to
 * show_diagnosis_read_at(), which stores both and refills the widgets. The export, the suggested
 * file name and other_vehicle() work from that copy, not from the widgets, and clear() drops it.
 * Workshop and customer details live in the settings given through use_settings(); without
 * settings they read as empty and are not stored.
 */
#include "workspace/diagnosis/diagnosis_tab.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include "reports/qt/diagnosis_report.h"
#include "text/errors.h"
#include "text/local_time.h"
#include "text/number_format.h"
#include "text/qt/qt_text.h"
#include "text/utf8_path.h"
#include "widgets/palette.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/style_helpers.h"

namespace qz {
namespace {

// Starts with no rows and one column per heading, so the cells given to add_row() must follow the
// order of these headings.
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

// The row count before the insert is the index of the new row. The table owns its items, so a
// later setRowCount(0) also deletes them.
void add_row(QTableWidget* t, const QStringList& cells) {
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

std::string s8(const QString& s) {
    return s.toUtf8().toStdString();
}

// The label also goes into folder_setting_key(), where suggested_path() looks up the last folder:
// the dialog and that lookup must use the same text.
const std::vector<FileType> PDF_TYPES = {{"PDF de diagnóstico", "*.pdf"}};
const QString WORKSHOP_NAME_KEY = "diagnosis/workshop_name";
const QString WORKSHOP_ADDRESS_KEY = "diagnosis/workshop_address";

// The VIN as a settings group: its letters and digits only (it comes from the car, and a "/" or
// a backslash in it would open groups of their own).
QString vin_group(const std::string& vin) {
    QString letters;
    // "AB/12-c" gives "AB12c": case is kept, the rest is dropped. A VIN with no letter or digit
    // gives an empty group, which the callers treat as no car to remember.
    for (char c : vin)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            letters += QChar(c);
    return letters;
}

// Per VIN: the customer's details come back the next time the same car is exported.
QString visit_key(const QString& vin, const char* field) {
    // `vin` must already have passed through vin_group(): "ABC123" with "plate" gives
    // "diagnosis/vehicles/ABC123/plate".
    return "diagnosis/vehicles/" + vin + "/" + field;
}

}  // namespace

// `dialogs` is kept by reference and must outlive the tab. The widgets are built once; later calls
// change only their texts, colors, rows and enabled state.
DiagnosisTab::DiagnosisTab(Dialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
    setObjectName("diagnosis_tab");
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    read_ = new QPushButton("Leer códigos", this);
    read_->setObjectName("read_codes");
    export_ = new QPushButton("Exportar diagnóstico…", this);
    export_->setObjectName("export_diagnosis");
    export_->setEnabled(false);
    buttons->addWidget(read_);
    buttons->addWidget(export_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* note = new QLabel(NO_CLEARING_NOTE, this);
    note->setObjectName("no_clearing_note");
    note->setWordWrap(true);
    // The window's dark panels: the labels take its colors, not the platform's dark text.
    set_label_colors(note, COLORS.amber.qname(), COLORS.bg);
    layout->addWidget(note);
    lamp_ = new QLabel(FIRST_TEXT, this);
    lamp_->setObjectName("lamp");
    set_label_colors(lamp_, COLORS.white.qname(), COLORS.bg);
    layout->addWidget(lamp_);
    identity_ = new QLabel(this);
    identity_->setObjectName("identity");
    set_label_colors(identity_, COLORS.silver.qname(), COLORS.bg);
    identity_->setWordWrap(true);
    identity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(identity_);
    codes_ = table(this, "codes", {"Código", "Tipo", "ECU", "Descripción"});
    // The same stretch as the lower row, so both get an equal share of the spare height.
    layout->addWidget(codes_, 2);
    auto* lower = new QHBoxLayout;
    monitors_ = table(this, "monitors", {"Monitor", "Estado"});
    frozen_ = table(this, "freeze_frame", {"Dato", "Valor", "Unidad"});
    lower->addWidget(monitors_);
    lower->addWidget(frozen_);
    layout->addLayout(lower, 2);
    // The click is only passed on as a signal; the button stays enabled until set_reading(true) is
    // called.
    connect(read_, &QPushButton::clicked, this, &DiagnosisTab::read_requested);
    connect(export_, &QPushButton::clicked, this, &DiagnosisTab::export_with_dialog);
}

// Turning the reading off leaves the "Leyendo…" text in place, so the caller must write the lamp
// text itself, as show_message() and show_diagnosis_read_at() do.
void DiagnosisTab::set_reading(bool reading) {
    read_->setEnabled(!reading);
    if (reading) lamp_->setText("Leyendo el diagnóstico…");
}

// Only the lamp changes; the stored diagnosis and the tables stay, and clear() is the one that
// removes them. The color is set again because a lit warning lamp leaves the label red.
void DiagnosisTab::show_message(const QString& message) {
    set_reading(false);
    set_label_colors(lamp_, COLORS.white.qname(), COLORS.bg);
    lamp_->setText(message);
}

// The copy and the export button go together, since export_to() throws without a diagnosis. Zero
// rows keep the headings.
void DiagnosisTab::clear(const QString& message) {
    diagnosis_.reset();
    read_at_ = 0;
    export_->setEnabled(false);
    identity_->clear();
    codes_->setRowCount(0);
    monitors_->setRowCount(0);
    frozen_->setRowCount(0);
    show_message(message);
}

// The unit lists are compared whole and in order: with {A, B} stored, {A} alone counts as another
// vehicle. The VINs decide only when the lists did not differ and both sides have one.
bool DiagnosisTab::other_vehicle(const std::vector<std::string>& ecus,
                                 const std::optional<std::string>& vin) const {
    if (!diagnosis_) return false;
    if (!ecus.empty() && ecus != diagnosis_->ecus) return true;
    return vin && diagnosis_->vin && *vin != *diagnosis_->vin;
}

// The clock is read once here, so the screen, the PDF and its file name carry the same time.
void DiagnosisTab::show_diagnosis(const obd::Diagnosis& d) {
    show_diagnosis_read_at(d, std::time(nullptr));
}

// Can be called again over an earlier diagnosis: each table is emptied before it is filled,
// because add_row() only appends.
void DiagnosisTab::show_diagnosis_read_at(const obd::Diagnosis& d, std::time_t read_at) {
    diagnosis_ = d;
    read_at_ = read_at;
    set_reading(false);
    export_->setEnabled(true);
    set_label_colors(lamp_, (d.mil ? COLORS.red : COLORS.white).qname(), COLORS.bg);
    // With the lamp lit and 3 codes the line reads "Testigo de avería (MIL): ENCENDIDO · 3
    // códigos"; each unread mode adds a line below it.
    QString lamp = QString("Testigo de avería (MIL): %1 · %2 códigos")
                       .arg(d.mil ? "ENCENDIDO" : "apagado")
                       .arg(to_qstring(text::integer(static_cast<std::int64_t>(d.codes.size()))));
    // A read that failed is said as such: its codes are unknown, never "none".
    for (const std::string& mode : d.unread) lamp += "\n" + to_qstring(obd::unread_text(mode));
    lamp_->setText(lamp);
    QStringList identity;
    identity << "VIN: " + (d.vin ? to_qstring(*d.vin) : QString("—"));
    identity << "Leído el " + to_qstring(spanish_long_date(text::local_time_parts(read_at)));
    for (const std::string& id : d.calibration_ids) identity << "Calibración: " + to_qstring(id);
    for (const std::string& title : ecu_titles(d)) identity << "ECU " + to_qstring(title);
    identity << "Adaptador: " + to_qstring(d.adapter) + " · " + to_qstring(d.protocol);
    identity_->setText(identity.join("\n"));
    codes_->setRowCount(0);
    for (const obd::TroubleCode& c : d.codes) {
        add_row(codes_, {to_qstring(c.code), to_qstring(obd::kind_text(c.kind)), to_qstring(ecu_title_in(d, c.ecu)),
                         to_qstring(obd::describe_code(c.code))});
    }
    monitors_->setRowCount(0);
    for (const obd::Monitor& m : d.monitors)
        add_row(monitors_, {to_qstring(m.name), to_qstring(obd::monitor_text(m.state))});
    frozen_->setRowCount(0);
    // Without a freeze frame the table stays empty. The code that stored the frame, when known,
    // comes first and has no unit.
    if (d.freeze_frame) {
        if (!d.freeze_frame->code.empty())
            add_row(frozen_, {"Guardada por", to_qstring(d.freeze_frame->code), ""});
        for (const obd::FrozenValue& v : d.freeze_frame->values)
            add_row(frozen_, {to_qstring(v.name), to_qstring(v.text), to_qstring(v.unit)});
    }
}

// Read from the settings at each call, so a change in the preferences reaches the next export. A
// missing key gives an empty text.
Workshop DiagnosisTab::workshop() const {
    if (!settings_) return {};
    return {s8(settings_->value(WORKSHOP_NAME_KEY).toString()),
            s8(settings_->value(WORKSHOP_ADDRESS_KEY).toString())};
}

void DiagnosisTab::edit_workshop() {
    const Workshop now = workshop();
    const std::optional<QStringList> typed = dialogs_.ask_fields(
        "Preferencias · Taller", {"Nombre del taller", "Dirección"}, {to_qstring(now.name), to_qstring(now.address)});
    // Cancelling, too few fields or no settings leave everything as it was. An emptied name is
    // stored, and makes export_with_dialog() ask for the workshop again.
    if (!typed || typed->size() < 2 || !settings_) return;
    settings_->setValue(WORKSHOP_NAME_KEY, (*typed)[0].trimmed());
    settings_->setValue(WORKSHOP_ADDRESS_KEY, (*typed)[1].trimmed());
}

VehicleVisit DiagnosisTab::remembered_visit(const std::string& vin) const {
    const QString group = vin_group(vin);
    // Without the empty check, all cars with no usable VIN would share one customer's details.
    if (!settings_ || group.isEmpty()) return {};
    return {s8(settings_->value(visit_key(group, "customer")).toString()),
            s8(settings_->value(visit_key(group, "plate")).toString()),
            s8(settings_->value(visit_key(group, "mileage")).toString())};
}

// Overwrites all three fields, so one left blank in the dialog is forgotten for this car.
void DiagnosisTab::remember_visit(const std::string& vin, const VehicleVisit& visit) {
    const QString group = vin_group(vin);
    if (!settings_ || group.isEmpty()) return;
    settings_->setValue(visit_key(group, "customer"), to_qstring(visit.customer));
    settings_->setValue(visit_key(group, "plate"), to_qstring(visit.plate));
    settings_->setValue(visit_key(group, "mileage"), to_qstring(visit.mileage));
}

// Throws before `path` is touched when there is no diagnosis. The report carries the time of the
// reading, not of the export.
void DiagnosisTab::export_to(const std::filesystem::path& path, const VehicleVisit& visit) const {
    if (!diagnosis_) throw DataError("No hay ningún diagnóstico leído que exportar.");
    DiagnosisReportHeader header;
    header.workshop = workshop();
    header.visit = visit;
    header.read_at = text::local_time_parts(read_at_);
    write_diagnosis_report(path, *diagnosis_, header);
}

QString DiagnosisTab::suggested_path() const {
    const QString name =
        diagnosis_ ? to_qstring(diagnosis_file_name(diagnosis_->vin, text::local_time_parts(read_at_)))
                   : QString();
    QString folder = settings_
                         ? settings_->value(folder_setting_key(PDF_TYPES.front().label)).toString()
                         : QString();
    // The remembered folder may have been deleted or be on a drive no longer connected. If there
    // is no documents folder either, the bare file name is returned.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// Asks for the details, stores them, then asks for the file. Without a VIN the group is empty, so
// the fields start blank and nothing is remembered for the car.
void DiagnosisTab::export_with_dialog() {
    if (!diagnosis_) return;
    const std::string vin = diagnosis_->vin.value_or(std::string());
    const VehicleVisit before = remembered_visit(vin);
    // The workshop is asked here too until the preferences hold its name.
    const bool ask_workshop = settings_ && workshop().name.empty();
    // The order fixes the indexes read below: 0 to 2 are the visit, 3 and 4 the workshop when it
    // is asked.
    QStringList labels{"Cliente", "Matrícula", "Kilometraje"};
    QStringList values{to_qstring(before.customer), to_qstring(before.plate), to_qstring(before.mileage)};
    if (ask_workshop) {
        labels << "Nombre del taller"
               << "Dirección del taller";
        values << QString() << QString();
    }
    const std::optional<QStringList> typed =
        dialogs_.ask_fields("Exportar diagnóstico", labels, values);
    if (!typed || typed->size() < 3) return;
    const VehicleVisit visit{s8((*typed)[0].trimmed()), s8((*typed)[1].trimmed()),
                             s8((*typed)[2].trimmed())};
    // Stored before the file is chosen, so cancelling the save dialog does not lose what was
    // typed.
    remember_visit(vin, visit);
    // Must come before export_to(), which takes the workshop from the settings. With a blank name
    // nothing is stored, the address included, and the next export asks again.
    if (ask_workshop && typed->size() >= 5 && !(*typed)[3].trimmed().isEmpty()) {
        settings_->setValue(WORKSHOP_NAME_KEY, (*typed)[3].trimmed());
        settings_->setValue(WORKSHOP_ADDRESS_KEY, (*typed)[4].trimmed());
    }
    dialogs_.propose_name(suggested_path());
    const std::optional<QString> file = dialogs_.save_file(".pdf", PDF_TYPES);
    if (!file) return;
    // Failures are shown here because this runs as a slot, and Qt does not support exceptions
    // leaving one.
    try {
        export_to(text::path_from_utf8(file->toStdString()), visit);
    } catch (const Error& error) {
        dialogs_.show_error("Error al exportar", QString::fromUtf8(error.what()));
    }
}

}  // namespace qz

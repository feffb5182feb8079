#pragma once
// The DIAGNÓSTICO tab of the OBD link: trouble codes of every ECU with their descriptions, the
// warning lamp, the readiness monitors, the freeze frame and the vehicle's identity, and the
// export of all of it as a PDF. It reads; it never clears codes. What it shows belongs to the
// connection that read it: it is cleared when the link closes or another vehicle answers.

#include <QWidget>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/diagnosis_content.h"
#include "telemetry/obd/diagnosis.h"

class QLabel;
class QPushButton;
class QSettings;
class QTableWidget;

namespace qz {

class Dialogs;

class DiagnosisTab : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosisTab(Dialogs& dialogs, QWidget* parent = nullptr);

    // Why codes are not cleared here, shown under the buttons.
    static constexpr const char* NO_CLEARING_NOTE =
        "Borrar códigos cambia el coche (apaga el testigo y reinicia los monitores de "
        "preparación): no se hace desde aquí.";
    static constexpr const char* FIRST_TEXT =
        "Conecta con el perfil «ELM327» y pulsa «Leer códigos».";
    static constexpr const char* LINK_CLOSED_TEXT =
        "Enlace cerrado: el diagnóstico leído se ha retirado. Conecta con el perfil «ELM327» y "
        "pulsa «Leer códigos».";
    static constexpr const char* OTHER_VEHICLE_TEXT =
        "Responde otro vehículo: el diagnóstico anterior se ha retirado. Pulsa «Leer códigos».";

    // The workshop's name and address and, per VIN, the customer's details are kept here; none
    // are kept without settings.
    void use_settings(QSettings* settings) { settings_ = settings; }

    const std::optional<obd::Diagnosis>& diagnosis() const { return diagnosis_; }
    // When the shown diagnosis was read (seconds since the epoch).
    std::time_t read_at() const { return read_at_; }

    // True when the answering units `ecus` (or a VIN read now) are not those of the shown
    // diagnosis: another vehicle is on the adapter. An empty list or no VIN says nothing.
    bool other_vehicle(const std::vector<std::string>& ecus,
                       const std::optional<std::string>& vin = std::nullopt) const;

    // Writes the shown diagnosis as a PDF with the workshop of the preferences and `visit`;
    // DataError without one, FileError from the file system.
    void export_to(const std::filesystem::path& path, const VehicleVisit& visit) const;
    // "Exportar diagnóstico…": asks the customer's details (and the workshop's, while the
    // preferences have none), then where to write the PDF.
    void export_with_dialog();
    // The workshop's name and address, asked and kept for every later export.
    void edit_workshop();
    Workshop workshop() const;

    // The suggested file: diagnosis_file_name() in the folder last used for these PDFs, or in
    // the user's documents folder.
    QString suggested_path() const;

public slots:
    // A diagnosis read now by the current connection; `read_at` defaults to the clock.
    void show_diagnosis(const obd::Diagnosis& d);
    void show_diagnosis_read_at(const obd::Diagnosis& d, std::time_t read_at);
    // A reading is under way (the button waits) or a message replaces the results.
    void set_reading(bool reading);
    void show_message(const QString& message);
    // Nothing of the last reading stays (the link closed, another vehicle answers); `message`
    // says why.
    void clear(const QString& message);

signals:
    // "Leer códigos": the window asks the link for a diagnosis.
    void read_requested();

private:
    VehicleVisit remembered_visit(const std::string& vin) const;
    void remember_visit(const std::string& vin, const VehicleVisit& visit);

    Dialogs& dialogs_;
    QSettings* settings_ = nullptr;
    QPushButton* read_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* identity_ = nullptr;
    QTableWidget* codes_ = nullptr;
    QTableWidget* monitors_ = nullptr;
    QTableWidget* frozen_ = nullptr;
    std::optional<obd::Diagnosis> diagnosis_;
    std::time_t read_at_ = 0;
};

}  // namespace qz

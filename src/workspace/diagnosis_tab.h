#pragma once
// The DIAGNÓSTICO tab of the OBD link: trouble codes of every ECU with their descriptions, the
// warning lamp, the readiness monitors, the freeze frame and the vehicle's identity, and the
// export of all of it as a PDF. It reads; it never clears codes.

#include <QWidget>

#include <filesystem>
#include <optional>

#include "telemetry/obd/diagnosis.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace qz {

class DiagnosisTab : public QWidget {
    Q_OBJECT
public:
    explicit DiagnosisTab(QWidget* parent = nullptr);

    // Why codes are not cleared here, shown under the buttons.
    static constexpr const char* NO_CLEARING_NOTE =
        "Borrar códigos cambia el coche (apaga el testigo y reinicia los monitores de "
        "preparación): no se hace desde aquí.";

    const std::optional<obd::Diagnosis>& diagnosis() const { return diagnosis_; }
    // Writes the shown diagnosis as a PDF; FileError from the file system.
    void export_to(const std::filesystem::path& path) const;

public slots:
    void show_diagnosis(const obd::Diagnosis& d);
    // A reading is under way (the button waits) or a message replaces the results.
    void set_reading(bool reading);
    void show_message(const QString& message);

signals:
    // "Leer códigos": the window asks the link for a diagnosis.
    void read_requested();

private:
    void export_with_dialog();

    QPushButton* read_ = nullptr;
    QPushButton* export_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* identity_ = nullptr;
    QTableWidget* codes_ = nullptr;
    QTableWidget* monitors_ = nullptr;
    QTableWidget* frozen_ = nullptr;
    std::optional<obd::Diagnosis> diagnosis_;
};

}  // namespace qz

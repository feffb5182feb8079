#pragma once
// The diagnosis a garage hands to the car's owner: date, VIN, warning lamp, trouble codes with
// their descriptions, readiness monitors and the freeze frame, on A4 pages painted as scenes like
// the session report.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <vector>

#include "telemetry/obd/diagnosis.h"
#include "widgets/scene.h"

namespace qz {

// The report's lines, in reading order (headings included).
std::vector<std::string> diagnosis_report_lines(const obd::Diagnosis& d,
                                                const QString& exported_at);
std::vector<Scene> diagnosis_report_pages(const obd::Diagnosis& d, const QString& exported_at);
QByteArray diagnosis_report_pdf(const obd::Diagnosis& d, const QString& exported_at);
// Creates or replaces `path` whole; FileError with the system's message.
void write_diagnosis_report(const std::filesystem::path& path, const obd::Diagnosis& d,
                            const QString& exported_at);

}  // namespace qz

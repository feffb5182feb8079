#pragma once
// The diagnosis a garage hands to the car's owner (reports/diagnosis_content.h says what it
// holds), on A4 pages painted as scenes like the session report.

#include <QByteArray>

#include <filesystem>
#include <vector>

#include "reports/diagnosis_content.h"
#include "telemetry/obd/diagnosis.h"
#include "widgets/scene.h"

namespace qz {

std::vector<Scene> diagnosis_report_pages(const obd::Diagnosis& d,
                                          const DiagnosisReportHeader& header);
QByteArray diagnosis_report_pdf(const obd::Diagnosis& d, const DiagnosisReportHeader& header);
// Creates or replaces `path` whole; FileError with the system's message.
void write_diagnosis_report(const std::filesystem::path& path, const obd::Diagnosis& d,
                            const DiagnosisReportHeader& header);

}  // namespace qz

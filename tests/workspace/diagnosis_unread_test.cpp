// A code read that failed is said as such in the DIAGNÓSTICO tab and in the diagnosis PDF: its
// codes are unknown, never "none".
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>

#include "reports/qt/diagnosis_report.h"
#include "workspace/diagnosis_tab.h"

namespace qz {
namespace {

TEST(DiagnosisUnread, TheTabAndThePdfSayWhichReadsFailedAndNeverNone) {
    obd::Diagnosis d;
    d.adapter = "ELM327 v1.5";
    d.protocol = "ISO 15765-4 CAN (11 bits, 500 kbaud)";
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"}};
    d.unread = {"07", "02"};

    DiagnosisTab tab;
    tab.show_diagnosis(d);
    const QString lamp = tab.findChild<QLabel*>("lamp")->text();
    EXPECT_TRUE(lamp.contains("\nNo se pudieron leer los códigos pendientes"))
        << lamp.toStdString();
    EXPECT_TRUE(lamp.contains("\nNo se pudo leer la imagen congelada")) << lamp.toStdString();

    const std::vector<std::string> lines = diagnosis_report_lines(d, "2026-12-18 14:05");
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("No se pudieron leer los códigos pendientes"));
    EXPECT_TRUE(has("No se pudo leer la imagen congelada"));
    EXPECT_FALSE(has("Ninguna"));  // the freeze frame was not read, not found empty

    d.codes.clear();
    d.unread = {"03"};
    const std::vector<std::string> none_read = diagnosis_report_lines(d, "2026-12-18 14:05");
    EXPECT_NE(std::find(none_read.begin(), none_read.end(), "Ninguno leído"), none_read.end());
    EXPECT_EQ(std::find(none_read.begin(), none_read.end(), "Ninguno"), none_read.end());
}

}  // namespace
}  // namespace qz

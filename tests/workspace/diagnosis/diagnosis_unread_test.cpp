// A code read that failed is said as such in the DIAGNÓSTICO tab and in the diagnosis PDF: its
// codes are unknown, never "none".
#include <gtest/gtest.h>

#include <QLabel>

#include <algorithm>

#include "reports/diagnosis_content.h"
#include "workspace/common/fake_dialogs.h"
#include "workspace/diagnosis/diagnosis_tab.h"

namespace qz {
namespace {

TEST(DiagnosisUnread, TheTabAndThePdfSayWhichReadsFailedAndNeverNone) {
    obd::Diagnosis d;
    d.adapter = "ELM327 v1.5";
    d.protocol = "ISO 15765-4 CAN (11 bits, 500 kbaud)";
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"}};
    d.unread = {"07", "02"};

    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    tab.show_diagnosis(d);
    const QString lamp = tab.findChild<QLabel*>("lamp")->text();
    EXPECT_TRUE(lamp.contains("\nNo se pudieron leer los códigos pendientes"))
        << lamp.toStdString();
    EXPECT_TRUE(lamp.contains("\nNo se pudo leer la imagen congelada")) << lamp.toStdString();

    const auto texts = [](const obd::Diagnosis& diagnosis) {
        std::vector<std::string> out;
        for (const ReportLine& line : diagnosis_report_lines(diagnosis, {}))
            out.push_back(line.text);
        return out;
    };
    const std::vector<std::string> lines = texts(d);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("No se pudieron leer los códigos pendientes"));
    EXPECT_TRUE(has("No se pudo leer la imagen congelada"));
    EXPECT_FALSE(has("Ninguna"));  // the freeze frame was not read, not found empty

    d.codes.clear();
    d.unread = {"03"};
    const std::vector<std::string> none_read = texts(d);
    EXPECT_NE(std::find(none_read.begin(), none_read.end(), "Ninguno leído"), none_read.end());
    EXPECT_EQ(std::find(none_read.begin(), none_read.end(), "Ninguno"), none_read.end());
}

}  // namespace
}  // namespace qz

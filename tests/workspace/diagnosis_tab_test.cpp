/*
 * Checks that one made-up diagnosis reaches the user the same way on screen and on paper. The
 * sample is built in memory, with no adapter or session, and goes once through the tab's widgets
 * and once through the report's lines and pages. The tab is tried empty first, when it can only
 * ask for a reading, and then filled, when it can also export a PDF.
 */
#include "workspace/diagnosis_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "reports/qt/diagnosis_report.h"
#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

// Covers the three code kinds and three monitor states the tests look at, two control units, and
// one manufacturer code. The expected texts and row counts below depend on these entries and their
// order.
obd::Diagnosis sample_diagnosis() {
    obd::Diagnosis d;
    d.adapter = "ELM327 v1.5";
    d.protocol = "ISO 15765-4 CAN (11 bits, 500 kbaud)";
    d.vin = "VSSZZZ6JZ9R123456";
    d.mil = true;
    d.code_count = 2;
    d.ecus = {"7E8", "7E9"};
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"},
               {"P1234", obd::CodeKind::Pending, "7E8"},
               {"U0100", obd::CodeKind::Permanent, "7E9"}};
    d.monitors = {{"Catalizador", obd::MonitorState::Complete},
                  {"Sistema EVAP", obd::MonitorState::Incomplete},
                  {"Sistema EGR", obd::MonitorState::NotSupported}};
    d.freeze_frame = obd::FreezeFrame{"P0171",
                                      {{"rpm", "Régimen del motor", "rpm", "2450.00"},
                                       {"clt", "Temperatura del refrigerante", "°C", "88"}}};
    return d;
}

// A cell without an item gives an empty string, so a missing cell fails the comparison instead of
// dereferencing null.
QString cell(QTableWidget* t, int row, int column) {
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

TEST(DiagnosisTab, ShowsCodesLampMonitorsFreezeFrameAndNeverOffersClearing) {
    DiagnosisTab tab;
    QSignalSpy asked(&tab, &DiagnosisTab::read_requested);
    // The tab does not read anything by itself: a click only emits the signal, once per click.
    tab.findChild<QPushButton*>("read_codes")->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(tab.findChild<QPushButton*>("export_diagnosis")->isEnabled());
    // With nothing read there is nothing to export, and a direct call must throw even though the
    // button is disabled.
    EXPECT_THROW(tab.export_to("x.pdf"), DataError);

    tab.show_diagnosis(sample_diagnosis());
    auto* codes = tab.findChild<QTableWidget*>("codes");
    // The rows follow the list of codes, three of them, and not code_count, which the sample sets
    // to 2.
    ASSERT_EQ(codes->rowCount(), 3);
    EXPECT_EQ(cell(codes, 0, 0), "P0171");
    EXPECT_EQ(cell(codes, 0, 1), "memorizado");
    // The sample carries no descriptions: the tab finds them from the code, and P1234 gets the
    // general manufacturer text.
    EXPECT_EQ(cell(codes, 0, 3), "Mezcla demasiado pobre · banco 1");
    EXPECT_EQ(cell(codes, 1, 3), "Código específico del fabricante");
    EXPECT_EQ(cell(codes, 2, 2), "7E9");
    auto* monitors = tab.findChild<QTableWidget*>("monitors");
    ASSERT_EQ(monitors->rowCount(), 3);
    EXPECT_EQ(cell(monitors, 1, 1), "incompleto");
    EXPECT_EQ(cell(monitors, 2, 1), "no disponible");
    auto* frozen = tab.findChild<QTableWidget*>("freeze_frame");
    // Two frozen values make three rows: one row comes ahead of them, which is why the rpm value
    // is looked for in row 1.
    ASSERT_EQ(frozen->rowCount(), 3);
    EXPECT_EQ(cell(frozen, 1, 1), "2450.00");
    EXPECT_THAT(tab.findChild<QLabel*>("lamp")->text().toStdString(),
                ::testing::HasSubstr("ENCENDIDO"));
    EXPECT_THAT(tab.findChild<QLabel*>("identity")->text().toStdString(),
                ::testing::HasSubstr("VIN: VSSZZZ6JZ9R123456"));
    EXPECT_EQ(tab.findChild<QLabel*>("no_clearing_note")->text(), DiagnosisTab::NO_CLEARING_NOTE);
    // Leaving out the first letter matches both "Borrar" and "borrar".
    for (QPushButton* b : tab.findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().contains("orrar")) << b->text().toStdString();

    test::TempDir dir;
    const auto pdf = dir.path() / "diagnóstico.pdf";
    tab.export_to(pdf);
    // Opened as binary so that the leading bytes, the signature of a PDF, are compared unchanged.
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
}

TEST(DiagnosisReport, HoldsDateVinLampCodesMonitorsAndFreezeFrame) {
    const auto lines = diagnosis_report_lines(sample_diagnosis(), "2026-12-17 13:30");
    const std::vector<std::string> expected_in_order{
        "Fecha: 2026-12-17 13:30",
        "VIN: VSSZZZ6JZ9R123456",
        "Testigo de avería (MIL): encendido",
        "P0171 · memorizado · ECU 7E8 · Mezcla demasiado pobre · banco 1",
        "U0100 · permanente · ECU 7E9 · Comunicación perdida con el módulo del motor (ECM/PCM)",
        "Sistema EVAP: incompleto",
        "Guardada por P0171",
        "Régimen del motor: 2450.00 rpm",
    };
    // Each search starts at the previous match, so the lines must appear in this order, though
    // others may stand between them.
    auto at = lines.begin();
    for (const std::string& e : expected_in_order) {
        at = std::find(at, lines.end(), e);
        ASSERT_NE(at, lines.end()) << e;
    }
    EXPECT_EQ(diagnosis_report_pages(sample_diagnosis(), "x").size(), 1u);
}

}  // namespace
}  // namespace qz

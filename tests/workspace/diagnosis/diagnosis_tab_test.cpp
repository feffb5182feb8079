/*
 * Feeds a DiagnosisTab made-up readings and checks what its tables, labels and buttons show, what
 * an export asks and writes, and what the settings keep between exports. One sample diagnosis and
 * one fixed reading time serve the tests, so the expected texts can be written out in full. Form
 * and save answers are queued before the call, and the questions the dialogs recorded are looked
 * at afterwards; with no answer queued, the form counts as cancelled. The last tests leave the tab
 * aside and go to the report directly. The PDF's text is read through pdftotext where that is
 * installed.
 */
#include "workspace/diagnosis/diagnosis_tab.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "reports/qt/diagnosis_report.h"
#include "support/external_tool.h"
#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/local_time.h"
#include "workspace/common/fake_dialogs.h"

namespace qz {
namespace {

// Three codes of three kinds and three monitors in three states, so that a row with the wrong
// label stands out. The codes table goes by the list of codes, which has 3, and not by code_count,
// which is 2.
obd::Diagnosis sample_diagnosis() {
    obd::Diagnosis d;
    d.adapter = "ELM327 v1.5";
    d.protocol = "ISO 15765-4 CAN (11 bits, 500 kbaud)";
    d.vin = "VSSZZZ6JZ9R123456";
    d.mil = true;
    d.code_count = 2;
    d.ecus = {"7E8", "7E9"};
    d.calibration_ids = {"SIM0001ENGINE01"};
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"},
               {"P1234", obd::CodeKind::Pending, "7E8"},
               {"U0100", obd::CodeKind::Permanent, "7E9"}};
    d.monitors = {{"Catalizador", obd::MonitorState::Complete},
                  {"Sistema EVAP", obd::MonitorState::Incomplete},
                  {"Sistema EGR", obd::MonitorState::NotSupported}};
    d.freeze_frame = obd::FreezeFrame{"P0171",
                                      {{"rpm", "Régimen del motor", "rpm", "2450"},
                                       {"PID_06", "Corrección de combustible", "%", "-3.1"}}};
    return d;
}

// 18 December 2026, 14:05 local time.
std::time_t reading_time() {
    // tm counts months from 0 and years from 1900, so 11 is December and the year is stored as
    // 126.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 14;
    t.tm_min = 5;
    // With -1 mktime works out for itself whether summer time applies on that day. It reads the
    // fields as local time, so the expected texts hold in whatever time zone the test runs.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// A cell without an item reads as empty text, so a missing entry shows up as a failed comparison
// and not as a crash.
QString cell(QTableWidget* t, int row, int column) {
    return t->item(row, column) ? t->item(row, column)->text() : QString();
}

// Runs pdftotext with "-" as its target, which sends the text to standard output. Without the tool
// the result is empty, and the caller takes that as the sign to skip.
std::string pdf_text(const std::filesystem::path& pdf) {
    const auto tool = test::find_tool("pdftotext");
    if (!tool) return {};
    return test::run_tool({tool->string(), pdf.string(), "-"}).out;
}

TEST(DiagnosisTab, ShowsCodesLampMonitorsFreezeFrameAndNeverOffersClearing) {
    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    QSignalSpy asked(&tab, &DiagnosisTab::read_requested);
    // The button does no more than ask for a reading through the signal; the result comes in later
    // through a separate call.
    tab.findChild<QPushButton*>("read_codes")->click();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_FALSE(tab.findChild<QPushButton*>("export_diagnosis")->isEnabled());
    // The refusal does not rest on the disabled button alone: a direct call with nothing read
    // throws as well.
    EXPECT_THROW(tab.export_to("x.pdf", {}), DataError);

    tab.show_diagnosis_read_at(sample_diagnosis(), reading_time());
    auto* codes = tab.findChild<QTableWidget*>("codes");
    ASSERT_EQ(codes->rowCount(), 3);
    EXPECT_EQ(cell(codes, 0, 0), "P0171");
    EXPECT_EQ(cell(codes, 0, 1), "memorizado");
    EXPECT_EQ(cell(codes, 0, 2), "Motor (7E8)");
    EXPECT_EQ(cell(codes, 0, 3), "Mezcla demasiado pobre · banco 1");
    // P1234 gets a general text in place of a description of its own.
    EXPECT_EQ(cell(codes, 1, 3), "Código específico del fabricante");
    EXPECT_EQ(cell(codes, 2, 2), "Transmisión (7E9)");
    auto* monitors = tab.findChild<QTableWidget*>("monitors");
    ASSERT_EQ(monitors->rowCount(), 3);
    EXPECT_EQ(cell(monitors, 1, 1), "incompleto");
    EXPECT_EQ(cell(monitors, 2, 1), "no disponible");
    auto* frozen = tab.findChild<QTableWidget*>("freeze_frame");
    // One row more than the frame's two values, and the rpm value sits in row 1, not row 0.
    ASSERT_EQ(frozen->rowCount(), 3);
    EXPECT_EQ(cell(frozen, 1, 1), "2450");
    EXPECT_THAT(tab.findChild<QLabel*>("lamp")->text().toStdString(),
                ::testing::HasSubstr("ENCENDIDO"));
    const std::string identity = tab.findChild<QLabel*>("identity")->text().toStdString();
    EXPECT_THAT(identity, ::testing::HasSubstr("VIN: VSSZZZ6JZ9R123456"));
    EXPECT_THAT(identity, ::testing::HasSubstr("Leído el 18 de diciembre de 2026, 14:05"));
    EXPECT_THAT(identity, ::testing::HasSubstr("ECU Transmisión (7E9)"));
    EXPECT_EQ(tab.findChild<QLabel*>("no_clearing_note")->text(), DiagnosisTab::NO_CLEARING_NOTE);
    // Leaving out the first letter makes the search match both "Borrar" and "borrar".
    for (QPushButton* b : tab.findChildren<QPushButton*>())
        EXPECT_FALSE(b->text().contains("orrar")) << b->text().toStdString();
    EXPECT_TRUE(tab.findChild<QPushButton*>("export_diagnosis")->isEnabled());

    test::TempDir dir;
    // The accent in the name also tries a path beyond plain ASCII.
    const auto pdf = dir.path() / "diagnóstico.pdf";
    tab.export_to(pdf, {});
    std::ifstream in(pdf, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // These are the bytes a PDF begins with, so the export left more than an empty file behind.
    EXPECT_TRUE(bytes.starts_with("%PDF-"));
}

// Closing the link or another car on the adapter leaves nothing of the last reading to export.
TEST(DiagnosisTab, ClearingLeavesNothingOfTheLastReading) {
    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    tab.show_diagnosis(sample_diagnosis());
    // Puts the tab into the state of a reading under way. clear has to end that too, or the read
    // button would stay disabled after the link has gone.
    tab.set_reading(true);
    tab.clear(DiagnosisTab::LINK_CLOSED_TEXT);
    EXPECT_FALSE(tab.diagnosis());
    EXPECT_FALSE(tab.findChild<QPushButton*>("export_diagnosis")->isEnabled());
    EXPECT_TRUE(tab.findChild<QPushButton*>("read_codes")->isEnabled());
    for (const char* table : {"codes", "monitors", "freeze_frame"})
        EXPECT_EQ(tab.findChild<QTableWidget*>(table)->rowCount(), 0) << table;
    EXPECT_EQ(tab.findChild<QLabel*>("identity")->text(), "");
    // The reason handed to clear is shown where the lamp's state was, so the user sees why the tab
    // is empty.
    EXPECT_EQ(tab.findChild<QLabel*>("lamp")->text(), DiagnosisTab::LINK_CLOSED_TEXT);
    EXPECT_THROW(tab.export_to("x.pdf", {}), DataError);
    tab.export_with_dialog();  // nothing to export: nothing is asked
    EXPECT_TRUE(dialogs.fields_questions.empty());
    EXPECT_TRUE(dialogs.save_requests.empty());
}

TEST(DiagnosisTab, AnotherVehicleIsOtherUnitsOrAnotherVin) {
    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    EXPECT_FALSE(tab.other_vehicle({"7E8"}));  // nothing shown: nothing to withdraw
    tab.show_diagnosis(sample_diagnosis());
    // Each row gives the units now answering, the VIN if it is known, and whether that is another
    // car. Against the 7E8 and 7E9 shown, a single unit already counts as another car, while an
    // empty list does not. When the units are the same, a differing VIN decides.
    const struct {
        std::vector<std::string> ecus;
        std::optional<std::string> vin;
        bool other;
    } cases[] = {
        {{"7E8", "7E9"}, std::nullopt, false},
        {{}, std::nullopt, false},  // nothing known yet
        {{"7E8"}, std::nullopt, true},
        {{"18DAF110", "18DAF118"}, std::nullopt, true},
        {{"7E8", "7E9"}, "VSSZZZ6JZ9R123456", false},
        {{"7E8", "7E9"}, "WVWZZZ1JZ3W000001", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tab.other_vehicle(c.ecus, c.vin), c.other)
            << (c.ecus.empty() ? "" : c.ecus[0]) << " " << c.vin.value_or("");
}

// The export asks the customer's details (and the workshop's until the preferences hold them),
// keeps them per VIN, proposes "diagnostico-{VIN}-{fecha}.pdf" in the documents folder and
// writes what was typed into the PDF.
TEST(DiagnosisTab, ExportAsksTheCustomerRemembersItPerVinAndWritesIt) {
    test::TempDir dir;
    QSettings settings(QString::fromStdString(dir.file("settings.ini").string()),
                       QSettings::IniFormat);
    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    // The tab gets a pointer, so the settings have to outlive it; being declared earlier, they are
    // destroyed later.
    tab.use_settings(&settings);
    tab.show_diagnosis_read_at(sample_diagnosis(), reading_time());

    // The answers go by position and follow the order of the labels checked below: customer,
    // plate, kilometres, then the workshop's name and address.
    dialogs.fields_answers.push_back(
        QStringList{"Ana López", "1234 BCD", "123456", "Talleres Quintana", "Calle Mayor 12"});
    const auto first = dir.file("primero.pdf");
    dialogs.save_answers.push_back(QString::fromStdString(first.string()));
    tab.export_with_dialog();
    ASSERT_EQ(dialogs.fields_questions.size(), 1u);
    EXPECT_EQ(dialogs.fields_questions[0].labels,
              (QStringList{"Cliente", "Matrícula", "Kilometraje", "Nombre del taller",
                           "Dirección del taller"}));
    EXPECT_EQ(dialogs.fields_questions[0].values, (QStringList{"", "", "", "", ""}));
    ASSERT_EQ(dialogs.proposed_names.size(), 1u);
    // The date in the name is that of the reading, not of the day the export is made, which is why
    // a fixed reading time is enough to predict it.
    const QString name = "diagnostico-VSSZZZ6JZ9R123456-2026-12-18.pdf";
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation may give an empty string when the system has no documents folder, and then
    // the bare name is proposed.
    EXPECT_EQ(dialogs.proposed_names[0],
              documents.isEmpty() ? name : QDir(documents).filePath(name));
    ASSERT_EQ(dialogs.save_requests.size(), 1u);
    EXPECT_EQ(dialogs.save_requests[0].first, ".pdf");
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(dialogs.boxes.empty());
    // The workshop typed into the export form is kept just as if it had been entered in the
    // preferences.
    EXPECT_EQ(tab.workshop().name, "Talleres Quintana");

    // The same car again: its details come back; the workshop is not asked any more.
    dialogs.fields_answers.push_back(QStringList{"Ana López", "1234 BCD", "130200"});
    const auto second = dir.file("segundo.pdf");
    dialogs.save_answers.push_back(QString::fromStdString(second.string()));
    tab.export_with_dialog();
    ASSERT_EQ(dialogs.fields_questions.size(), 2u);
    EXPECT_EQ(dialogs.fields_questions[1].labels,
              (QStringList{"Cliente", "Matrícula", "Kilometraje"}));
    // The form offers the 123456 of the first export; the queued 130200 replaces it only once this
    // form has been answered.
    EXPECT_EQ(dialogs.fields_questions[1].values, (QStringList{"Ana López", "1234 BCD", "123456"}));

    // Another car starts empty (its VIN, as the car sent it, makes no settings groups).
    obd::Diagnosis other = sample_diagnosis();
    // QSettings takes a slash in a key as the border between groups, so this VIN used as it stands
    // would spread over several nested groups.
    other.vin = "WVW/../ZZZ1JZ3W000001";
    tab.show_diagnosis(other);
    tab.export_with_dialog();  // cancelled at the form
    ASSERT_EQ(dialogs.fields_questions.size(), 3u);
    // Three empty fields and none for the workshop: customer details belong to a VIN, the workshop
    // to all cars.
    EXPECT_EQ(dialogs.fields_questions[2].values, (QStringList{"", "", ""}));
    // Still the two from before, since a cancelled form does not go on to the save dialog.
    EXPECT_EQ(dialogs.save_requests.size(), 2u);

    // The second file is read, the one with 130200 kilometres. The skip comes this late so that
    // the checks above, which need no outside tool, have already run.
    const std::string text = pdf_text(second);
    if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The report writes numbers the Spanish way: 130200 becomes 130.200 and -3.1 becomes -3,1.
    for (const char* part :
         {"Talleres Quintana", "Calle Mayor 12", "Cliente: Ana López", "Matrícula: 1234 BCD",
          "Kilometraje: 130.200 km", "VIN: VSSZZZ6JZ9R123456",
          "Diagnóstico leído el 18 de diciembre de 2026, 14:05",
          "Unidades de control: Motor (7E8), Transmisión (7E9)", "Calibración: SIM0001ENGINE01",
          "Corrección de combustible: -3,1 %", "P0171 · memorizado · Motor (7E8)"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// The preferences keep the workshop for every later export; cancelling keeps what was there.
TEST(DiagnosisTab, ThePreferencesKeepTheWorkshop) {
    test::TempDir dir;
    QSettings settings(QString::fromStdString(dir.file("settings.ini").string()),
                       QSettings::IniFormat);
    test::FakeDialogs dialogs;
    DiagnosisTab tab(dialogs);
    tab.use_settings(&settings);
    // The name is typed with a space at either end, and the check below expects it without them.
    dialogs.fields_answers.push_back(QStringList{" Talleres Quintana ", "Calle Mayor 12"});
    tab.edit_workshop();
    EXPECT_EQ(tab.workshop().name, "Talleres Quintana");
    EXPECT_EQ(tab.workshop().address, "Calle Mayor 12");
    tab.edit_workshop();  // cancelled
    ASSERT_EQ(dialogs.fields_questions.size(), 2u);
    EXPECT_EQ(dialogs.fields_questions[1].labels, (QStringList{"Nombre del taller", "Dirección"}));
    // The form opens with what is stored, so cancelling or confirming it unchanged loses nothing.
    EXPECT_EQ(dialogs.fields_questions[1].values,
              (QStringList{"Talleres Quintana", "Calle Mayor 12"}));
    EXPECT_EQ(tab.workshop().name, "Talleres Quintana");

    // With the workshop known, an export asks only for the customer's details.
    tab.show_diagnosis(sample_diagnosis());
    // No answer is queued, so this export ends at the form; that is enough to see which labels it
    // asked for.
    tab.export_with_dialog();
    ASSERT_EQ(dialogs.fields_questions.size(), 3u);
    EXPECT_EQ(dialogs.fields_questions[2].labels,
              (QStringList{"Cliente", "Matrícula", "Kilometraje"}));
}

// Run by hand (--gtest_also_run_disabled_tests): the PDF of a workshop's diagnosis in QZ_SHOT_DIR,
// for pdftoppm.
TEST(DiagnosisTab, DISABLED_ShotOfTheDiagnosisPdf) {
    // The header is filled by hand and given to the report writer, so neither the tab nor a dialog
    // takes part.
    DiagnosisReportHeader header;
    header.workshop = {"Talleres Quintana", "Calle Mayor 12, 28013 Madrid · 910 000 000"};
    header.visit = {"Ana López", "1234 BCD", "123456"};
    header.read_at = text::local_time_parts(reading_time());
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // it is tested first.
    const std::string folder = std::getenv("QZ_SHOT_DIR") ? std::getenv("QZ_SHOT_DIR") : ".";
    write_diagnosis_report(std::filesystem::path(folder) / "diagnosis.pdf", sample_diagnosis(),
                           header);
}

// Looks at the drawn pages as lists of items, before a PDF is made of them, so it needs no outside
// tool. The sample diagnosis has to fit on one page.
TEST(DiagnosisReport, OnePageWithTheWorkshopOnTop) {
    DiagnosisReportHeader header;
    header.workshop = {"Talleres Quintana", "Calle Mayor 12"};
    const std::vector<Scene> pages = diagnosis_report_pages(sample_diagnosis(), header);
    ASSERT_EQ(pages.size(), 1u);
    // get_if gives null when the page's first item is not a text, and the check below stops the
    // test before it is used.
    const auto* first = std::get_if<TextItem>(&pages[0].items.front());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, "Talleres Quintana");
    // The font is optional on a text item, so its presence is checked before the weight and size
    // are read.
    ASSERT_TRUE(first->font);
    EXPECT_TRUE(first->font->bold);
    EXPECT_GT(first->font->points, 12.0);
}

}  // namespace
}  // namespace qz

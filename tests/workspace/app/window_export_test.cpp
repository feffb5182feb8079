/*
 * Exports received readings as CSV and PDF and checks the files, the boxes and the status line. A
 * test first feeds readings into the window, then queues target paths in the fake dialogs, then
 * calls the exports, which use up one path each in order; with no path queued the export counts as
 * cancelled. Only a finished export may change the status line.
 */
#include <QLabel>
#include <filesystem>

#include "support/temp_dir.h"
#include "workspace/common/window_fixture.h"

namespace qz {
namespace {

using test::WindowTest;

// No save request is recorded, so the empty buffer must be noticed before a file name is asked
// for.
TEST_F(WindowTest, ExportsWithAnEmptyBufferOnlyExplain) {
    log()->export_csv();
    log()->export_pdf();
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    EXPECT_EQ(dialogs->boxes[0].kind, "info");
    EXPECT_EQ(dialogs->boxes[0].title, "Sin datos");
    EXPECT_EQ(dialogs->boxes[0].text, "Conecta el simulador o una ECU para registrar datos.");
    EXPECT_EQ(dialogs->boxes[1].title, "Sin datos");
    EXPECT_EQ(dialogs->boxes[1].text, "No hay muestras para exportar.");
    EXPECT_TRUE(dialogs->save_requests.empty());
}

TEST_F(WindowTest, CancelledExportChangesNothing) {
    receive(reading(1000, 50, 14.7));
    const QString status_before = status();
    log()->export_csv();
    log()->export_pdf();
    // Each request pairs the default suffix with the file types offered.
    ASSERT_EQ(dialogs->save_requests.size(), 2u);
    EXPECT_EQ(dialogs->save_requests[0].first, ".csv");
    EXPECT_EQ(dialogs->save_requests[0].second[0].label, "CSV");
    EXPECT_EQ(dialogs->save_requests[0].second[0].pattern, "*.csv");
    EXPECT_EQ(dialogs->save_requests[1].first, ".pdf");
    EXPECT_EQ(dialogs->save_requests[1].second[0].pattern, "*.pdf");
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(status(), status_before);
}

// The times end in .25 and .75, which a double holds exactly at this size, so the CSV can be
// compared byte for byte. The tps, clt and battery columns are values that reading() fills in by
// itself.
TEST_F(WindowTest, CsvAndPdfAreWrittenAndNamedInTheStatusLine) {
    test::TempDir dir;
    receive(reading(1000, 50, 14.0, 1718000000.25));
    receive(reading(1100, 52, 14.5, 1718000000.75));
    const QString base = QString::fromStdString(dir.path().string());
    dialogs->save_answers.push_back(base + "/registro");  // typed without an extension
    log()->export_csv();
    EXPECT_EQ(status(), "CSV EXPORTADO · registro.csv");
    EXPECT_EQ(test::read_file_bytes(dir.file("registro.csv")),
              "timestamp,rpm,map,tps,clt,afr,battery\r\n"
              "1718000000.25,1000.0,50.0,12.5,85.0,14.0,13.8\r\n"
              "1718000000.75,1100.0,52.0,12.5,85.0,14.5,13.8\r\n");

    dialogs->save_answers.push_back(base + "/resumen.pdf");
    log()->export_pdf();
    EXPECT_EQ(status(), "PDF EXPORTADO · resumen.pdf");
    const std::string pdf = test::read_file_bytes(dir.file("resumen.pdf"));
    // rfind with position 0 can match only at the very start, so this means "begins with".
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n%\n", 0), 0u);
    EXPECT_NE(pdf.find("(Muestras: 2) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(  RPM: 1100.0) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(  VALID: True) Tj"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 5), "%%EOF");
}

// The folder doesn't exist, and the final check that the temporary folder is still empty shows
// that the exports neither created it nor left part of a file.
TEST_F(WindowTest, UnwritableTargetShowsTheExportBoxAndKeepsTheStatus) {
    test::TempDir dir;
    receive(reading(1000, 50, 14.0));
    const QString status_before = status();
    const QString missing = QString::fromStdString(dir.path().string()) + "/no/such/folder";
    dialogs->save_answers.push_back(missing + "/log.csv");
    dialogs->save_answers.push_back(missing + "/log.pdf");
    log()->export_csv();
    log()->export_pdf();
    ASSERT_EQ(dialogs->boxes.size(), 2u);
    for (const auto& box : dialogs->boxes) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.title, "No se pudo exportar");
        EXPECT_FALSE(box.text.isEmpty());
    }
    EXPECT_EQ(status(), status_before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Only the part after the last slash is searched for an extension, so the dot in "v1.2" doesn't
// count. A leading dot doesn't either: ".pdf" is a whole name and becomes ".pdf.pdf".
TEST(DefaultSuffix, AppendedOnlyWithoutAnExtension) {
    EXPECT_EQ(with_default_suffix("/tmp/registro", ".csv"), "/tmp/registro.csv");
    EXPECT_EQ(with_default_suffix("/tmp/registro.txt", ".csv"), "/tmp/registro.txt");
    EXPECT_EQ(with_default_suffix("/tmp/v1.2/registro", ".pdf"), "/tmp/v1.2/registro.pdf");
    EXPECT_EQ(with_default_suffix("/tmp/.pdf", ".pdf"), "/tmp/.pdf.pdf");
}

}  // namespace
}  // namespace qz

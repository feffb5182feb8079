// The diagnosis PDF's content: the workshop's header, the customer's fields, the control units
// by name, the reading's date in Spanish words, decimal commas and the suggested file name.
#include "reports/diagnosis_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qz {
namespace {

// std::tm counts years from 1900 and months from 0, so 2026 and 12 are stored as 126 and 11. The
// weekday and the other fields stay zero, as mktime is not called.
std::tm at(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

// A car with two control units, the base that the tests below change as they need. Each code names
// the address of its unit, and each unit's reported name carries that address before ": ". The
// freeze frame holds its values as text with a decimal point, one of them without a unit.
obd::Diagnosis two_unit_car() {
    obd::Diagnosis d;
    d.adapter = "ELM327 v1.5";
    d.protocol = "ISO 15765-4 CAN (11 bits, 500 kbaud)";
    d.vin = "VSSZZZ6JZ9R123456";
    d.mil = true;
    d.ecus = {"7E8", "7E9"};
    d.calibration_ids = {"SIM0001ENGINE01", "SIM0002GEARBOX1"};
    d.ecu_names = {"7E8: ECM-EngineControl", "7E9: TCM-GearboxControl"};
    d.codes = {{"P0171", obd::CodeKind::Stored, "7E8"}, {"U0100", obd::CodeKind::Permanent, "7E9"}};
    d.monitors = {{"Catalizador", obd::MonitorState::Complete}};
    d.freeze_frame = obd::FreezeFrame{"P0171",
                                      {{"rpm", "Régimen del motor", "rpm", "2450"},
                                       {"PID_06", "Corrección de combustible", "%", "-3.1"},
                                       {"PID_44", "Lambda pedida", "", "1.000"}}};
    return d;
}

// Drops the styles, so that lines can be searched by their text alone.
std::vector<std::string> texts(const std::vector<ReportLine>& lines) {
    std::vector<std::string> out;
    for (const ReportLine& l : lines) out.push_back(l.text);
    return out;
}

TEST(DiagnosisContent, DatesAreWrittenInSpanishWords) {
    EXPECT_EQ(spanish_long_date(at(2026, 12, 18, 14, 5)), "18 de diciembre de 2026, 14:05");
    EXPECT_EQ(spanish_long_date(at(2027, 1, 2, 9, 0)), "2 de enero de 2027, 09:00");
    EXPECT_EQ(spanish_long_date(at(2026, 9, 30, 23, 59)), "30 de septiembre de 2026, 23:59");
}

TEST(DiagnosisContent, NumbersTakeADecimalCommaAndOtherTextsStayAsTheyAre) {
    // Only a text that is a number from end to end, digits on both sides of a single point and
    // perhaps a minus, gets the comma. Versions such as v1.5 and 1.2.3 keep their points, and so
    // does .5, which has no digit before it.
    const std::pair<const char*, const char*> cases[] = {
        {"2450.00", "2450,00"}, {"-3.1", "-3,1"}, {"1.000", "1,000"},
        {"88", "88"},           {"v1.5", "v1.5"}, {"1.2.3", "1.2.3"},
        {".5", ".5"},           {"", ""},         {"ELM327 v1.5", "ELM327 v1.5"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(with_decimal_comma(in), out) << in;

    // Bare digits are trimmed, grouped in threes and given the unit: 123456 becomes 123.456 km.
    // Text that already has its unit passes unchanged, and empty stays empty instead of turning
    // into a lone "km".
    const std::pair<const char*, const char*> mileages[] = {
        {"123456", "123.456 km"},     {"999", "999 km"}, {" 1000 ", "1.000 km"},
        {"123.456 km", "123.456 km"}, {"", ""},
    };
    for (const auto& [in, out] : mileages) EXPECT_EQ(mileage_text(in), out) << in;
}

TEST(DiagnosisContent, ControlUnitsAreNamedByMode09OrTheirUsualAddress) {
    // An empty reported name leaves the choice to the address, and an address with no usual role
    // becomes plain ECU. A reported word that has no Spanish title is shown as it came, like
    // XYZ-Something. The length 19 is given by hand because a string_view made from the literal
    // alone would stop at the NUL after TCM. With no address the parentheses go too.
    const struct {
        std::string_view address;
        std::string_view reported;
        const char* title;
    } cases[] = {
        {"7E8", "", "Motor (7E8)"},
        {"7E9", "", "Transmisión (7E9)"},
        {"18DAF110", "", "Motor (18DAF110)"},
        {"18DAF118", "", "Transmisión (18DAF118)"},
        {"10", "", "Motor (10)"},
        {"18", "", "Transmisión (18)"},
        {"7EA", "", "ECU (7EA)"},
        {"7E8", "ECM-EngineControl", "Motor (7E8)"},
        {"7E9", std::string_view("TCM\0-GearboxControl", 19), "Transmisión (7E9)"},
        // The unit's own word wins over what its address usually is.
        {"7EA", "ABS-BrakeControl", "Frenos (ABS) (7EA)"},
        {"7EB", "XYZ-Something", "XYZ-Something (7EB)"},
        {"", "", "ECU"},
    };
    for (const auto& c : cases) EXPECT_EQ(ecu_title(c.address, c.reported), c.title) << c.title;

    obd::Diagnosis d = two_unit_car();
    EXPECT_EQ(ecu_titles(d), (std::vector<std::string>{"Motor (7E8)", "Transmisión (7E9)"}));
    // With the reported names gone, the titles must come from the addresses, here in their 29-bit
    // form.
    d.ecu_names.clear();
    d.ecus = {"18DAF110", "18DAF118"};
    EXPECT_EQ(ecu_titles(d),
              (std::vector<std::string>{"Motor (18DAF110)", "Transmisión (18DAF118)"}));
}

TEST(DiagnosisContent, TheReportHasTheWorkshopCustomerUnitsDateAndCommas) {
    DiagnosisReportHeader header;
    header.workshop = {"Talleres Quintana", "Calle Mayor 12\n28013 Madrid"};
    header.visit = {"Ana López", "1234 BCD", "123456"};
    header.read_at = at(2026, 12, 18, 14, 5);
    const std::vector<ReportLine> lines = diagnosis_report_lines(two_unit_car(), header);
    // Fatal, since the next lines index the first three entries.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], (ReportLine{ReportLineStyle::workshop, "Talleres Quintana"}));
    // The address is one string with a line break in it, and each of its lines becomes a report
    // line of its own.
    EXPECT_EQ(lines[1], (ReportLine{ReportLineStyle::address, "Calle Mayor 12"}));
    EXPECT_EQ(lines[2], (ReportLine{ReportLineStyle::address, "28013 Madrid"}));

    const std::vector<std::string> all = texts(lines);
    const std::vector<std::string> in_order{
        "DIAGNÓSTICO OBD-II",
        "Cliente: Ana López",
        "Matrícula: 1234 BCD",
        "Kilometraje: 123.456 km",
        "VIN: VSSZZZ6JZ9R123456",
        "Diagnóstico leído el 18 de diciembre de 2026, 14:05",
        "Unidades de control: Motor (7E8), Transmisión (7E9)",
        "Calibración: SIM0001ENGINE01",
        "Calibración: SIM0002GEARBOX1",
        "Testigo de avería (MIL): encendido",
        "CÓDIGOS DE AVERÍA",
        "P0171 · memorizado · Motor (7E8) · Mezcla demasiado pobre · banco 1",
        "U0100 · permanente · Transmisión (7E9) · Comunicación perdida con el módulo del motor "
        "(ECM/PCM)",
        "MONITORES DE PREPARACIÓN",
        "Catalizador: completo",
        "IMAGEN CONGELADA",
        "Guardada por P0171",
        "Régimen del motor: 2450 rpm",
        "Corrección de combustible: -3,1 %",
        "Lambda pedida: 1,000",
    };
    // Each search starts where the previous one ended, so the texts must appear in this order,
    // though other lines may stand between them. The fatal check stops the loop before a search
    // could start from the end.
    auto found = all.begin();
    for (const std::string& expected : in_order) {
        found = std::find(found, all.end(), expected);
        ASSERT_NE(found, all.end()) << expected;
    }
    // The adapter's version is a name, not a decimal number.
    EXPECT_NE(std::find(all.begin(), all.end(),
                        "Adaptador: ELM327 v1.5 · ISO 15765-4 CAN (11 bits, 500 kbaud)"),
              all.end());
}

TEST(DiagnosisContent, MissingDetailsShowADashAndNoWorkshopNoHeader) {
    obd::Diagnosis d = two_unit_car();
    d.vin.reset();
    // The empty header has no workshop, so the title moves up to the first line. The customer's
    // fields are empty as well and the VIN was reset above.
    const std::vector<ReportLine> lines = diagnosis_report_lines(d, {});
    EXPECT_EQ(lines.front(), (ReportLine{ReportLineStyle::title, "DIAGNÓSTICO OBD-II"}));
    const std::vector<std::string> all = texts(lines);
    // The labels stay, with a dash as the value, instead of the lines being dropped.
    for (const char* line : {"Cliente: —", "Matrícula: —", "Kilometraje: —", "VIN: —"})
        EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
}

TEST(DiagnosisContent, LongLinesAreWrappedAtBlanks) {
    obd::Diagnosis d = two_unit_car();
    // Eight units make the line too long: 21 characters of label, 13 for the engine, 19 for the
    // gearbox and 64 for the six plain ECU entries give 117, over the limit of 100.
    d.ecus = {"7E8", "7E9", "7EA", "7EB", "7EC", "7ED", "7EE", "7EF"};
    d.ecu_names.clear();
    std::vector<std::string> all;
    for (const ReportLine& line : diagnosis_report_lines(d, {})) {
        std::size_t characters = 0;
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped, so the ó of Transmisión counts once although it takes two bytes.
        for (char c : line.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(characters, 100u) << line.text;
        all.push_back(line.text);
    }
    // Cut at a blank, the rest indented.
    const auto units = std::find_if(all.begin(), all.end(), [](const std::string& t) {
        return t.starts_with("Unidades de control: ");
    });
    ASSERT_NE(units, all.end());
    // The continuation is read as units[1] next, so it has to exist.
    ASSERT_NE(units + 1, all.end());
    ASSERT_TRUE(units[1].starts_with("    ")) << units[1];
    // Undoes the wrap: the four blanks of the indent are removed and the blank at the cut is put
    // back. Ending with the last two units shows that one cut was enough and that no unit was
    // lost.
    EXPECT_TRUE((*units + " " + units[1].substr(4)).ends_with("ECU (7EE), ECU (7EF)"));
}

TEST(DiagnosisContent, TheSuggestedFileNameHasTheVinAndTheDate) {
    EXPECT_EQ(diagnosis_file_name(std::string("VSSZZZ6JZ9R123456"), at(2026, 12, 18, 14, 5)),
              "diagnostico-VSSZZZ6JZ9R123456-2026-12-18.pdf");
    EXPECT_EQ(diagnosis_file_name(std::nullopt, at(2027, 1, 2, 0, 0)),
              "diagnostico-sin-VIN-2027-01-02.pdf");
    // The slashes and points of the VIN are left out, so VS/../1 becomes VS1 and cannot lead the
    // suggested name into another folder.
    EXPECT_EQ(diagnosis_file_name(std::string("VS/../1"), at(2027, 1, 2, 0, 0)),
              "diagnostico-VS1-2027-01-02.pdf");
}

}  // namespace
}  // namespace qz

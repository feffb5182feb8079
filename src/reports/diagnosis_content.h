#pragma once
// What the diagnosis PDF a garage hands over says, line by line: the workshop's name and
// address, the customer, number plate and mileage, the VIN, the control units by name, when the
// diagnosis was read, the calibration IDs, the warning lamp, the codes, the readiness monitors
// and the freeze frame. Numbers are written with a decimal comma here, as a Spanish reader
// expects on paper; the program's data files keep the point.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/obd/diagnosis.h"

namespace qz {

// Set once in the preferences.
struct Workshop {
    std::string name;
    std::string address;
};

// Asked when exporting and remembered per VIN.
struct VehicleVisit {
    std::string customer;
    std::string plate;
    std::string mileage;  // as typed: "123456", "123.456 km"
};

struct DiagnosisReportHeader {
    Workshop workshop;
    VehicleVisit visit;
    std::tm read_at{};  // local time of the reading
};

enum class ReportLineStyle { workshop, address, title, heading, body, note };

struct ReportLine {
    ReportLineStyle style = ReportLineStyle::body;
    std::string text;
    bool operator==(const ReportLine&) const = default;
};

// "18 de diciembre de 2026, 14:05".
std::string spanish_long_date(const std::tm& when);

// A number written with a decimal comma ("2450.00" → "2450,00", "-0.5" → "-0,5"); any other text
// is returned as it is.
std::string with_decimal_comma(std::string_view text);

// The mileage as typed; plain digits get thousands points and "km" ("123456" → "123.456 km").
std::string mileage_text(std::string_view typed);

// A control unit by its function and address: "Motor (7E8)", "Transmisión (7E9)". `reported` is
// the name the unit gave in mode 09 ("ECM-EngineControl"), empty when it gave none; the usual
// addresses name the engine and the gearbox then (7E8/7E9 on 11-bit CAN, 18DAF110/18DAF118 on
// 29-bit CAN, 10/18 on the older buses).
std::string ecu_title(std::string_view address, std::string_view reported);

// The diagnosis's control units in the order they answered, each with ecu_title(); the names of
// mode 09 come as "7E8: ECM-EngineControl".
std::vector<std::string> ecu_titles(const obd::Diagnosis& d);

// The title of the unit at `address` among the diagnosis's units (its mode 09 name when it gave
// one); "—" for an empty address.
std::string ecu_title_in(const obd::Diagnosis& d, std::string_view address);

std::vector<ReportLine> diagnosis_report_lines(const obd::Diagnosis& d,
                                               const DiagnosisReportHeader& header);

// "diagnostico-{VIN}-{yyyy-mm-dd}.pdf" ("diagnostico-sin-VIN-…" without one), letters and
// digits of the VIN only.
std::string diagnosis_file_name(const std::optional<std::string>& vin, const std::tm& read_at);

}  // namespace qz

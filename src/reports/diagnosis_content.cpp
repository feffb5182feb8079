/*
 * Puts a finished diagnosis into the Spanish words and lines of the workshop's report, and names
 * its PDF. diagnosis_report_lines goes from the letterhead through client and vehicle data to
 * codes, monitors and freeze frame, giving each line a style and leaving the drawing to others.
 * Control units get their titles from ecu_title, which prefers the name a unit reported and falls
 * back on its address. Missing data shows as a dash, while a failed read is kept apart from an
 * empty result.
 */
#include "reports/diagnosis_content.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "text/local_time.h"
#include "text/number_format.h"

namespace qz {
namespace {

constexpr std::array<const char*, 12> MONTHS = {"enero",      "febrero", "marzo",     "abril",
                                                "mayo",       "junio",   "julio",     "agosto",
                                                "septiembre", "octubre", "noviembre", "diciembre"};

// What the units say of themselves in mode 09 (the letters before the dash) in the words of a
// Spanish workshop.
struct Function {
    std::string_view acronym;
    std::string_view title;
};
// ecu_title compares upper-cased text with these, so an acronym added here must be in capitals.
constexpr Function FUNCTIONS[] = {
    {"ECM", "Motor"},        {"PCM", "Motor"},         {"TCM", "Transmisión"},
    {"ABS", "Frenos (ABS)"}, {"EBCM", "Frenos (ABS)"}, {"BCM", "Carrocería"},
    {"SRS", "Airbag"},       {"ACM", "Airbag"},        {"IPC", "Cuadro de instrumentos"},
};

// The A4 page holds about this many characters of the body font on a line.
constexpr std::size_t LINE_CHARACTERS = 100;

// Strips NUL bytes as well as white space, at both ends only. The result is a view into `s` and
// must not outlive it. The casts matter: isspace is undefined for negative char values, which
// UTF-8 bytes can be.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.front())) || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Empty text does not count as digits; with_decimal_comma and mileage_text rely on that to leave
// "5.", ".5" and a blank mileage without a number's formatting.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "ó", two bytes long,
    // is one character.
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// `text` cut at blanks into lines of at most LINE_CHARACTERS; the lines after the first are
// indented.
void add_wrapped(std::vector<ReportLine>& lines, ReportLineStyle style, std::string_view text) {
    std::string line;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        // The 1 stands for the blank between the words: a line of 95 characters takes a word of 4
        // (100 in all) but not one of 5 (101).
        if (!line.empty() && characters(line) + 1 + characters(word) > LINE_CHARACTERS) {
            lines.push_back({style, line});
            line = "    ";
        }
        // A line holding just the indent counts as empty, so its first word gets no extra blank.
        if (!line.empty() && line != "    ") line += ' ';
        line += word;
    }
    // Runs for empty text too, which therefore yields one empty line.
    lines.push_back({style, line});
}

std::string or_dash(const std::string& s) {
    return trimmed(s).empty() ? std::string("—") : std::string(trimmed(s));
}

// The mode 09 name given by the unit at `address`, from "7E8: ECM-EngineControl" (a name
// without an address, from an adapter without headers, belongs to the only unit).
std::string reported_name(const obd::Diagnosis& d, std::string_view address) {
    // The first matching entry wins. In "7E8: ECM-EngineControl" the colon is at 3, so the address
    // is "7E8" and the name starts at 5. With several units, an entry without an address cannot be
    // assigned and is passed over.
    for (const std::string& entry : d.ecu_names) {
        const std::size_t colon = entry.find(": ");
        if (colon == std::string::npos) {
            if (d.ecus.size() <= 1) return entry;
            continue;
        }
        if (std::string_view(entry).substr(0, colon) == address) return entry.substr(colon + 2);
    }
    return {};
}

}  // namespace

std::string spanish_long_date(const std::tm& when) {
    // tm_mon counts from 0 and tm_year from 1900, so day 5, month 2, year 124 at 10:45 reads "5 de
    // marzo de 2024, 10:45". The remainder keeps the index inside MONTHS.
    std::string out = text::integer(when.tm_mday) + " de " +
                      MONTHS[static_cast<std::size_t>(when.tm_mon) % MONTHS.size()] + " de " +
                      text::integer(when.tm_year + 1900) + ", ";
    text::append_padded(out, when.tm_hour, 2);
    out += ':';
    text::append_padded(out, when.tm_min, 2);
    return out;
}

std::string with_decimal_comma(std::string_view text) {
    // The sign is set aside only for the test. Text that is not digits, one point and digits, such
    // as "1.2.3" or a word, comes back unchanged.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    if (point == std::string_view::npos || !all_digits(digits.substr(0, point)) ||
        !all_digits(digits.substr(point + 1)))
        return std::string(text);
    std::string out(text);
    // `point` counts from after the sign, so the sign's length is added back: for "-12.5" that is
    // 5 - 4 + 2 = 3, giving "-12,5".
    out[out.size() - digits.size() + point] = ',';
    return out;
}

std::string mileage_text(std::string_view typed) {
    const std::string_view t = trimmed(typed);
    // Anything but plain digits, such as "125000 km", is kept as typed apart from the outer
    // blanks, so no second unit is added.
    if (!all_digits(t)) return std::string(t);
    std::string grouped;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // A point goes in wherever a multiple of three digits remains: "12500" has three left at i
        // = 2 and becomes "12.500 km".
        if (i > 0 && (t.size() - i) % 3 == 0) grouped += '.';
        grouped += t[i];
    }
    return grouped + " km";
}

std::string ecu_title(std::string_view address, std::string_view reported) {
    const std::string_view name = trimmed(reported);
    const std::string suffix = address.empty() ? std::string() : " (" + std::string(address) + ")";
    if (!name.empty()) {
        // "ECM-EngineControl" gives "ECM" and so "Motor (7E8)" for address 7E8. Without a dash the
        // whole name is compared; an acronym not in the table leaves the reported name as the
        // title.
        const std::string acronym = upper(trimmed(name.substr(0, name.find('-'))));
        for (const Function& f : FUNCTIONS)
            if (acronym == f.acronym) return std::string(f.title) + suffix;
        return std::string(name) + suffix;
    }
    const std::string a = upper(address);
    // On 29-bit CAN the unit's own address is the last byte of its identifier.
    const std::string own = a.size() == 8 && a.starts_with("18DAF1") ? a.substr(6) : a;
    // "18DAF110" is cut to "10" and titled "Motor (18DAF110)": the suffix shows the full address
    // as it was given.
    if (own == "7E8" || own == "10") return "Motor" + suffix;
    if (own == "7E9" || own == "18") return "Transmisión" + suffix;
    return address.empty() ? std::string("ECU") : "ECU" + suffix;
}

std::vector<std::string> ecu_titles(const obd::Diagnosis& d) {
    std::vector<std::string> titles;
    for (const std::string& address : d.ecus)
        titles.push_back(ecu_title(address, reported_name(d, address)));
    return titles;
}

std::string ecu_title_in(const obd::Diagnosis& d, std::string_view address) {
    // Answered here because ecu_title would call a unit without an address "ECU".
    if (address.empty()) return "—";
    return ecu_title(address, reported_name(d, address));
}

std::vector<ReportLine> diagnosis_report_lines(const obd::Diagnosis& d,
                                               const DiagnosisReportHeader& header) {
    using S = ReportLineStyle;
    std::vector<ReportLine> lines;
    if (!trimmed(header.workshop.name).empty())
        lines.push_back({S::workshop, std::string(trimmed(header.workshop.name))});
    std::string_view address = header.workshop.address;
    // One report line per line of the address; blank ones are dropped, and trimming also removes
    // the carriage return of a CR LF ending.
    while (!address.empty()) {
        const std::size_t end = address.find('\n');
        const std::string_view part = trimmed(address.substr(0, end));
        if (!part.empty()) lines.push_back({S::address, std::string(part)});
        address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
    }
    lines.push_back({S::title, "DIAGNÓSTICO OBD-II"});
    lines.push_back({S::body, "Cliente: " + or_dash(header.visit.customer)});
    lines.push_back({S::body, "Matrícula: " + or_dash(header.visit.plate)});
    // mileage_text returns empty text for a blank entry, which then shows as a dash.
    const std::string mileage = mileage_text(header.visit.mileage);
    lines.push_back({S::body, "Kilometraje: " + (mileage.empty() ? std::string("—") : mileage)});
    lines.push_back({S::body, "VIN: " + (d.vin ? or_dash(*d.vin) : std::string("—"))});
    lines.push_back({S::body, "Diagnóstico leído el " + spanish_long_date(header.read_at)});
    std::string units;
    for (const std::string& title : ecu_titles(d)) units += (units.empty() ? "" : ", ") + title;
    add_wrapped(lines, S::body, "Unidades de control: " + (units.empty() ? "—" : units));
    for (const std::string& id : d.calibration_ids)
        lines.push_back({S::body, "Calibración: " + std::string(trimmed(id))});
    lines.push_back({S::body, "Adaptador: " + d.adapter + " · " + d.protocol});
    lines.push_back(
        {S::body, std::string("Testigo de avería (MIL): ") + (d.mil ? "encendido" : "apagado")});
    lines.push_back({S::body, ""});
    lines.push_back({S::heading, "CÓDIGOS DE AVERÍA"});
    // A read that failed is said as such: its codes are unknown, never "none".
    bool codes_unread = false;
    for (const std::string& mode : d.unread) {
        // Mode 02 is the freeze frame, whose failed read is told in its own section below and says
        // nothing about the codes.
        if (mode == "02") continue;
        lines.push_back({S::body, obd::unread_text(mode)});
        codes_unread = true;
    }
    // "Ninguno" claims there are no codes, so it is used only when no code read failed.
    if (d.codes.empty()) lines.push_back({S::body, codes_unread ? "Ninguno leído" : "Ninguno"});
    for (const obd::TroubleCode& c : d.codes) {
        add_wrapped(lines, S::body,
                    c.code + " · " + std::string(obd::kind_text(c.kind)) +
                        (c.ecu.empty() ? "" : " · " + ecu_title_in(d, c.ecu)) + " · " +
                        obd::describe_code(c.code));
    }
    lines.push_back({S::body, ""});
    lines.push_back({S::heading, "MONITORES DE PREPARACIÓN"});
    if (d.monitors.empty()) lines.push_back({S::body, "—"});
    for (const obd::Monitor& m : d.monitors)
        lines.push_back(
            {S::body, std::string(m.name) + ": " + std::string(obd::monitor_text(m.state))});
    lines.push_back({S::body, ""});
    lines.push_back({S::heading, "IMAGEN CONGELADA"});
    if (!d.freeze_frame) {
        // Without a frame, the list of unread modes tells a failed read from a vehicle that has
        // none stored.
        const bool unread = std::find(d.unread.begin(), d.unread.end(), "02") != d.unread.end();
        lines.push_back({S::body, unread ? obd::unread_text("02") : "Ninguna"});
    } else {
        if (!d.freeze_frame->code.empty())
            lines.push_back({S::body, "Guardada por " + d.freeze_frame->code});
        for (const obd::FrozenValue& v : d.freeze_frame->values)
            lines.push_back({S::body, v.name + ": " + with_decimal_comma(v.text) +
                                          (v.unit.empty() ? "" : " " + v.unit)});
    }
    lines.push_back({S::body, ""});
    lines.push_back(
        {S::note, "Lectura sin cambios en el vehículo: no se ha borrado ningún código."});
    return lines;
}

std::string diagnosis_file_name(const std::optional<std::string>& vin, const std::tm& read_at) {
    std::string name = "diagnostico-";
    // Only letters and digits of the VIN are kept, so it cannot put a path separator into the
    // name. If none remain, 12 November 2024 gives "diagnostico-sin-VIN-2024-11-12.pdf". With no
    // time in it, a second reading of the same VIN that day gets the same name.
    std::string letters;
    if (vin)
        for (char c : *vin)
            if (std::isalnum(static_cast<unsigned char>(c))) letters += c;
    name += letters.empty() ? std::string("sin-VIN") : letters;
    name += '-';
    text::append_padded(name, read_at.tm_year + 1900, 4);
    name += '-';
    text::append_padded(name, read_at.tm_mon + 1, 2);
    name += '-';
    text::append_padded(name, read_at.tm_mday, 2);
    return name + ".pdf";
}

}  // namespace qz

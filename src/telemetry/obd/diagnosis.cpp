/*
 * Writes one finished Diagnosis in two forms, a JSON object for programs and Spanish lines for
 * people. Both writers only read the struct and append to a string, so they can be called in
 * either order. They treat a failed read and an empty result differently: a mode listed in
 * `unread` has an unknown result, while an empty list means the car reported nothing. The code and
 * kind wordings come from the trouble code module, and the text form words its failed reads
 * through `unread_text`.
 */
#include "telemetry/obd/diagnosis.h"

#include <algorithm>

#include "text/number_format.h"

namespace qz::obd {

std::string json_string(std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, the bytes of an accented letter are negative: without the cast
        // they would pass the test below 0x20 and index HEX out of range.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += HEX[u >> 4];
            out += HEX[u & 0x0F];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

std::string string_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

}  // namespace

// The modes are compared as written, with upper-case hex digits; one without a sentence of its own
// gets the general wording at the end.
std::string unread_text(std::string_view mode) {
    if (mode == "03") return "No se pudieron leer los códigos memorizados";
    if (mode == "07") return "No se pudieron leer los códigos pendientes";
    if (mode == "0A") return "No se pudieron leer los códigos permanentes";
    if (mode == "02") return "No se pudo leer la imagen congelada";
    return "No se pudo leer el modo " + std::string(mode);
}

// Absent values are written as null, so the keys named here are present in each object.
// Calibration ids, ECU names, the code count and the monitors go only into the text form.
std::string diagnosis_json(const Diagnosis& d) {
    std::string out = "{";
    out += "\"adapter\": " + json_string(d.adapter);
    out += ", \"protocol\": " + json_string(d.protocol);
    out += ", \"vin\": " + (d.vin ? json_string(*d.vin) : std::string("null"));
    out += ", \"mil\": " + std::string(d.mil ? "true" : "false");
    out += ", \"ecus\": " + string_list(d.ecus);
    out += ", \"supported_pids\": " + string_list(d.supported_pids);
    out += ", \"dtcs\": [";
    for (std::size_t i = 0; i < d.codes.size(); ++i) {
        const TroubleCode& c = d.codes[i];
        out += std::string(i ? ", " : "") + "{\"code\": " + json_string(c.code) +
               ", \"kind\": " + json_string(kind_key(c.kind)) + ", \"ecu\": " + json_string(c.ecu) +
               ", \"description\": " + json_string(describe_code(c.code)) + "}";
    }
    out += "]";
    out += ", \"unread\": " + string_list(d.unread);
    out += ", \"one_pid_per_request\": " + std::string(d.one_pid_per_request ? "true" : "false");
    out += ", \"freeze_frame\": ";
    // Two different nulls: the whole frame is null when there is none, and only its "code" is null
    // when the frame exists but its code is unknown. The values go in unquoted beside "code", so
    // each `text` must already be a valid JSON number.
    if (!d.freeze_frame) {
        out += "null";
    } else {
        out += "{\"code\": " + (d.freeze_frame->code.empty() ? std::string("null")
                                                             : json_string(d.freeze_frame->code));
        for (const FrozenValue& v : d.freeze_frame->values) {
            // Numbers at their resolution, written as JSON numbers.
            out += ", " + json_string(v.key) + ": " + v.text;
        }
        out += "}";
    }
    return out + "}\n";
}

std::string diagnosis_text(const Diagnosis& d) {
    std::string out;
    out += "Adaptador: " + d.adapter + "\n";
    out += "Protocolo: " + d.protocol + "\n";
    out += "VIN: " + (d.vin ? *d.vin : std::string("—")) + "\n";
    for (const std::string& id : d.calibration_ids) out += "Calibración: " + id + "\n";
    for (const std::string& name : d.ecu_names) out += "ECU: " + name + "\n";
    if (d.one_pid_per_request)
        out += "Peticiones de datos: una petición por PID (el vehículo no acepta varios)\n";
    out += "ECU que responden: ";
    for (std::size_t i = 0; i < d.ecus.size(); ++i) out += (i ? ", " : "") + d.ecus[i];
    out += "\n";
    out += std::string("Testigo de avería (MIL): ") + (d.mil ? "encendido" : "apagado") + " · " +
           text::integer(d.code_count) + " códigos según la ECU\n";
    out += "Códigos:\n";
    // Remembers that a code read failed, so that an empty list is worded as "none read" and not as
    // "none". With `unread` holding "07" and no codes, the text says "ninguno leído".
    bool codes_unread = false;
    for (const std::string& mode : d.unread) {
        if (mode == "02") continue;  // the freeze frame's, below
        out += "  " + unread_text(mode) + "\n";
        codes_unread = true;
    }
    if (d.codes.empty()) out += codes_unread ? "  ninguno leído\n" : "  ninguno\n";
    for (const TroubleCode& c : d.codes) {
        out += "  " + c.code + " · " + std::string(kind_text(c.kind)) +
               (c.ecu.empty() ? "" : " · " + c.ecu) + " · " + describe_code(c.code) + "\n";
    }
    out += "Monitores de preparación:\n";
    for (const Monitor& m : d.monitors)
        out += "  " + std::string(m.name) + ": " + std::string(monitor_text(m.state)) + "\n";
    out += "Imagen congelada:";
    // The freeze frame's failure was skipped among the codes above and is told here, in place of
    // "ninguna".
    const bool frame_unread = std::find(d.unread.begin(), d.unread.end(), "02") != d.unread.end();
    if (!d.freeze_frame) {
        out += frame_unread ? " " + unread_text("02") + "\n" : " ninguna\n";
    } else {
        out += d.freeze_frame->code.empty() ? "\n" : " (" + d.freeze_frame->code + ")\n";
        for (const FrozenValue& v : d.freeze_frame->values)
            out += "  " + v.name + ": " + v.text + (v.unit.empty() ? "" : " " + v.unit) + "\n";
    }
    return out;
}

}  // namespace qz::obd

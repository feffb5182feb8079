#pragma once
// One reading of a car's diagnosis through the adapter, and its two written forms: Spanish text
// for people and one JSON object for programs.

#include <optional>
#include <string>
#include <vector>

#include "telemetry/obd/trouble_codes.h"
#include "telemetry/obd/vehicle_status.h"

namespace qz::obd {

struct FrozenValue {
    std::string key;   // "rpm", "PID_06"
    std::string name;  // Spanish name
    std::string unit;
    std::string text;  // the value at its resolution
};

struct FreezeFrame {
    std::string code;  // the code that stored it, empty when the ECU does not say
    std::vector<FrozenValue> values;
};

struct Diagnosis {
    std::string adapter;   // "ELM327 v1.5"
    std::string protocol;  // Spanish protocol name
    std::optional<std::string> vin;
    std::vector<std::string> calibration_ids;
    std::vector<std::string> ecu_names;  // "7E8: ECM-EngineControl"
    bool mil = false;
    int code_count = 0;
    std::vector<Monitor> monitors;
    std::vector<std::string> ecus;            // "7E8", "7E9" or "10"
    std::vector<std::string> supported_pids;  // "0C", union over the ECUs, ascending
    std::vector<TroubleCode> codes;
    std::optional<FreezeFrame> freeze_frame;
    // The reads that never gave a sure answer, by mode ("03", "07", "0A", "02"): their codes
    // are unknown, not absent.
    std::vector<std::string> unread;
    bool one_pid_per_request = false;  // the live link asks for one parameter a request
};

// "No se pudieron leer los códigos pendientes" for mode "07"; the freeze frame for "02".
std::string unread_text(std::string_view mode);

// {"adapter", "protocol", "vin", "mil", "ecus", "supported_pids", "dtcs", "unread",
//  "one_pid_per_request", "freeze_frame"}
std::string diagnosis_json(const Diagnosis& d);
// The diagnosis as Spanish text, one fact a line.
std::string diagnosis_text(const Diagnosis& d);

// A JSON string literal of UTF-8 text.
std::string json_string(std::string_view text);

}  // namespace qz::obd

#pragma once
// Diagnostic trouble codes: decoding the answers of modes 03, 07 and 0A (and the code that
// stored a freeze frame), and a Spanish description for the common generic codes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/obd/elm327_answer.h"

namespace qz::obd {

enum class CodeKind : std::uint8_t { Stored, Pending, Permanent };

// "stored", "pending", "permanent" (the diagnose JSON) and the Spanish words.
std::string_view kind_key(CodeKind kind);
std::string_view kind_text(CodeKind kind);

// The request mode of a kind: 0x03, 0x07, 0x0A.
std::uint8_t mode_of(CodeKind kind);

struct TroubleCode {
    std::string code;  // "P0133", "U0100"
    CodeKind kind = CodeKind::Stored;
    std::string ecu;  // the answering ECU ("7E8"), empty without headers
};

// The five-character code of two bytes ("P0133" from 01 33); empty for 00 00 (no code).
std::string code_text(std::uint8_t high, std::uint8_t low);

// The codes in one ECU's answer to mode 03/07/0A. On CAN the answer carries the number of codes
// after the mode byte; the older protocols send three codes per message, padded with 00 00.
std::vector<TroubleCode> decode_codes(const EcuMessage& message, CodeKind kind, bool can);

// True for a code the vehicle's maker defines (P1xxx, P30xx–P33xx, B1/B2, C1/C2, U1/U2 …).
bool manufacturer_code(std::string_view code);

// The Spanish description of a code: the table's text for a known generic code,
// "Código específico del fabricante" for a maker's code, and a plain note for other generic codes.
std::string describe_code(std::string_view code);

inline constexpr std::string_view MANUFACTURER_CODE_TEXT = "Código específico del fabricante";
inline constexpr std::string_view UNLISTED_GENERIC_TEXT =
    "Código genérico sin descripción en la tabla del programa";

}  // namespace qz::obd

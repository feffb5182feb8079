/*
 * Turns raw trouble-code answers into five-character codes such as P0171, and those codes into
 * short Spanish descriptions. decode_codes checks the answer's first byte through mode_of, walks
 * the byte pairs and has code_text spell each one, tagging the result with its kind and the
 * answering ECU. describe_code works separately from the text alone: it tries the manufacturer
 * rule, then a sorted table, then numeric patterns, and ends in a generic text. The only shared
 * data is constant, so calls keep no state between them and need no particular order.
 */
#include "telemetry/obd/trouble_codes.h"

#include <algorithm>
#include <array>

namespace qz::obd {
namespace {

// A table row. Both views point at string literals, so they stay valid for the whole run and the
// table can be built and checked at compile time.
struct Described {
    std::string_view code;
    std::string_view text;
};

// The common generic codes, in our own words. Kept sorted by code.
constexpr Described DESCRIPTIONS[] = {
    {"B0001", "Circuito de disparo del airbag frontal del conductor"},
    {"B0010", "Circuito de disparo del airbag frontal del acompañante"},
    {"C0035", "Sensor de velocidad de la rueda delantera izquierda"},
    {"C0040", "Sensor de velocidad de la rueda delantera derecha"},
    {"C0045", "Sensor de velocidad de la rueda trasera izquierda"},
    {"C0050", "Sensor de velocidad de la rueda trasera derecha"},
    {"P0010", "Actuador del árbol de levas de admisión · banco 1: circuito"},
    {"P0011", "Distribución del árbol de levas de admisión demasiado avanzada · banco 1"},
    {"P0012", "Distribución del árbol de levas de admisión demasiado retrasada · banco 1"},
    {"P0013", "Actuador del árbol de levas de escape · banco 1: circuito"},
    {"P0014", "Distribución del árbol de levas de escape demasiado avanzada · banco 1"},
    {"P0016", "Correlación cigüeñal / árbol de levas · banco 1 sensor A"},
    {"P0017", "Correlación cigüeñal / árbol de levas · banco 1 sensor B"},
    {"P0030", "Calefactor de la sonda O2 · banco 1 sensor 1: circuito"},
    {"P0036", "Calefactor de la sonda O2 · banco 1 sensor 2: circuito"},
    {"P0087", "Presión del rail de combustible demasiado baja"},
    {"P0088", "Presión del rail de combustible demasiado alta"},
    {"P0089", "Regulador de presión de combustible: funcionamiento"},
    {"P0093", "Fuga grande en el sistema de combustible"},
    {"P0125", "Temperatura del refrigerante insuficiente para el lazo cerrado"},
    {"P0128", "Termostato: el refrigerante no llega a su temperatura"},
    {"P0171", "Mezcla demasiado pobre · banco 1"},
    {"P0172", "Mezcla demasiado rica · banco 1"},
    {"P0174", "Mezcla demasiado pobre · banco 2"},
    {"P0175", "Mezcla demasiado rica · banco 2"},
    {"P0200", "Circuito de los inyectores"},
    {"P0217", "Temperatura del motor excesiva"},
    {"P0218", "Temperatura de la transmisión excesiva"},
    {"P0219", "Régimen del motor por encima del límite"},
    {"P0230", "Circuito primario de la bomba de combustible"},
    {"P0234", "Sobrepresión del turbo"},
    {"P0299", "Presión del turbo insuficiente"},
    {"P0300", "Fallo de encendido aleatorio o en varios cilindros"},
    {"P0325", "Sensor de picado 1 · banco 1: circuito"},
    {"P0326", "Sensor de picado 1 · banco 1: rango o funcionamiento"},
    {"P0327", "Sensor de picado 1 · banco 1: señal baja"},
    {"P0328", "Sensor de picado 1 · banco 1: señal alta"},
    {"P0335", "Sensor de posición del cigüeñal A: circuito"},
    {"P0336", "Sensor de posición del cigüeñal A: rango o funcionamiento"},
    {"P0340", "Sensor de posición del árbol de levas A · banco 1: circuito"},
    {"P0341", "Sensor de posición del árbol de levas A · banco 1: rango o funcionamiento"},
    {"P0400", "Recirculación de gases de escape (EGR): caudal"},
    {"P0401", "EGR: caudal insuficiente"},
    {"P0402", "EGR: caudal excesivo"},
    {"P0403", "EGR: circuito de mando"},
    {"P0410", "Inyección de aire secundario: sistema"},
    {"P0411", "Inyección de aire secundario: caudal incorrecto"},
    {"P0420", "Eficiencia del catalizador por debajo del umbral · banco 1"},
    {"P0421", "Eficiencia del catalizador en calentamiento por debajo del umbral · banco 1"},
    {"P0430", "Eficiencia del catalizador por debajo del umbral · banco 2"},
    {"P0431", "Eficiencia del catalizador en calentamiento por debajo del umbral · banco 2"},
    {"P0440", "Sistema de control de emisiones evaporativas (EVAP)"},
    {"P0441", "EVAP: caudal de purga incorrecto"},
    {"P0442", "EVAP: fuga pequeña detectada"},
    {"P0443", "EVAP: circuito de la válvula de purga"},
    {"P0446", "EVAP: circuito de la ventilación"},
    {"P0455", "EVAP: fuga grande detectada"},
    {"P0456", "EVAP: fuga muy pequeña detectada"},
    {"P0457", "EVAP: fuga detectada (tapón de combustible suelto o ausente)"},
    {"P0460", "Sensor de nivel de combustible: circuito"},
    {"P0480", "Ventilador de refrigeración 1: circuito de mando"},
    {"P0500", "Sensor de velocidad del vehículo A"},
    {"P0505", "Control del ralentí: sistema"},
    {"P0506", "Ralentí más bajo de lo esperado"},
    {"P0507", "Ralentí más alto de lo esperado"},
    {"P0520", "Sensor de presión de aceite: circuito"},
    {"P0530", "Sensor de presión del aire acondicionado: circuito"},
    {"P0560", "Tensión del sistema"},
    {"P0562", "Tensión del sistema baja"},
    {"P0563", "Tensión del sistema alta"},
    {"P0600", "Enlace de comunicación serie del módulo"},
    {"P0601", "Módulo de control: error de suma de la memoria interna"},
    {"P0602", "Módulo de control: error de programación"},
    {"P0603", "Módulo de control: error de la memoria de mantenimiento"},
    {"P0604", "Módulo de control: error de la memoria RAM"},
    {"P0605", "Módulo de control: error de la memoria ROM"},
    {"P0606", "Módulo de control: fallo del procesador"},
    {"P0620", "Alternador: circuito de mando"},
    {"P0650", "Testigo de avería (MIL): circuito de mando"},
    {"P0700", "Sistema de control de la transmisión (ver el módulo de la transmisión)"},
    {"P0705", "Sensor de posición de la palanca de cambios: circuito"},
    {"P0715", "Sensor de velocidad de la turbina de entrada: circuito"},
    {"P0720", "Sensor de velocidad de salida: circuito"},
    {"P0730", "Relación de marcha incorrecta"},
    {"P0740", "Embrague del convertidor de par: circuito"},
    {"P2002", "Eficiencia del filtro de partículas por debajo del umbral · banco 1"},
    {"P2096", "Corrección de mezcla tras el catalizador: demasiado pobre · banco 1"},
    {"P2097", "Corrección de mezcla tras el catalizador: demasiado rica · banco 1"},
    {"P2098", "Corrección de mezcla tras el catalizador: demasiado pobre · banco 2"},
    {"P2099", "Corrección de mezcla tras el catalizador: demasiado rica · banco 2"},
    {"P2101", "Motor del actuador de la mariposa: rango o funcionamiento"},
    {"P2135", "Correlación de los sensores de posición de la mariposa A/B"},
    {"P2138", "Correlación de los sensores de posición del acelerador D/E"},
    {"P2187", "Mezcla demasiado pobre al ralentí · banco 1"},
    {"P2188", "Mezcla demasiado rica al ralentí · banco 1"},
    {"P2195", "Sonda O2 · banco 1 sensor 1: señal fija en pobre"},
    {"P2196", "Sonda O2 · banco 1 sensor 1: señal fija en rica"},
    {"P2270", "Sonda O2 · banco 1 sensor 2: señal fija en pobre"},
    {"P2271", "Sonda O2 · banco 1 sensor 2: señal fija en rica"},
    {"P2463", "Filtro de partículas: acumulación de hollín"},
    {"P3400", "Sistema de desactivación de cilindros · banco 1"},
    {"P3449", "Sistema de desactivación de cilindros · banco 2"},
    {"U0001", "Bus de comunicación CAN de alta velocidad"},
    {"U0073", "Bus de comunicación del módulo de control desactivado"},
    {"U0100", "Comunicación perdida con el módulo del motor (ECM/PCM)"},
    {"U0101", "Comunicación perdida con el módulo de la transmisión (TCM)"},
    {"U0121", "Comunicación perdida con el módulo del ABS"},
    {"U0140", "Comunicación perdida con el módulo de carrocería (BCM)"},
    {"U0151", "Comunicación perdida con el módulo de los airbags"},
    {"U0155", "Comunicación perdida con el cuadro de instrumentos"},
    {"U0401", "Datos no válidos recibidos del módulo del motor (ECM/PCM)"},
};

// Compares each entry with the one before it using a strict less-than, so a repeated code fails as
// well as a misplaced one. With an empty or one-row table the loop would not run and the result
// would be true.
constexpr bool sorted() {
    for (std::size_t i = 1; i < std::size(DESCRIPTIONS); ++i)
        if (!(DESCRIPTIONS[i - 1].code < DESCRIPTIONS[i].code)) return false;
    return true;
}
// describe_code searches the table with std::lower_bound, which can miss existing entries when the
// order is broken. This turns a misplaced new row into a build error.
static_assert(sorted(), "keep the description table sorted by code");

// The four digits after the letter as a decimal number; -1 when one is a hex letter.
int decimal_number(std::string_view code) {
    // Skips the letter and builds the number digit by digit: "P0171" gives 171, while "P00A1"
    // gives -1 at the A. The code must not be empty, since substr(1) would throw; patterned is
    // only called with five characters, so the result stays at 9999 or below.
    int v = 0;
    for (char c : code.substr(1)) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::string digits(int n) {
    return std::to_string(n);
}

// Codes that follow a pattern: sensor circuits, oxygen sensors, cylinders and coils.
std::string patterned(std::string_view code) {
    // Reads the first character without a length check, relying on describe_code having required
    // five. An empty result means that no pattern fits.
    if (code[0] != 'P') return {};
    // The digit after the letter is part of the number, so P0301 is 301 but P2301 is 2301. That
    // keeps the ranges below, all under 1000, limited to codes that begin with P0.
    const int n = decimal_number(code);
    if (n < 0) return {};
    // Each sensor owns five consecutive codes starting at `first`.
    struct Sensor {
        int first;
        std::string_view name;
    };
    static constexpr Sensor SENSORS[] = {
        {100, "Caudalímetro de aire (MAF)"},
        {105, "Sensor de presión absoluta del colector (MAP)"},
        {110, "Sensor de temperatura del aire de admisión"},
        {115, "Sensor de temperatura del refrigerante"},
        {120, "Sensor de posición de la mariposa A"},
    };
    // Indexed by the distance from the sensor's first code, so the order matters and the five
    // texts must match the width of the window tested below. P0118 is 118 - 115 = 3, the coolant
    // sensor with "señal alta".
    static constexpr std::string_view CIRCUIT[] = {
        "circuito", "rango o funcionamiento", "señal baja", "señal alta", "señal intermitente"};
    for (const Sensor& s : SENSORS) {
        if (n >= s.first && n < s.first + 5)
            return std::string(s.name) + ": " + std::string(CIRCUIT[n - s.first]);
    }
    // Oxygen sensors: six codes per sensor, from P0130 for bank 1 and P0150 for bank 2.
    static constexpr std::string_view O2[] = {"circuito",      "tensión baja",
                                              "tensión alta",  "respuesta lenta",
                                              "sin actividad", "circuito del calefactor"};
    // The quotient by six picks the sensor and the remainder picks the fault. P0141 has offset 11:
    // 11 / 6 + 1 is sensor 2 and 11 % 6 = 5 is the heater circuit, on bank 1.
    const auto o2 = [&](int first, int bank) {
        const int offset = n - first;
        return "Sonda O2 · banco " + digits(bank) + " sensor " + digits(offset / 6 + 1) + ": " +
               std::string(O2[offset % 6]);
    };
    // Eighteen codes per bank, which is three sensors of six. P0148 and P0149 lie between the
    // banks and match neither; widening the range would describe them as a fourth sensor.
    if (n >= 130 && n <= 147) return o2(130, 1);
    if (n >= 150 && n <= 167) return o2(150, 2);
    // The last two digits give the cylinder, 1 to 12, so P0304 is cylinder 4. P0200 and P0300 are
    // outside these ranges and get their texts from the table.
    if (n >= 201 && n <= 212) return "Circuito del inyector del cilindro " + digits(n - 200);
    if (n >= 301 && n <= 312) return "Fallo de encendido en el cilindro " + digits(n - 300);
    if (n >= 351 && n <= 362)
        return "Circuito primario/secundario de la bobina de encendido " + digits(n - 350);
    return {};
}

}  // namespace

// The English key of a kind, separate from the Spanish wording of kind_text. A value outside the
// three enumerators falls through to "stored", the same default that kind_text and mode_of use, so
// the three agree.
std::string_view kind_key(CodeKind kind) {
    switch (kind) {
        case CodeKind::Stored:
            return "stored";
        case CodeKind::Pending:
            return "pending";
        case CodeKind::Permanent:
            return "permanent";
    }
    return "stored";
}

std::string_view kind_text(CodeKind kind) {
    switch (kind) {
        case CodeKind::Stored:
            return "memorizado";
        case CodeKind::Pending:
            return "pendiente";
        case CodeKind::Permanent:
            return "permanente";
    }
    return "memorizado";
}

// The request mode that reads this kind of code. decode_codes adds 0x40 to it to recognise the
// answer, so a change here also changes which answers are accepted.
std::uint8_t mode_of(CodeKind kind) {
    switch (kind) {
        case CodeKind::Stored:
            return 0x03;
        case CodeKind::Pending:
            return 0x07;
        case CodeKind::Permanent:
            return 0x0A;
    }
    return 0x03;
}

// Unpacks two bytes: the top two bits select the letter, the next two the first digit (0 to 3),
// and the remaining three nibbles are hex digits. 0x01 0x71 gives P0171 and 0xC1 0x00 gives U0100.
// Hex letters come out in upper case, which the lookups in this file expect.
std::string code_text(std::uint8_t high, std::uint8_t low) {
    // A pair of zeros is filler, not P0000; the empty string tells decode_codes to skip it.
    if (high == 0 && low == 0) return {};
    static constexpr char LETTERS[] = "PCBU";
    static constexpr char HEX[] = "0123456789ABCDEF";
    return std::string{LETTERS[high >> 6], HEX[(high >> 4) & 0x03], HEX[high & 0x0F], HEX[low >> 4],
                       HEX[low & 0x0F]};
}

// Returns the codes in message order, repeats included. An empty list covers both an answer
// without codes and a message that does not belong to this kind.
std::vector<TroubleCode> decode_codes(const EcuMessage& message, CodeKind kind, bool can) {
    std::vector<TroubleCode> out;
    const auto& d = message.data;
    // The answer's first byte is the request mode plus 0x40: 0x43 for stored, 0x47 for pending,
    // 0x4A for permanent. The emptiness test must come first because d[0] is read right after it.
    if (d.empty() || d[0] != mode_of(kind) + 0x40) return out;
    std::size_t i = 1;
    std::size_t limit = d.size();
    // On CAN a count byte precedes the codes, so the pairs start at index 2 instead of 1. Reading
    // it as part of a code would shift every pair by one byte.
    if (can) {
        if (d.size() < 2) return out;
        // The count bounds the walk, so bytes after the announced codes are ignored, and the
        // message size caps a count larger than the data. For 43 02 01 71 03 00 the limit is 2 + 2
        // * 2 = 6, which yields P0171 and P0300.
        limit = std::min(d.size(), 2 + static_cast<std::size_t>(d[1]) * 2);
        i = 2;
    }
    // Testing i + 1 guarantees that both bytes of a pair exist; a lone last byte is dropped.
    for (; i + 1 < limit; i += 2) {
        std::string code = code_text(d[i], d[i + 1]);
        // A zero pair is skipped without ending the walk, so codes after it are still read. The
        // ECU is stored with each code so that answers from several modules can be told apart once
        // merged.
        if (!code.empty()) out.push_back({std::move(code), kind, message.ecu});
    }
    return out;
}

// Decides from the characters alone. A first digit of 1 counts for every letter; for P so do P30
// to P33, while P2 and P34 upwards are generic; for the other letters a 2 counts. So P3400 is
// generic and keeps its table text, but U2100 belongs to the manufacturer.
bool manufacturer_code(std::string_view code) {
    if (code.size() != 5) return false;
    const char letter = code[0];
    const char first = code[1];
    if (first == '1') return true;
    if (letter == 'P') return first == '3' && code[2] >= '0' && code[2] <= '3';
    return first == '2';
}

// Gives a text for any input, never an empty one from the lookups: a wrong length gets the generic
// text at once, which also protects the character reads in the helpers.
std::string describe_code(std::string_view code) {
    if (code.size() != 5) return std::string(UNLISTED_GENERIC_TEXT);
    // Runs before the table, so a row added there for a code that manufacturer_code accepts would
    // never be shown.
    if (manufacturer_code(code)) return std::string(MANUFACTURER_CODE_TEXT);
    const auto* it =
        std::lower_bound(std::begin(DESCRIPTIONS), std::end(DESCRIPTIONS), code,
                         [](const Described& d, std::string_view c) { return d.code < c; });
    // lower_bound returns the first row not less than the code, which need not be the code itself:
    // P0130 lands on P0171. The equality test rejects such neighbours and lets the patterns try.
    if (it != std::end(DESCRIPTIONS) && it->code == code) return std::string(it->text);
    if (std::string p = patterned(code); !p.empty()) return p;
    return std::string(UNLISTED_GENERIC_TEXT);
}

}  // namespace qz::obd

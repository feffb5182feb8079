/*
 * Decodes OBD mode 01 and 02 answers into physical values and describes each value by key, Spanish
 * name, unit and resolution. An answer is walked parameter by parameter: the length table says
 * where the next one starts, and the formula switch turns the bytes into one or two numbers.
 * Lookup tables derived from the quantity list at compile time tie those numbers to their
 * descriptions. The decoded values can then be put into a Sample's standard channels. A new
 * parameter needs a length, a formula and its rows in the list, and these have to agree.
 */
#include "telemetry/obd/obd_pids.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/number_format.h"

namespace qz::obd {
namespace {

using C = Channel;
constexpr std::optional<Channel> NONE = std::nullopt;

// The rows of one PID must stand together, because the run table below stores just a start and a
// count. The second column is the index into the decoded values: 0x14 has its voltage as part 0
// and its trim as part 1. PIDs ascend, and so the list of decoded PIDs does too. Keys must be
// unique, since the search by key stops at the first match.
constexpr PidQuantity QUANTITIES[] = {
    {0x03, 0, "PID_03", "Estado del sistema de combustible", "", 0, NONE},
    {0x04, 0, "PID_04", "Carga calculada del motor", "%", 1, NONE},
    {0x05, 0, "clt", "Temperatura del refrigerante", "°C", 0, C::clt},
    {0x06, 0, "PID_06", "Corrección de combustible corta · banco 1", "%", 1, NONE},
    {0x07, 0, "PID_07", "Corrección de combustible larga · banco 1", "%", 1, NONE},
    {0x08, 0, "PID_08", "Corrección de combustible corta · banco 2", "%", 1, NONE},
    {0x09, 0, "PID_09", "Corrección de combustible larga · banco 2", "%", 1, NONE},
    {0x0A, 0, "PID_0A", "Presión de combustible (relativa)", "kPa", 0, NONE},
    {0x0B, 0, "map", "Presión absoluta del colector", "kPa", 0, C::map},
    {0x0C, 0, "rpm", "Régimen del motor", "rpm", 2, C::rpm},
    {0x0D, 0, "speed", "Velocidad del vehículo", "km/h", 0, C::speed},
    {0x0E, 0, "advance", "Avance del encendido (cilindro 1)", "°", 1, C::advance},
    {0x0F, 0, "iat", "Temperatura del aire de admisión", "°C", 0, C::iat},
    {0x10, 0, "PID_10", "Caudal de aire (MAF)", "g/s", 2, NONE},
    {0x11, 0, "tps", "Posición absoluta de la mariposa", "%", 1, C::tps},
    {0x14, 0, "PID_14", "Sonda O2 · banco 1 sensor 1 · tensión", "V", 3, NONE},
    {0x14, 1, "PID_14_trim", "Sonda O2 · banco 1 sensor 1 · corrección corta", "%", 1, NONE},
    {0x15, 0, "PID_15", "Sonda O2 · banco 1 sensor 2 · tensión", "V", 3, NONE},
    {0x15, 1, "PID_15_trim", "Sonda O2 · banco 1 sensor 2 · corrección corta", "%", 1, NONE},
    {0x16, 0, "PID_16", "Sonda O2 · banco 1 sensor 3 · tensión", "V", 3, NONE},
    {0x16, 1, "PID_16_trim", "Sonda O2 · banco 1 sensor 3 · corrección corta", "%", 1, NONE},
    {0x17, 0, "PID_17", "Sonda O2 · banco 1 sensor 4 · tensión", "V", 3, NONE},
    {0x17, 1, "PID_17_trim", "Sonda O2 · banco 1 sensor 4 · corrección corta", "%", 1, NONE},
    {0x18, 0, "PID_18", "Sonda O2 · banco 2 sensor 1 · tensión", "V", 3, NONE},
    {0x18, 1, "PID_18_trim", "Sonda O2 · banco 2 sensor 1 · corrección corta", "%", 1, NONE},
    {0x19, 0, "PID_19", "Sonda O2 · banco 2 sensor 2 · tensión", "V", 3, NONE},
    {0x19, 1, "PID_19_trim", "Sonda O2 · banco 2 sensor 2 · corrección corta", "%", 1, NONE},
    {0x1A, 0, "PID_1A", "Sonda O2 · banco 2 sensor 3 · tensión", "V", 3, NONE},
    {0x1A, 1, "PID_1A_trim", "Sonda O2 · banco 2 sensor 3 · corrección corta", "%", 1, NONE},
    {0x1B, 0, "PID_1B", "Sonda O2 · banco 2 sensor 4 · tensión", "V", 3, NONE},
    {0x1B, 1, "PID_1B_trim", "Sonda O2 · banco 2 sensor 4 · corrección corta", "%", 1, NONE},
    {0x1F, 0, "PID_1F", "Tiempo desde el arranque", "s", 0, NONE},
    {0x21, 0, "PID_21", "Distancia recorrida con el testigo encendido", "km", 0, NONE},
    {0x22, 0, "PID_22", "Presión del rail (relativa al colector)", "kPa", 2, NONE},
    {0x23, 0, "PID_23", "Presión del rail (manométrica)", "kPa", 0, NONE},
    {0x24, 0, "PID_24", "Sonda de banda ancha 1 · lambda", "", 5, NONE},
    {0x24, 1, "PID_24_V", "Sonda de banda ancha 1 · tensión", "V", 4, NONE},
    {0x25, 0, "PID_25", "Sonda de banda ancha 2 · lambda", "", 5, NONE},
    {0x25, 1, "PID_25_V", "Sonda de banda ancha 2 · tensión", "V", 4, NONE},
    {0x26, 0, "PID_26", "Sonda de banda ancha 3 · lambda", "", 5, NONE},
    {0x26, 1, "PID_26_V", "Sonda de banda ancha 3 · tensión", "V", 4, NONE},
    {0x27, 0, "PID_27", "Sonda de banda ancha 4 · lambda", "", 5, NONE},
    {0x27, 1, "PID_27_V", "Sonda de banda ancha 4 · tensión", "V", 4, NONE},
    {0x28, 0, "PID_28", "Sonda de banda ancha 5 · lambda", "", 5, NONE},
    {0x28, 1, "PID_28_V", "Sonda de banda ancha 5 · tensión", "V", 4, NONE},
    {0x29, 0, "PID_29", "Sonda de banda ancha 6 · lambda", "", 5, NONE},
    {0x29, 1, "PID_29_V", "Sonda de banda ancha 6 · tensión", "V", 4, NONE},
    {0x2A, 0, "PID_2A", "Sonda de banda ancha 7 · lambda", "", 5, NONE},
    {0x2A, 1, "PID_2A_V", "Sonda de banda ancha 7 · tensión", "V", 4, NONE},
    {0x2B, 0, "PID_2B", "Sonda de banda ancha 8 · lambda", "", 5, NONE},
    {0x2B, 1, "PID_2B_V", "Sonda de banda ancha 8 · tensión", "V", 4, NONE},
    {0x2C, 0, "PID_2C", "EGR ordenada", "%", 1, NONE},
    {0x2D, 0, "PID_2D", "Error de la EGR", "%", 1, NONE},
    {0x2E, 0, "PID_2E", "Purga del cánister ordenada", "%", 1, NONE},
    {0x2F, 0, "PID_2F", "Nivel de combustible", "%", 1, NONE},
    {0x30, 0, "PID_30", "Calentamientos desde el borrado de códigos", "", 0, NONE},
    {0x31, 0, "PID_31", "Distancia desde el borrado de códigos", "km", 0, NONE},
    {0x32, 0, "PID_32", "Presión de vapores del sistema EVAP", "Pa", 2, NONE},
    {0x33, 0, "PID_33", "Presión barométrica", "kPa", 0, NONE},
    {0x34, 0, "PID_34", "Sonda de banda ancha 1 · lambda", "", 5, NONE},
    {0x34, 1, "PID_34_mA", "Sonda de banda ancha 1 · corriente", "mA", 3, NONE},
    {0x35, 0, "PID_35", "Sonda de banda ancha 2 · lambda", "", 5, NONE},
    {0x35, 1, "PID_35_mA", "Sonda de banda ancha 2 · corriente", "mA", 3, NONE},
    {0x36, 0, "PID_36", "Sonda de banda ancha 3 · lambda", "", 5, NONE},
    {0x36, 1, "PID_36_mA", "Sonda de banda ancha 3 · corriente", "mA", 3, NONE},
    {0x37, 0, "PID_37", "Sonda de banda ancha 4 · lambda", "", 5, NONE},
    {0x37, 1, "PID_37_mA", "Sonda de banda ancha 4 · corriente", "mA", 3, NONE},
    {0x38, 0, "PID_38", "Sonda de banda ancha 5 · lambda", "", 5, NONE},
    {0x38, 1, "PID_38_mA", "Sonda de banda ancha 5 · corriente", "mA", 3, NONE},
    {0x39, 0, "PID_39", "Sonda de banda ancha 6 · lambda", "", 5, NONE},
    {0x39, 1, "PID_39_mA", "Sonda de banda ancha 6 · corriente", "mA", 3, NONE},
    {0x3A, 0, "PID_3A", "Sonda de banda ancha 7 · lambda", "", 5, NONE},
    {0x3A, 1, "PID_3A_mA", "Sonda de banda ancha 7 · corriente", "mA", 3, NONE},
    {0x3B, 0, "PID_3B", "Sonda de banda ancha 8 · lambda", "", 5, NONE},
    {0x3B, 1, "PID_3B_mA", "Sonda de banda ancha 8 · corriente", "mA", 3, NONE},
    {0x3C, 0, "PID_3C", "Temperatura del catalizador · banco 1 sensor 1", "°C", 1, NONE},
    {0x3D, 0, "PID_3D", "Temperatura del catalizador · banco 2 sensor 1", "°C", 1, NONE},
    {0x3E, 0, "PID_3E", "Temperatura del catalizador · banco 1 sensor 2", "°C", 1, NONE},
    {0x3F, 0, "PID_3F", "Temperatura del catalizador · banco 2 sensor 2", "°C", 1, NONE},
    {0x42, 0, "battery", "Tensión del módulo de control", "V", 3, C::battery},
    {0x43, 0, "PID_43", "Carga absoluta", "%", 1, NONE},
    {0x44, 0, "PID_44", "Lambda ordenada", "", 5, NONE},
    {0x45, 0, "PID_45", "Posición relativa de la mariposa", "%", 1, NONE},
    {0x46, 0, "PID_46", "Temperatura ambiente", "°C", 0, NONE},
    {0x47, 0, "PID_47", "Posición absoluta de la mariposa B", "%", 1, NONE},
    {0x48, 0, "PID_48", "Posición absoluta de la mariposa C", "%", 1, NONE},
    {0x49, 0, "PID_49", "Posición del acelerador D", "%", 1, NONE},
    {0x4A, 0, "PID_4A", "Posición del acelerador E", "%", 1, NONE},
    {0x4B, 0, "PID_4B", "Posición del acelerador F", "%", 1, NONE},
    {0x4C, 0, "PID_4C", "Actuador de mariposa ordenado", "%", 1, NONE},
    {0x4D, 0, "PID_4D", "Tiempo con el testigo encendido", "min", 0, NONE},
    {0x4E, 0, "PID_4E", "Tiempo desde el borrado de códigos", "min", 0, NONE},
    {0x51, 0, "PID_51", "Tipo de combustible", "", 0, NONE},
    {0x52, 0, "PID_52", "Porcentaje de etanol", "%", 1, NONE},
    {0x53, 0, "PID_53", "Presión absoluta de vapores EVAP", "kPa", 3, NONE},
    {0x54, 0, "PID_54", "Presión de vapores del sistema EVAP", "Pa", 0, NONE},
    {0x59, 0, "PID_59", "Presión absoluta del rail", "kPa", 0, NONE},
    {0x5A, 0, "PID_5A", "Posición relativa del acelerador", "%", 1, NONE},
    {0x5B, 0, "PID_5B", "Carga restante de la batería híbrida", "%", 1, NONE},
    {0x5C, 0, "PID_5C", "Temperatura del aceite", "°C", 0, NONE},
    {0x5D, 0, "PID_5D", "Avance de la inyección", "°", 3, NONE},
    {0x5E, 0, "PID_5E", "Consumo de combustible", "L/h", 2, NONE},
};

// Data bytes per PID, without the PID itself. It also covers PIDs that have no formula here, such
// as 0x01 or 0x1C, so that an answer holding them can be stepped over and the parameters behind
// them still read.
constexpr std::array<std::uint8_t, 0x60> make_lengths() {
    std::array<std::uint8_t, 0x60> l{};
    for (int p = 0x04; p <= 0x13; ++p) l[p] = 1;
    l[0x00] = l[0x20] = l[0x40] = 4;
    l[0x01] = 4;
    l[0x02] = l[0x03] = 2;
    // Must follow the loop above, which set these two to one byte.
    l[0x0C] = l[0x10] = 2;
    for (int p = 0x14; p <= 0x1B; ++p) l[p] = 2;
    l[0x1C] = l[0x1D] = l[0x1E] = 1;
    l[0x1F] = l[0x21] = l[0x22] = l[0x23] = 2;
    for (int p = 0x24; p <= 0x2B; ++p) l[p] = 4;
    for (int p = 0x2C; p <= 0x30; ++p) l[p] = 1;
    l[0x31] = l[0x32] = 2;
    l[0x33] = 1;
    for (int p = 0x34; p <= 0x3B; ++p) l[p] = 4;
    for (int p = 0x3C; p <= 0x3F; ++p) l[p] = 2;
    l[0x41] = 4;
    l[0x42] = l[0x43] = l[0x44] = 2;
    for (int p = 0x45; p <= 0x4C; ++p) l[p] = 1;
    l[0x4D] = l[0x4E] = 2;
    l[0x4F] = l[0x50] = 4;
    l[0x51] = l[0x52] = 1;
    for (int p = 0x53; p <= 0x59; ++p) l[p] = 2;
    l[0x5A] = l[0x5B] = l[0x5C] = 1;
    l[0x5D] = l[0x5E] = 2;
    l[0x5F] = 1;
    return l;
}
constexpr auto LENGTHS = make_lengths();

// Collects each PID once by comparing it with the row before, which works because a PID's rows are
// adjacent. The places left over stay zero and are cut off by DECODED_COUNT.
constexpr std::array<std::uint8_t, 99> make_decoded() {
    std::array<std::uint8_t, 99> out{};
    std::size_t n = 0;
    std::uint8_t last = 0;
    for (const PidQuantity& q : QUANTITIES) {
        // The test for `n == 0` lets the first row in whatever its PID is, as `last` starts at a
        // value that is itself a PID.
        if (n == 0 || q.pid != last) out[n++] = q.pid;
        last = q.pid;
    }
    return out;
}
constexpr auto DECODED_ALL = make_decoded();
// Counts with the same rule as `make_decoded`; the two must change together, or the span handed
// out would be too short or show unused zeros.
constexpr std::size_t DECODED_COUNT = [] {
    std::size_t n = 0;
    std::uint8_t last = 0;
    for (const PidQuantity& q : QUANTITIES) {
        if (n == 0 || q.pid != last) ++n;
        last = q.pid;
    }
    return n;
}();
static_assert(DECODED_COUNT <= DECODED_ALL.size());

// Where each parameter's quantities start in QUANTITIES and how many it has: found at once.
struct QuantityRun {
    // Row numbers fit in one byte because of the static_assert on the table's size below.
    std::uint8_t first = 0;
    std::uint8_t count = 0;
};
// One entry for each possible PID byte, so no lookup needs a range check. PID 0x14 gets first 15
// and count 2; a PID without rows keeps count 0.
constexpr auto QUANTITY_RUNS = [] {
    static_assert(std::size(QUANTITIES) < 256);
    std::array<QuantityRun, 256> runs{};
    for (std::size_t i = 0; i < std::size(QUANTITIES); ++i) {
        QuantityRun& run = runs[QUANTITIES[i].pid];
        if (run.count == 0) run.first = static_cast<std::uint8_t>(i);
        ++run.count;
    }
    return runs;
}();

// High byte first: 0x1A 0xF8 is 26 * 256 + 248 = 6904. The caller makes sure that two bytes are
// there.
double u16(std::span<const std::uint8_t> d) {
    return d[0] * 256.0 + d[1];
}
// Full scale is 255, not 256, so 0xFF is exactly 100 %.
double percent(std::uint8_t a) {
    return a * 100.0 / 255.0;
}
// Centred on 128: 0 gives -100 %, 128 gives 0 and 255 gives about 99.2 %.
double trim(std::uint8_t a) {
    return (a - 128.0) * 100.0 / 128.0;
}

}  // namespace

std::span<const PidQuantity> pid_quantities() {
    return QUANTITIES;
}

// The result is a position in the same table that `pid_quantities` hands out. The comparison is
// exact, so letter case counts.
std::optional<std::size_t> quantity_index(std::string_view key) {
    for (std::size_t i = 0; i < std::size(QUANTITIES); ++i)
        if (QUANTITIES[i].key == key) return i;
    return std::nullopt;
}

// Gives an empty span for a PID without rows, so callers can loop without a test.
std::span<const PidQuantity> quantities_of(std::uint8_t pid) {
    const QuantityRun run = QUANTITY_RUNS[pid];
    return std::span<const PidQuantity>(QUANTITIES).subspan(run.first, run.count);
}

// Above the table only the multiples of 0x20 have a known length, the four bytes of a
// supported-PID bitmap. Zero means unknown, and an answer cannot be read past such a PID.
int pid_data_length(std::uint8_t pid) {
    if (pid < LENGTHS.size()) return LENGTHS[pid];
    return (pid % 0x20 == 0) ? 4 : 0;
}

// A fixed choice by PID, made up largely of temperatures, distances, times and levels, not
// something measured from the data. A PID that is not listed gives false, even if it has no
// formula.
bool slow_pid(std::uint8_t pid) {
    switch (pid) {
        case 0x03:
        case 0x05:
        case 0x0F:
        case 0x1F:
        case 0x21:
        case 0x2F:
        case 0x30:
        case 0x31:
        case 0x33:
        case 0x3C:
        case 0x3D:
        case 0x3E:
        case 0x3F:
        case 0x42:
        case 0x46:
        case 0x4D:
        case 0x4E:
        case 0x51:
        case 0x52:
        case 0x5B:
        case 0x5C:
            return true;
        default:
            return false;
    }
}

// The span looks into a constant table and stays valid for the whole run of the program.
std::span<const std::uint8_t> decoded_pids() {
    return {DECODED_ALL.data(), DECODED_COUNT};
}

// Gives no value when the length is unknown, the data is too short, or the length is known but no
// formula exists. Bytes beyond the needed length are ignored. The length check comes first, so the
// formulas below can index the bytes without further tests.
std::optional<PidValues> decode_pid(std::uint8_t pid, std::span<const std::uint8_t> d) {
    const int need = pid_data_length(pid);
    if (need == 0 || d.size() < static_cast<std::size_t>(need)) return std::nullopt;
    PidValues v;
    v.pid = pid;
    v.parts = 1;
    // `x` and `y` are names for the two result places. A formula that fills `y` must also set
    // `parts` to 2, or the second value goes unused.
    double& x = v.value[0];
    double& y = v.value[1];
    switch (pid) {
        case 0x03:
            x = d[0];
            break;
        case 0x04:
        case 0x11:
        case 0x2C:
        case 0x2E:
        case 0x2F:
        case 0x45:
        case 0x47:
        case 0x48:
        case 0x49:
        case 0x4A:
        case 0x4B:
        case 0x4C:
        case 0x52:
        case 0x5A:
        case 0x5B:
            x = percent(d[0]);
            break;
        case 0x05:
        case 0x0F:
        case 0x46:
        case 0x5C:
            // The offset lets one byte hold temperatures below zero: 0 is -40 °C and 0x7B, 123, is
            // 83 °C.
            x = d[0] - 40.0;
            break;
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x2D:
            x = trim(d[0]);
            break;
        case 0x0A:
            x = d[0] * 3.0;
            break;
        case 0x0B:
        case 0x0D:
        case 0x30:
        case 0x33:
        case 0x51:
            x = d[0];
            break;
        case 0x0C:
            // Quarter turns: 0x1A 0xF8 is 6904, which gives 1726 rpm.
            x = u16(d) / 4.0;
            break;
        case 0x0E:
            // Half degrees centred on 128: 0x80 gives 0° and 0x94, 148, gives 10°.
            x = d[0] / 2.0 - 64.0;
            break;
        case 0x10:
            x = u16(d) / 100.0;
            break;
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A:
        case 0x1B:
            // Steps of 5 mV: 0x5A, 90, is 0.45 V.
            x = d[0] / 200.0;
            // 0xFF: the sensor is not used for trim.
            y = d[1] == 0xFF ? std::numeric_limits<double>::quiet_NaN() : trim(d[1]);
            // Stays 2 even when the trim is NaN, so a reader of the second part must check that it
            // is finite.
            v.parts = 2;
            break;
        case 0x1F:
        case 0x21:
        case 0x31:
        case 0x4D:
        case 0x4E:
            x = u16(d);
            break;
        case 0x22:
            x = u16(d) * 0.079;
            break;
        case 0x23:
        case 0x59:
            x = u16(d) * 10.0;
            break;
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27:
        case 0x28:
        case 0x29:
        case 0x2A:
        case 0x2B:
            // Spreads 16 bits over 0 to 2, so 0x8000 is lambda 1. The next line does the same over
            // 0 to 8 V, where 0x4000 is 2 V.
            x = u16(d) * 2.0 / 65536.0;
            y = u16(d.subspan(2)) * 8.0 / 65536.0;
            v.parts = 2;
            break;
        case 0x32:
            // The 16 bits are a signed number, hence the casts: 0xFFFC is -4 and gives -1 Pa.
            // Without them it would read as 65532 and give 16383 Pa.
            x = static_cast<std::int16_t>(static_cast<std::uint16_t>(d[0] << 8 | d[1])) / 4.0;
            break;
        case 0x34:
        case 0x35:
        case 0x36:
        case 0x37:
        case 0x38:
        case 0x39:
        case 0x3A:
        case 0x3B:
            // The same lambda scale as the voltage form of these sensors. The current that follows
            // is centred on 0x8000: 32768 / 256 - 128 is 0 mA.
            x = u16(d) * 2.0 / 65536.0;
            y = u16(d.subspan(2)) / 256.0 - 128.0;
            v.parts = 2;
            break;
        case 0x3C:
        case 0x3D:
        case 0x3E:
        case 0x3F:
            // Tenths of a degree with the same offset of 40: 0x1194 is 4500 and gives 410 °C.
            x = u16(d) / 10.0 - 40.0;
            break;
        case 0x42:
            // Millivolts: 0x3840 is 14400, 14.4 V.
            x = u16(d) / 1000.0;
            break;
        case 0x43:
            // Two bytes on a one-byte scale, so the result may pass 100 %: 0x0100 gives about
            // 100.4.
            x = u16(d) * 100.0 / 255.0;
            break;
        case 0x44:
            x = u16(d) * 2.0 / 65536.0;
            break;
        case 0x53:
            x = u16(d) / 200.0;
            break;
        case 0x54:
            // Signed like 0x32, but in whole pascals.
            x = static_cast<std::int16_t>(static_cast<std::uint16_t>(d[0] << 8 | d[1]));
            break;
        case 0x5D:
            // 0x6900 is 26880, and 26880 / 128 - 210 is 0°.
            x = u16(d) / 128.0 - 210.0;
            break;
        case 0x5E:
            x = u16(d) / 20.0;
            break;
        default:
            // Reached by PIDs whose length is known but which have no formula here, such as the
            // bitmaps or 0x01.
            return std::nullopt;
    }
    return v;
}

// Clears `out` first, so one vector can be reused for many answers and a wrong mode byte leaves it
// empty. For 41 0C 1A F8 0D 32 it reads 0C with two bytes as 1726 rpm, moves to index 4 and reads
// 0D with one byte as 50 km/h.
void decode_answer(std::span<const std::uint8_t> m, std::vector<PidValues>& out, bool mode2) {
    out.clear();
    if (m.empty() || m[0] != (mode2 ? 0x42 : 0x41)) return;
    std::size_t i = 1;
    while (i < m.size()) {
        const std::uint8_t pid = m[i];
        const int length = pid_data_length(pid);
        // A mode 02 answer repeats the frame number after the PID, so its data starts one byte
        // later.
        const std::size_t data_at = i + 1 + (mode2 ? 1 : 0);
        // With an unknown length or a cut-off value the next PID cannot be located, so the walk
        // ends; what was decoded before is kept.
        if (length == 0 || data_at + static_cast<std::size_t>(length) > m.size()) break;
        if (auto v = decode_pid(pid, m.subspan(data_at, static_cast<std::size_t>(length))))
            out.push_back(*v);
        // Moves on even when `decode_pid` gave nothing, so a parameter without a formula does not
        // hide those behind it.
        i = data_at + static_cast<std::size_t>(length);
        if (mode2) break;  // one parameter per freeze-frame answer
    }
}

std::vector<PidValues> decode_answer(std::span<const std::uint8_t> m, bool mode2) {
    std::vector<PidValues> out;
    decode_answer(m, out, mode2);
    return out;
}

// The highest bit of the first byte stands for `base` + 1. With base 0, a first byte 0xBE, binary
// 10111110, gives PIDs 1, 3, 4, 5, 6 and 7. The last bit of the fourth byte is `base` + 32, the
// PID of the next bitmap. Fewer than four bytes are read as far as they go.
std::vector<std::uint8_t> supported_from_bitmap(std::uint8_t base,
                                                std::span<const std::uint8_t> four_bytes) {
    std::vector<std::uint8_t> out;
    for (std::size_t byte = 0; byte < 4 && byte < four_bytes.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (four_bytes[byte] & (0x80 >> bit)) {
                const int pid = base + 1 + static_cast<int>(byte) * 8 + bit;
                // With base 0xE0 the last bit would be PID 256, which does not fit in a byte and
                // would wrap to 0.
                if (pid <= 0xFF) out.push_back(static_cast<std::uint8_t>(pid));
            }
        }
    }
    return out;
}

int shown_decimals(const PidQuantity& q) {
    // Where one step of the formula is finer than anyone reads the quantity: rpm in quarters,
    // lambda and the wide-range sensors' tensions in 1/65536ths, the module's supply in mV.
    switch (q.pid) {
        case 0x0C:
            return 0;
        case 0x22:
            return 1;
        case 0x42:
        case 0x5D:
            return 2;
        default:
            break;
    }
    // Other quantities keep their own resolution up to three decimals: a lambda listed with five
    // is shown with three, a percentage with one.
    return std::min(q.decimals, 3);
}

std::string value_text(const PidQuantity& q, double value) {
    return text::at_resolution(value, shown_decimals(q));
}

// Writes only what this PID delivers and leaves the sample's other channels as they were, so
// several answers can build up one sample. The mixture is computed from the lambda of 0x24 or
// 0x34; if both are put in, the later call wins.
void fill_standard(Sample& sample, const PidValues& values) {
    const auto set = [&](Channel c, double v) {
        // A NaN or infinite value neither overwrites the field nor marks the channel as delivered.
        if (!std::isfinite(v)) return;
        field_of(sample, c) = v;
        sample.delivered.add(c);
    };
    for (const PidQuantity& q : quantities_of(values.pid)) {
        // Skips rows without a standard channel, and parts that the decoder did not fill.
        if (q.channel && q.part < values.parts) set(*q.channel, values.value[q.part]);
    }
    // The first wide-range sensor gives the mixture, when the car has one.
    // To a hundredth, as the other profiles' AFR: the ratio's resolution, scaled, is no finer.
    if (values.pid == 0x24 || values.pid == 0x34)
        set(Channel::afr, std::round(values.value[0] * STOICHIOMETRIC_AFR * 100.0) / 100.0);
}

}  // namespace qz::obd

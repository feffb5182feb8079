/*
 * Holds one constant row of description for each standard channel and answers lookups on it by
 * channel or by key. Reads of a sample go through channel_value, which asks the sample whether the
 * channel was delivered before it touches the field. channel_text builds on that, so a missing
 * value turns into a dash and not a number.
 */
#include "telemetry/channels.h"

#include "telemetry/sample_channels.h"
#include "text/number_format.h"

namespace qz {

namespace {

// clang-format off
constexpr std::array<ChannelInfo, CHANNEL_COUNT> CHANNELS = {{
    {Channel::rpm, "rpm", "RPM", "RPM", "rpm", "#00A8FF", "Revoluciones del motor",
     "Vigila el ralentí y cambios bruscos.", true, true, 8000.0},
    {Channel::map, "map", "MAP", "MAP", "kPa", "#00E060", "Presión absoluta del múltiple",
     "Indica la carga y el vacío del motor.", true, true, 250.0},
    {Channel::tps, "tps", "TPS", "TPS", "%", "#F7B955", "Posición de mariposa",
     "Compárala con MAP y RPM al acelerar.", true, true, 100.0},
    {Channel::speed, "speed", "Velocidad", "SPEED", "km/h", "#00E060", "Velocidad del vehículo",
     "Velocidad del vehículo según el sensor del firmware.", false, false, 240.0},
    {Channel::clt, "clt", "CLT", "CLT", "°C", "#FF2020", "Temperatura de refrigerante",
     "Debe subir gradualmente; vigila sobrecalentamiento.", true, true, 130.0},
    {Channel::iat, "iat", "IAT", "IAT", "°C", "#FF8A3D", "Temperatura de admisión",
     "Ayuda a interpretar densidad y compensación de combustible.", true, false, 100.0},
    {Channel::afr, "afr", "AFR", "AFR", "AFR", "#C8C8C8", "Relación aire/combustible",
     "Compara con el objetivo y la carga del motor.", true, true, 20.0},
    {Channel::advance, "advance", "Avance", "ADVANCE", "°", "#B780FF", "Avance de encendido",
     "Observa estabilidad y cambios bajo carga.", true, false, 50.0},
    {Channel::pulse, "pulse", "Pulso iny.", "PULSE", "ms", "#FF5CC8", "Tiempo de inyección",
     "Útil para detectar saturación o cambios de carga.", true, false, 25.0},
    {Channel::battery, "battery", "Batería", "BATTERY", "V", "#38D6FF", "Voltaje de alimentación",
     "Una caída puede afectar la comunicación ECU.", true, true, 16.0},
}};
// clang-format on

}  // namespace

const std::array<ChannelInfo, CHANNEL_COUNT>& channel_table() {
    return CHANNELS;
}

// The channel's numeric value is the row index, with no search and no range check. Rows must
// therefore stand in the order of the Channel enum, and a moved row would silently describe
// another channel.
const ChannelInfo& channel_info(Channel channel) {
    return CHANNELS[static_cast<std::size_t>(channel)];
}

// The comparison is exact and case-sensitive: "rpm" finds its row, while "RPM" gives nothing.
std::optional<Channel> channel_by_key(std::string_view key) {
    for (const ChannelInfo& info : CHANNELS)
        if (info.key == key) return info.id;
    return std::nullopt;
}

std::optional<double> channel_value(const Sample& s, Channel channel) {
    // The field itself cannot tell a reading from a value nobody sent, so the delivered set
    // decides.
    if (!s.has(channel)) return std::nullopt;
    return field_of(s, channel);
}

std::string channel_text(const Sample& s, Channel channel) {
    const auto value = channel_value(s, channel);
    // The number of decimals is asked for per sample and channel, because it depends on the source
    // that filled the sample.
    return value ? text::at_resolution(*value, standard_decimals(s, channel)) : std::string("—");
}

}  // namespace qz

#pragma once
// The channel table: what the window, the exports and the simulator know of each standard
// channel. Cards, log columns, the CSV header, the PDF lines and the graph legend read it here, so
// a channel is described once.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/sample.h"

namespace qz {

struct ChannelInfo {
    Channel id;
    std::string_view key;          // the sample's field name and CSV column: "rpm"
    std::string_view title;        // card title and graph legend: "RPM", "Pulso iny."
    std::string_view report_name;  // the PDF summary's name: "RPM", "ADVANCE"
    std::string_view unit;         // "rpm", "kPa", "°C"
    std::string_view color;        // the card value's color, "#rrggbb"
    std::string_view description;  // the card's line under the value
    std::string_view note;         // the card's hover note
    bool on_card;                  // one of the nine value cards
    bool in_csv;                   // a column of the log CSV
    double gauge_max;              // full scale when shown on a gauge
};

// Every standard channel, in the sample's field order.
const std::array<ChannelInfo, CHANNEL_COUNT>& channel_table();
const ChannelInfo& channel_info(Channel channel);
std::optional<Channel> channel_by_key(std::string_view key);

// The value of a channel the sample carries; nothing when its source did not deliver it.
std::optional<double> channel_value(const Sample& s, Channel channel);

// A delivered value at its source's resolution ("850", "25.1"; a line's in its shortest form,
// "850.0"); "—" when not delivered.
std::string channel_text(const Sample& s, Channel channel);

// The hover note of a card whose channel the active source does not send.
inline constexpr std::string_view NOT_DELIVERED_NOTE =
    "El perfil activo no envía este valor: se muestra «—» en lugar de un dato inventado.";

}  // namespace qz

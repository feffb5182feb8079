#pragma once
// What an ELM327 adapter prints between a request and its ">" prompt, taken apart: the adapter's
// own messages, its text answers to AT commands and the vehicle's messages, one per ECU answer,
// with CAN multi-frame answers joined and the older protocols' headers and checksums removed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::obd {

// How the vehicle's bus frames its messages, as far as the answer text shows it.
enum class Bus : std::uint8_t {
    Unknown,  // guessed per line from its length (odd hex count: an 11-bit CAN header)
    Can11,
    Can29,
    Legacy,  // J1850 PWM/VPW, ISO 9141-2, ISO 14230 (KWP2000): 3-byte header, 1 checksum byte
};

// The protocol number the adapter reports (ATDPN: "6", "A6") as a bus; Unknown for anything else.
Bus bus_of_protocol_number(std::string_view dpn_answer);
// The Spanish name of an adapter protocol number ("ISO 15765-4 CAN (11 bit, 500 kbaud)").
std::string protocol_name(std::string_view dpn_answer);

// The adapter's verdict on one request.
enum class AdapterStatus : std::uint8_t {
    Ok,               // data (or an AT answer) came
    Empty,            // nothing but prompts, echo and blank lines
    NoData,           // "NO DATA": the vehicle did not answer
    Unknown,          // "?": the adapter does not know the command
    CanError,         // "CAN ERROR"
    UnableToConnect,  // "UNABLE TO CONNECT", "BUS INIT: ...ERROR"
    Stopped,          // "STOPPED": a byte arrived while the adapter waited
    BufferFull,       // "BUFFER FULL"
    BusError,         // "BUS ERROR", "BUS BUSY", "FB ERROR", "DATA ERROR", "LV RESET", "ERRnn" …
};

// The Spanish words for a status, for status lines and reports.
std::string_view status_text(AdapterStatus status);

// One answer of one ECU: `ecu` is its CAN id ("7E8", "18DAF110") or its source address on the
// older protocols ("10"); empty when the adapter shows no headers. `data` starts with the answer's
// mode byte (0x41 for a mode 01 answer).
struct EcuMessage {
    std::string ecu;
    std::vector<std::uint8_t> data;
};

struct AdapterAnswer {
    AdapterStatus status = AdapterStatus::Empty;
    std::vector<EcuMessage> messages;
    std::vector<std::string>
        text;               // lines that are not vehicle data ("ELM327 v1.5", "OK", "12.4V")
    int damaged_lines = 0;  // "<DATA ERROR", "<RX ERROR" lines, and unfinished multi-frames
    bool searched = false;  // "SEARCHING..." or "BUS INIT" was shown
};

// Reads what the adapter printed for `request` (the command as sent, without its CR; used to drop
// its echo). Lines end in CR, LF or both; the prompt, blank lines, NULs and bytes above 0x7E are
// skipped. `headers` says whether the adapter shows headers (ATH1). Never throws.
AdapterAnswer parse_answer(std::string_view printed, std::string_view request, Bus bus,
                           bool headers);

// Appends the hex digits of `text` as bytes; false (and `out` unchanged) when `text` holds
// anything but hex digit pairs and blanks.
bool hex_bytes(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace qz::obd

#pragma once
// Read-only protocol profiles: each turns one received text line into a TelemetryFrame. No profile
// writes; the identification bytes a profile carries are never sent by the program.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace qz {

// The six numbers of one telemetry line, in line order. Always finite when made by parse_line.
struct TelemetryFrame {
    double rpm;
    double map_kpa;
    double tps;
    double clt;
    double afr;
    double battery;
};

class ProtocolAdapter {
public:
    virtual ~ProtocolAdapter() = default;

    virtual std::string_view name() const { return "Generic serial"; }
    int baudrate() const { return 115200; }

    virtual std::vector<std::uint8_t> identify_command() const { return {0x00}; }
    // Never fails: any line that is not a valid frame gives nothing.
    virtual std::optional<TelemetryFrame> parse_line(std::string_view line) const;
    virtual bool write_capability() const { return false; }
};

class SpeeduinoAdapter : public ProtocolAdapter {
public:
    std::string_view name() const override { return "Speeduino (serial read-only)"; }
    std::vector<std::uint8_t> identify_command() const override;
};

class MegaSquirtAdapter : public ProtocolAdapter {
public:
    std::string_view name() const override { return "MegaSquirt / Microsquirt (serial read-only)"; }
    std::vector<std::uint8_t> identify_command() const override { return {0x00, 0x00}; }
    std::optional<TelemetryFrame> parse_line(std::string_view line) const override;
};

class Elm327Adapter : public ProtocolAdapter {
public:
    std::string_view name() const override { return "ELM327 USB/Bluetooth (AT read-only)"; }
    std::vector<std::uint8_t> identify_command() const override { return {'A', 'T', 'I', '\r'}; }
    std::optional<TelemetryFrame> parse_line(std::string_view line) const override;
};

struct ProtocolEntry {
    std::string_view key;
    std::unique_ptr<ProtocolAdapter> (*make)();
};

// The registry, in the order the protocol selector lists it.
extern const std::array<ProtocolEntry, 3> PROTOCOLS;

// The registry entry for `key`, or nullptr.
const ProtocolEntry* find_protocol(std::string_view key);

// The profile the transport starts with.
inline constexpr std::string_view DEFAULT_PROTOCOL = "MegaSquirt / Microsquirt";

// Bytes of one received line as the profiles read it: invalid UTF-8 dropped, white space removed
// from both ends.
std::string decode_telemetry_bytes(std::string_view bytes);

}  // namespace qz

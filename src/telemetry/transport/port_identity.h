#pragma once
// Which device stands behind a serial port name. A USB serial adapter carries its vendor and
// product ids and often a serial number; the system may hand its name to another adapter after
// an unplug, or give it another name when it comes back. Pseudo-terminals and Bluetooth rfcomm
// devices carry no identity at all.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qz {

struct PortIdentity {
    std::string location;     // the name the port is opened by (/dev/ttyUSB0, COM5)
    bool identified = false;  // vendor and product ids are known
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial_number;

    bool same_device(const PortIdentity& other) const {
        return identified && other.identified && vendor == other.vendor &&
               product == other.product && serial_number == other.serial_number;
    }
};

// The ports the system lists now, with what it knows of each.
using PortLister = std::function<std::vector<PortIdentity>()>;
std::vector<PortIdentity> system_port_identities();

// What a name was when the link was made: the lister's entry for it, or a bare name.
PortIdentity identity_of(const std::string& location, const std::vector<PortIdentity>& ports);

// Where a reconnection may go now for the device first met as `original`.
struct ReconnectTarget {
    std::optional<std::string> location;  // nothing: no attempt this time
    bool other_device = false;            // the old name now belongs to another device
};
ReconnectTarget reconnect_target(const PortIdentity& original,
                                 const std::vector<PortIdentity>& ports);

}  // namespace qz

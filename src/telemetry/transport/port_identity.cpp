/*
 * Lists the serial ports Qt sees and decides from such a list where a lost connection may be
 * reopened. The identity that identity_of gives when the link is made is later passed, with a
 * fresh list, to reconnect_target, which matches an identified device by its ids and an
 * unidentified one by name. Nothing is remembered between calls.
 */
#include "telemetry/transport/port_identity.h"

#include <QSerialPortInfo>

namespace qz {

std::vector<PortIdentity> system_port_identities() {
    std::vector<PortIdentity> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortIdentity p;
#ifdef _WIN32
        p.location = info.portName().toStdString();
#else
        p.location = info.systemLocation().toStdString();
#endif
        p.identified = info.hasVendorIdentifier() && info.hasProductIdentifier();
        p.vendor = info.vendorIdentifier();
        p.product = info.productIdentifier();
        p.serial_number = info.serialNumber().toStdString();
        out.push_back(std::move(p));
    }
    return out;
}

PortIdentity identity_of(const std::string& location, const std::vector<PortIdentity>& ports) {
    for (const PortIdentity& p : ports)
        if (p.location == location) return p;
    PortIdentity bare;
    bare.location = location;
    return bare;
}

ReconnectTarget reconnect_target(const PortIdentity& original,
                                 const std::vector<PortIdentity>& ports) {
    ReconnectTarget target;
    if (!original.identified) {
        // Nothing to recognise it by: the same name only; the signature check does the rest.
        const PortIdentity now = identity_of(original.location, ports);
        if (now.identified) {
            target.other_device = true;  // a USB adapter took the name of a bare device
        } else {
            target.location = original.location;
        }
        return target;
    }
    // An adapter first met at /dev/ttyUSB0 and now listed at /dev/ttyUSB1 yields /dev/ttyUSB1.
    for (const PortIdentity& p : ports) {
        if (p.same_device(original)) {
            target.location = p.location;  // there, or back under another name
            return target;
        }
    }
    const PortIdentity now = identity_of(original.location, ports);
    // No location is set here, so no attempt follows; an unplugged device whose name is unused
    // leaves other_device false.
    target.other_device = now.identified;
    return target;
}

}  // namespace qz

/*
 * Decides which adapter and OBD commands may be sent, and adds the closing carriage return to
 * those that pass. allowed_command normalises the text, then hands it to the AT rules or the OBD
 * request rules; what neither names is refused. framed_command runs that check itself, so it
 * cannot return a refused command.
 */
#include "telemetry/obd/allow_list.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace qz::obd {
namespace {

// Accepts capitals only, which suffices because allowed_command upper-cases first.
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool allowed_at(std::string_view a) {
    static constexpr std::array<std::string_view, 14> FIXED{
        "Z", "E0", "L0", "S0", "H1", "M0", "SP0", "AT0", "AT1", "AT2", "I", "DP", "DPN", "RV"};
    if (std::find(FIXED.begin(), FIXED.end(), a) != FIXED.end()) return true;
    // Try one protocol without storing it: TP and one protocol number, or TPA and one.
    if (a.starts_with("TP")) {
        std::string_view p = a.substr(2);
        // The A is dropped only when a digit follows: "TPA6" tests 6, while "TPA" tests A itself
        // as the protocol. Protocol 0 and anything above C are refused.
        if (p.size() == 2 && p[0] == 'A') p.remove_prefix(1);
        return p.size() == 1 && is_hex(p[0]) && p[0] != '0' && p[0] <= 'C';
    }
    if (a.starts_with("SH")) {
        const std::string_view h = a.substr(2);
        return (h.size() == 3 || h.size() == 6 || h.size() == 8) &&
               std::all_of(h.begin(), h.end(), is_hex);
    }
    return false;
}

bool allowed_obd(std::string_view r) {
    if (r.size() < 2 || !std::all_of(r.begin(), r.end(), is_hex)) return false;
    // An odd length ends in the expected answer count (one hex digit, not 0).
    if (r.size() % 2 == 1) {
        if (r.back() == '0') return false;
        // With the count removed, "010C1" is judged as "010C": mode 01 with one data byte.
        r.remove_suffix(1);
    }
    const std::string_view mode = r.substr(0, 2);
    const std::size_t data_bytes = (r.size() - 2) / 2;
    if (mode == "01") return data_bytes >= 1 && data_bytes <= 6;
    // Mode 02 data must come in pairs of bytes, so "020C00" passes and "020C" does not.
    if (mode == "02") return data_bytes >= 2 && data_bytes <= 6 && data_bytes % 2 == 0;
    if (mode == "03" || mode == "07" || mode == "0A") return data_bytes == 0;
    if (mode == "09") return data_bytes == 1;
    return false;
}

}  // namespace

bool allowed_command(std::string_view command) {
    std::string c;
    for (char ch : command) {
        if (ch == ' ') continue;
        const auto u = static_cast<unsigned char>(ch);
        // Refuses control characters and non-ASCII bytes. A carriage return inside the text would
        // otherwise end the command early and start a second, unchecked one.
        if (u < 0x21 || u > 0x7E) return false;
        c.push_back(static_cast<char>(std::toupper(u)));
    }
    if (c.starts_with("AT")) return allowed_at(std::string_view(c).substr(2));
    return allowed_obd(c);
}

std::string framed_command(std::string_view command) {
    if (!allowed_command(command))
        throw std::logic_error("orden fuera de la lista permitida: " + std::string(command));
    // Sends the text as given, with its own spaces and case; the normalised copy serves only for
    // the check.
    std::string out(command);
    out.push_back('\r');
    return out;
}

}  // namespace qz::obd

#include "telemetry/obd/elm327_answer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qz::obd {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool all_hex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
}

std::string compact_upper(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ' ') continue;
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

// The protocol number without the "A" the adapter puts before an automatically found one.
char protocol_digit(std::string_view dpn_answer) {
    std::string s = compact_upper(dpn_answer);
    if (s.size() == 2 && s[0] == 'A') s.erase(0, 1);
    return s.size() == 1 ? s[0] : '\0';
}

struct StatusWord {
    std::string_view words;  // without blanks
    AdapterStatus status;
};

constexpr std::array<StatusWord, 12> STATUS_WORDS{{
    {"NODATA", AdapterStatus::NoData},
    {"?", AdapterStatus::Unknown},
    {"CANERROR", AdapterStatus::CanError},
    {"UNABLETOCONNECT", AdapterStatus::UnableToConnect},
    {"STOPPED", AdapterStatus::Stopped},
    {"BUFFERFULL", AdapterStatus::BufferFull},
    {"BUSERROR", AdapterStatus::BusError},
    {"BUSBUSY", AdapterStatus::BusError},
    {"FBERROR", AdapterStatus::BusError},
    {"DATAERROR", AdapterStatus::BusError},
    {"LVRESET", AdapterStatus::BusError},
    {"ACTALERT", AdapterStatus::BusError},
}};

// A multi-frame answer still being put together.
struct Pending {
    std::string ecu;
    std::size_t length = 0;
    int next_index = 1;
    std::vector<std::uint8_t> data;
};

class Assembler {
public:
    Assembler(AdapterAnswer& answer, Bus bus, bool headers)
        : answer_(answer), bus_(bus), headers_(headers) {}

    void line(const std::string& hex_line) {
        if (!headers_) return plain(hex_line);
        Bus bus = bus_;
        if (bus == Bus::Unknown) {
            if (hex_line.size() % 2 == 1) {
                bus = Bus::Can11;
            } else if (hex_line.size() >= 10 && hex_line.compare(0, 4, "18DA") == 0) {
                bus = Bus::Can29;
            } else {
                bus = Bus::Legacy;
            }
        }
        if (bus == Bus::Legacy) return legacy(hex_line);
        const std::size_t header = bus == Bus::Can11 ? 3 : 8;
        if (hex_line.size() <= header || (hex_line.size() - header) % 2 != 0) return damaged();
        std::vector<std::uint8_t> bytes;
        if (!hex_bytes(std::string_view(hex_line).substr(header), bytes)) return damaged();
        can_frame(hex_line.substr(0, header), bytes);
    }

    void finish() {
        answer_.damaged_lines += static_cast<int>(pending_.size());
        pending_.clear();
    }

private:
    void damaged() { ++answer_.damaged_lines; }

    void push(std::string ecu, std::vector<std::uint8_t> data) {
        if (data.empty()) return damaged();
        answer_.messages.push_back({std::move(ecu), std::move(data)});
    }

    Pending* pending_of(const std::string& ecu) {
        for (Pending& p : pending_)
            if (p.ecu == ecu) return &p;
        return nullptr;
    }

    void drop_pending(const std::string& ecu) {
        std::erase_if(pending_, [&](const Pending& p) { return p.ecu == ecu; });
    }

    void complete_if_whole(const std::string& ecu) {
        Pending* p = pending_of(ecu);
        if (!p || p->data.size() < p->length) return;
        p->data.resize(p->length);
        std::vector<std::uint8_t> data = std::move(p->data);
        drop_pending(ecu);
        push(ecu, std::move(data));
    }

    void can_frame(const std::string& ecu, const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty()) return damaged();
        const std::uint8_t pci = bytes[0];
        switch (pci >> 4) {
            case 0: {  // single frame
                const std::size_t length = pci & 0x0F;
                if (length == 0 || bytes.size() < 1 + length) return damaged();
                push(ecu, std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 1 + length));
                return;
            }
            case 1: {  // first frame of a longer answer
                if (bytes.size() < 2) return damaged();
                if (pending_of(ecu)) {
                    damaged();
                    drop_pending(ecu);
                }
                Pending p;
                p.ecu = ecu;
                p.length = (static_cast<std::size_t>(pci & 0x0F) << 8) | bytes[1];
                p.data.assign(bytes.begin() + 2, bytes.end());
                pending_.push_back(std::move(p));
                return complete_if_whole(ecu);
            }
            case 2: {  // consecutive frame
                Pending* p = pending_of(ecu);
                if (!p) return damaged();
                if ((pci & 0x0F) != (p->next_index & 0x0F)) {
                    damaged();
                    return drop_pending(ecu);
                }
                ++p->next_index;
                p->data.insert(p->data.end(), bytes.begin() + 1, bytes.end());
                return complete_if_whole(ecu);
            }
            case 3:  // flow control: the adapter's own business
                return;
            default:
                return damaged();
        }
    }

    void legacy(const std::string& hex_line) {
        std::vector<std::uint8_t> bytes;
        if (!hex_bytes(hex_line, bytes)) return damaged();
        // ISO 14230 may carry the length in a fourth header byte when the format byte has none.
        const bool length_byte =
            (bytes.empty() ? 0 : (bytes[0] & 0xC0)) == 0x80 && (bytes[0] & 0x3F) == 0;
        const std::size_t header = length_byte ? 4 : 3;
        if (bytes.size() < header + 2) return damaged();
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        std::string ecu{DIGITS[bytes[2] >> 4], DIGITS[bytes[2] & 0x0F]};
        push(std::move(ecu),
             std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(header), bytes.end() - 1));
    }

    // No headers: one line is one answer, except the "014" / "0:" / "1:" form of a long CAN answer.
    void plain(const std::string& hex_line) {
        if (hex_line.size() == 3) {
            Pending p;
            p.length =
                static_cast<std::size_t>(hex_value(hex_line[0]) * 256 +
                                         hex_value(hex_line[1]) * 16 + hex_value(hex_line[2]));
            p.next_index = 0;
            pending_.push_back(std::move(p));
            ++plain_serial_;
            pending_.back().ecu = std::string(1, '\0') + std::to_string(plain_serial_);
            current_plain_ = pending_.back().ecu;
            return;
        }
        if (hex_line.size() % 2 != 0) return damaged();
        std::vector<std::uint8_t> bytes;
        if (!hex_bytes(hex_line, bytes)) return damaged();
        push({}, std::move(bytes));
    }

public:
    void indexed(int index, const std::string& hex_part) {
        Pending* p = current_plain_.empty() ? nullptr : pending_of(current_plain_);
        std::vector<std::uint8_t> bytes;
        if (!p || hex_part.size() % 2 != 0 || !hex_bytes(hex_part, bytes)) return damaged();
        if ((index & 0x0F) != (p->next_index & 0x0F)) {
            damaged();
            drop_pending(current_plain_);
            current_plain_.clear();
            return;
        }
        ++p->next_index;
        p->data.insert(p->data.end(), bytes.begin(), bytes.end());
        if (p->data.size() >= p->length) {
            p->data.resize(p->length);
            std::vector<std::uint8_t> data = std::move(p->data);
            drop_pending(current_plain_);
            current_plain_.clear();
            push({}, std::move(data));
        }
    }

private:
    AdapterAnswer& answer_;
    Bus bus_;
    bool headers_;
    std::vector<Pending> pending_;
    int plain_serial_ = 0;
    std::string current_plain_;
};

}  // namespace

bool hex_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        const int v = hex_value(c);
        if (v < 0) {
            out.resize(start);
            return false;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        out.resize(start);
        return false;
    }
    return true;
}

Bus bus_of_protocol_number(std::string_view dpn_answer) {
    switch (protocol_digit(dpn_answer)) {
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
            return Bus::Legacy;
        case '6':
        case '8':
        case 'B':
        case 'C':
            return Bus::Can11;
        case '7':
        case '9':
        case 'A':
            return Bus::Can29;
        default:
            return Bus::Unknown;
    }
}

std::string protocol_name(std::string_view dpn_answer) {
    switch (protocol_digit(dpn_answer)) {
        case '1':
            return "SAE J1850 PWM (41,6 kbaud)";
        case '2':
            return "SAE J1850 VPW (10,4 kbaud)";
        case '3':
            return "ISO 9141-2 (inicio a 5 baudios)";
        case '4':
            return "ISO 14230-4 KWP2000 (inicio a 5 baudios)";
        case '5':
            return "ISO 14230-4 KWP2000 (inicio rápido)";
        case '6':
            return "ISO 15765-4 CAN (11 bits, 500 kbaud)";
        case '7':
            return "ISO 15765-4 CAN (29 bits, 500 kbaud)";
        case '8':
            return "ISO 15765-4 CAN (11 bits, 250 kbaud)";
        case '9':
            return "ISO 15765-4 CAN (29 bits, 250 kbaud)";
        case 'A':
            return "SAE J1939 CAN (29 bits, 250 kbaud)";
        case 'B':
        case 'C':
            return "CAN definido por el usuario";
        default:
            return "protocolo desconocido";
    }
}

std::string_view status_text(AdapterStatus status) {
    switch (status) {
        case AdapterStatus::Ok:
            return "respuesta recibida";
        case AdapterStatus::Empty:
            return "sin respuesta";
        case AdapterStatus::NoData:
            return "el vehículo no respondió (NO DATA)";
        case AdapterStatus::Unknown:
            return "el adaptador no conoce la orden (?)";
        case AdapterStatus::CanError:
            return "error del bus CAN (CAN ERROR)";
        case AdapterStatus::UnableToConnect:
            return "el adaptador no encuentra el vehículo (UNABLE TO CONNECT)";
        case AdapterStatus::Stopped:
            return "búsqueda interrumpida (STOPPED)";
        case AdapterStatus::BufferFull:
            return "memoria del adaptador llena (BUFFER FULL)";
        case AdapterStatus::BusError:
            return "error del bus del vehículo";
    }
    return "sin respuesta";
}

AdapterAnswer parse_answer(std::string_view printed, std::string_view request, Bus bus,
                           bool headers) {
    AdapterAnswer answer;
    const std::string echo = compact_upper(request);
    const bool at_request = echo.starts_with("AT");
    bool echo_seen = false;
    AdapterStatus error = AdapterStatus::Empty;
    Assembler assembler(answer, bus, headers);

    std::size_t pos = 0;
    while (pos <= printed.size()) {
        std::size_t end = printed.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = printed.size();
        std::string line;
        for (char c : printed.substr(pos, end - pos)) {
            if (c >= 0x20 && c <= 0x7E && c != '>') line.push_back(c);
        }
        pos = end + 1;
        std::string compact = compact_upper(line);
        if (compact.empty()) continue;
        if (!echo_seen && !echo.empty() && compact == echo) {
            echo_seen = true;
            continue;
        }
        // The search notices, possibly followed by more on the same line.
        if (compact.starts_with("SEARCHING...")) {
            answer.searched = true;
            compact.erase(0, 12);
            if (compact.empty()) continue;
        } else if (compact.starts_with("BUSINIT")) {
            answer.searched = true;
            if (compact.find("ERROR") != std::string::npos) {
                if (error == AdapterStatus::Empty) error = AdapterStatus::UnableToConnect;
                continue;
            }
            const std::size_t ok = compact.find("OK");
            if (ok == std::string::npos) continue;
            compact.erase(0, ok + 2);
            if (compact.empty()) continue;
        }
        if (compact.ends_with("<DATAERROR") || compact.ends_with("<RXERROR")) {
            ++answer.damaged_lines;
            continue;
        }
        bool is_status = false;
        for (const StatusWord& w : STATUS_WORDS) {
            if (compact == w.words) {
                if (error == AdapterStatus::Empty) error = w.status;
                is_status = true;
                break;
            }
        }
        if (!is_status && compact.size() > 3 && compact.starts_with("ERR") &&
            std::all_of(compact.begin() + 3, compact.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            if (error == AdapterStatus::Empty) error = AdapterStatus::BusError;
            is_status = true;
        }
        if (is_status) continue;
        if (at_request) {
            answer.text.push_back(line);
            continue;
        }
        if (compact.size() >= 2 && compact[1] == ':' && hex_value(compact[0]) >= 0) {
            assembler.indexed(hex_value(compact[0]), compact.substr(2));
            continue;
        }
        if (all_hex(compact)) {
            assembler.line(compact);
        } else {
            answer.text.push_back(line);
        }
    }
    assembler.finish();
    if (!answer.messages.empty()) {
        answer.status = AdapterStatus::Ok;
    } else if (error != AdapterStatus::Empty) {
        answer.status = error;
    } else if (!answer.text.empty()) {
        answer.status = AdapterStatus::Ok;
    }
    return answer;
}

}  // namespace qz::obd

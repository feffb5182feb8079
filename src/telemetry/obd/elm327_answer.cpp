/*
 * Turns the raw text an ELM327 prints for one request into a status, the vehicle's messages and
 * any text lines. The parser cuts the text into lines, compacts each one and sorts out echo,
 * search notices, damage marks and adapter words. What remains of a vehicle request goes to the
 * assembler, which strips headers and joins multi-frame answers per ECU. The assembler writes
 * straight into the answer being built and holds unfinished messages until its closing call, which
 * has to come after the last line. The status is settled only then, because received data outranks
 * an error word.
 */
#include "telemetry/obd/elm327_answer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qz::obd {
namespace {

// Gives -1 for anything but a hex digit, so callers must have checked the digits before they do
// arithmetic with the result.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An empty string is not hex here, although all_of alone would say it is.
bool all_hex(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
}

// Removes blanks only. A CR left in the text would stay and make the protocol digit unreadable.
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
    // "A6" becomes "6", but a lone "A" is itself a protocol number and must stay, hence the test
    // for a length of two.
    std::string s = compact_upper(dpn_answer);
    if (s.size() == 2 && s[0] == 'A') s.erase(0, 1);
    return s.size() == 1 ? s[0] : '\0';
}

struct StatusWord {
    std::string_view words;  // without blanks
    AdapterStatus status;
};

// Each entry is compared with a whole compacted line, so "BUS BUSY" matches with or without its
// blank. An entry must hold at least one character that is not a hex digit, because all-hex lines
// are never looked up here.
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

// The byte of the two hex digits at `at` (already known to be hex digits).
std::uint8_t byte_at(std::string_view hex, std::size_t at) {
    return static_cast<std::uint8_t>(hex_value(hex[at]) * 16 + hex_value(hex[at + 1]));
}

// Appends the bytes of hex digits `hex[from, to)` (pairs of digits, already checked).
void append_bytes(std::vector<std::uint8_t>& out, std::string_view hex, std::size_t from,
                  std::size_t to) {
    // `to` is exclusive, and a single digit left over before it is ignored.
    for (std::size_t at = from; at + 1 < to; at += 2) out.push_back(byte_at(hex, at));
}

// A multi-frame answer still being put together.
struct Pending {
    // Identifies the message: the CAN header, or a made-up key when no headers are shown.
    std::string ecu;
    std::size_t length = 0;
    // The index the next frame must carry. It starts at 1 because a CAN first frame has no index
    // of its own; the form without headers sets it to 0. It counts on past 15, and only its low
    // four bits are compared.
    int next_index = 1;
    std::vector<std::uint8_t> data;
};

// Takes the vehicle's lines of one answer, given compact (no blanks, upper case) and all hex
// digits. Each message's bytes are decoded straight into the message: a line costs no buffer of
// its own.
class Assembler {
public:
    // Keeps a reference to the answer, which must outlive the assembler.
    Assembler(AdapterAnswer& answer, Bus bus, bool headers)
        : answer_(answer), bus_(bus), headers_(headers) {}

    // Picks the framing for one line. With an unknown bus the guess is made afresh for each line
    // and not remembered, so one odd line does not change how the next is read.
    void line(std::string_view hex_line) {
        if (!headers_) return plain(hex_line);
        Bus bus = bus_;
        if (bus == Bus::Unknown) {
            // Three header digits plus whole bytes make an odd count: "7E8" and eight bytes are 19
            // digits. The other framings have whole-byte headers and give even counts.
            if (hex_line.size() % 2 == 1) {
                bus = Bus::Can11;
            } else if (hex_line.size() >= 10 && hex_line.starts_with("18DA")) {
                bus = Bus::Can29;
            } else {
                bus = Bus::Legacy;
            }
        }
        if (bus == Bus::Legacy) return legacy(hex_line);
        const std::size_t header = bus == Bus::Can11 ? 3 : 8;
        // After the header there must be at least one whole byte; half a byte means that
        // characters were lost.
        if (hex_line.size() <= header || (hex_line.size() - header) % 2 != 0) return damaged();
        can_frame(hex_line.substr(0, header), hex_line.substr(header));
    }

    // Counts each message still waiting for frames as one damaged line. Call it after the last
    // line and before judging the answer.
    void finish() {
        answer_.damaged_lines += static_cast<int>(pending_.size());
        pending_.clear();
    }

private:
    void damaged() { ++answer_.damaged_lines; }

    // The message to fill; dropped again by `take_back` when it stays empty.
    std::vector<std::uint8_t>& new_message(std::string_view ecu, std::size_t size) {
        // Most answers hold one message per ECU: room for a few saves growing one by one.
        if (answer_.messages.capacity() == 0) answer_.messages.reserve(4);
        // The returned reference points into the vector and is good only until the next message is
        // added, so callers fill it at once.
        EcuMessage& m = answer_.messages.emplace_back();
        m.ecu.assign(ecu);
        m.data.reserve(size);
        return m.data;
    }

    // Empty data arises when an announced length is zero; it counts as damage, so no empty message
    // gets into the answer.
    void push(std::string_view ecu, std::vector<std::uint8_t> data) {
        if (data.empty()) return damaged();
        new_message(ecu, 0) = std::move(data);
    }

    // The pointer goes stale as soon as an entry is added to or erased from `pending_`.
    Pending* pending_of(std::string_view ecu) {
        for (Pending& p : pending_)
            if (p.ecu == ecu) return &p;
        return nullptr;
    }

    void drop_pending(std::string_view ecu) {
        std::erase_if(pending_, [&](const Pending& p) { return p.ecu == ecu; });
    }

    // Cuts off the padding of the last frame: for a length of 10, the first frame brings 6 bytes
    // and the next 7, and the 13 are cut to 10. Does nothing while bytes are missing.
    void complete_if_whole(Pending& p) {
        if (p.data.size() < p.length) return;
        p.data.resize(p.length);
        // `p` is an element of `pending_`, so its data and name are moved out before the erase
        // destroys it.
        std::vector<std::uint8_t> data = std::move(p.data);
        const std::string ecu = std::move(p.ecu);
        pending_.erase(pending_.begin() + (&p - pending_.data()));
        push(ecu, std::move(data));
    }

    // `payload`: the frame's hex digits after the header, an even count.
    void can_frame(std::string_view ecu, std::string_view payload) {
        if (payload.empty()) return damaged();
        const std::uint8_t pci = byte_at(payload, 0);
        const std::size_t count = payload.size() / 2;
        // The high four bits give the ISO-TP frame type; the low four are a length or an index,
        // depending on that type.
        switch (pci >> 4) {
            case 0: {  // single frame
                // In "06 41 00 BE 3E B8 13 00" the length is 6: the bytes from 41 to 13 are kept
                // and the final 00 is padding.
                const std::size_t length = pci & 0x0F;
                if (length == 0 || count < 1 + length) return damaged();
                append_bytes(new_message(ecu, length), payload, 2, 2 + 2 * length);
                return;
            }
            case 1: {  // first frame of a longer answer
                if (count < 2) return damaged();
                // A new first frame means the ECU's earlier answer will not be finished. The old
                // entry must go before the new one is added, or `pending_of` would find the old
                // one.
                if (pending_of(ecu)) {
                    damaged();
                    drop_pending(ecu);
                }
                Pending& p = pending_.emplace_back();
                p.ecu.assign(ecu);
                // A 12-bit length, its top four bits in the first byte: "10 14" gives 0x014, 20
                // bytes.
                p.length = (static_cast<std::size_t>(pci & 0x0F) << 8) | byte_at(payload, 2);
                p.data.reserve(std::max(p.length, count - 2));
                append_bytes(p.data, payload, 4, payload.size());
                return complete_if_whole(p);
            }
            case 2: {  // consecutive frame
                Pending* p = pending_of(ecu);
                if (!p) return damaged();
                // The index wraps after 15 to 0, so only four bits are compared. A gap drops the
                // whole message, since joining over it would shift the bytes; later frames of it
                // then find no entry and count as damaged too.
                if ((pci & 0x0F) != (p->next_index & 0x0F)) {
                    damaged();
                    return drop_pending(ecu);
                }
                ++p->next_index;
                append_bytes(p->data, payload, 2, payload.size());
                return complete_if_whole(*p);
            }
            case 3:  // flow control: the adapter's own business
                return;
            default:
                return damaged();
        }
    }

    void legacy(std::string_view hex_line) {
        if (hex_line.size() % 2 != 0) return damaged();
        const std::size_t count = hex_line.size() / 2;
        // ISO 14230 may carry the length in a fourth header byte when the format byte has none.
        const std::uint8_t format = count == 0 ? 0 : byte_at(hex_line, 0);
        // True just for the format byte 0x80, whose six length bits are zero.
        const bool length_byte = (format & 0xC0) == 0x80 && (format & 0x3F) == 0;
        const std::size_t header = length_byte ? 4 : 3;
        // Needs the header, at least one data byte and the checksum.
        if (count < header + 2) return damaged();
        // The third header byte is the sender's address, in both header lengths.
        const std::string_view source = hex_line.substr(4, 2);
        // In a line of 8 bytes beginning "48 6B 10 41 0C 1A F8", 3 are header and the last is the
        // checksum, which leaves the 4 from 41 to F8.
        append_bytes(new_message(source, count - header - 1), hex_line, 2 * header,
                     2 * (count - 1));
    }

    // No headers: one line is one answer, except the "014" / "0:" / "1:" form of a long CAN answer.
    void plain(std::string_view hex_line) {
        // Three digits cannot be whole bytes, so they announce a length: "014" is 1 * 16 + 4 = 20
        // bytes, which the indexed lines then bring.
        if (hex_line.size() == 3) {
            Pending& p = pending_.emplace_back();
            p.length =
                static_cast<std::size_t>(hex_value(hex_line[0]) * 256 +
                                         hex_value(hex_line[1]) * 16 + hex_value(hex_line[2]));
            p.next_index = 0;
            p.data.reserve(p.length);
            ++plain_serial_;
            // A fresh key for each announced length keeps a new answer apart from an unfinished
            // one, which stays pending until `finish` counts it.
            p.ecu = std::string(1, '\0') + std::to_string(plain_serial_);
            current_plain_ = p.ecu;
            return;
        }
        if (hex_line.size() % 2 != 0) return damaged();
        append_bytes(new_message({}, hex_line.size() / 2), hex_line, 0, hex_line.size());
    }

public:
    // Takes a line such as "1:" plus hex digits, with the index already split off. Without an
    // announced length before it, as when headers are shown, the line counts as damaged.
    void indexed(int index, std::string_view hex_part) {
        Pending* p = current_plain_.empty() ? nullptr : pending_of(current_plain_);
        if (!p || hex_part.size() % 2 != 0 || !all_hex_or_empty(hex_part)) return damaged();
        if ((index & 0x0F) != (p->next_index & 0x0F)) {
            damaged();
            drop_pending(current_plain_);
            current_plain_.clear();
            return;
        }
        ++p->next_index;
        append_bytes(p->data, hex_part, 0, hex_part.size());
        if (p->data.size() >= p->length) {
            p->data.resize(p->length);
            std::vector<std::uint8_t> data = std::move(p->data);
            // The view passed here looks into `current_plain_`, so the string is cleared only
            // after the drop.
            drop_pending(current_plain_);
            current_plain_.clear();
            push({}, std::move(data));
        }
    }

private:
    static bool all_hex_or_empty(std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
    }

    AdapterAnswer& answer_;
    Bus bus_;
    bool headers_;
    std::vector<Pending> pending_;
    int plain_serial_ = 0;
    std::string current_plain_;
};

// One printed line made compact (printable bytes only, no blanks, upper case) in a buffer on the
// stack; only a line longer than any answer line takes the heap.
class CompactLine {
public:
    // The result is never longer than the input, so the input's length decides whether the stack
    // buffer is enough. The view is valid until the next call on the same object, which is why the
    // parser keeps a separate one for the echo.
    std::string_view make(std::string_view raw) {
        std::size_t n = 0;
        char* out = raw.size() <= SMALL ? small_ : (big_.resize(raw.size()), big_.data());
        for (char c : raw) {
            // Bytes from 0x80 up are dropped either way: where char is signed they are negative
            // and fall under the first test, otherwise under the second.
            if (c <= 0x20 || c > 0x7E || c == '>') continue;
            out[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return {out, n};
    }

private:
    static constexpr std::size_t SMALL = 128;
    char small_[SMALL];
    std::string big_;
};

// The printable bytes of a line, as the text of an answer ("ELM327 v1.5").
std::string printable(std::string_view raw) {
    std::string line;
    for (char c : raw)
        if (c >= 0x20 && c <= 0x7E && c != '>') line.push_back(c);
    return line;
}

}  // namespace

// Appends as it goes and cuts back to the starting size on failure, so earlier contents survive.
// Blanks may stand even inside a pair: "4 1" is 0x41.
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
    // A digit without its partner fails the whole text.
    if (high >= 0) {
        out.resize(start);
        return false;
    }
    return true;
}

// An unreadable number gives Unknown, which leaves the assembler guessing line by line.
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
    // Reached only by a value outside the enum.
    return "sin respuesta";
}

// The order of the tests matters: the echo goes first, then search notices are peeled off, then
// damage marks and adapter words are taken out, and only what is left counts as AT text or vehicle
// data.
AdapterAnswer parse_answer(std::string_view printed, std::string_view request, Bus bus,
                           bool headers) {
    AdapterAnswer answer;
    CompactLine echo_buffer;
    // Compacted like the printed lines, so "01 0C" still matches an echo of "010C".
    const std::string_view echo = echo_buffer.make(request);
    const bool at_request = echo.starts_with("AT");
    bool echo_seen = false;
    // Keeps the first error word; later ones do not replace it.
    AdapterStatus error = AdapterStatus::Empty;
    Assembler assembler(answer, bus, headers);
    CompactLine buffer;

    std::size_t pos = 0;
    // CR followed by LF gives an empty line in between, which is skipped below like any blank
    // line.
    while (pos <= printed.size()) {
        // A plain scan: find_first_of looks each byte up in its set with a call of its own.
        std::size_t end = pos;
        while (end < printed.size() && printed[end] != '\r' && printed[end] != '\n') ++end;
        const std::string_view raw = printed.substr(pos, end - pos);
        pos = end + 1;
        std::string_view compact = buffer.make(raw);
        if (compact.empty()) continue;
        // Drops one matching line at most; a second identical one is treated as an answer. An
        // empty request matches nothing.
        if (!echo_seen && !echo.empty() && compact == echo) {
            echo_seen = true;
            continue;
        }
        // The search notices, possibly followed by more on the same line.
        if (compact.starts_with("SEARCHING...")) {
            answer.searched = true;
            // 12 is the length of "SEARCHING..."; data printed right after it on the same line is
            // still read.
            compact.remove_prefix(12);
            if (compact.empty()) continue;
        } else if (compact.starts_with("BUSINIT")) {
            answer.searched = true;
            if (compact.find("ERROR") != std::string_view::npos) {
                if (error == AdapterStatus::Empty) error = AdapterStatus::UnableToConnect;
                continue;
            }
            // Whatever follows "OK" may already be the vehicle's answer, so only the notice is
            // removed.
            const std::size_t ok = compact.find("OK");
            if (ok == std::string_view::npos) continue;
            compact.remove_prefix(ok + 2);
            if (compact.empty()) continue;
        }
        if (compact.ends_with("<DATAERROR") || compact.ends_with("<RXERROR")) {
            ++answer.damaged_lines;
            continue;
        }
        // Answers are mostly hex: only a line that is not is looked up among the adapter's words.
        const bool hex = all_hex(compact);
        if (!hex) {
            bool is_status = false;
            for (const StatusWord& w : STATUS_WORDS) {
                if (compact == w.words) {
                    if (error == AdapterStatus::Empty) error = w.status;
                    is_status = true;
                    break;
                }
            }
            // Catches numbered errors such as "ERR94"; "ERR" alone does not count.
            if (!is_status && compact.size() > 3 && compact.starts_with("ERR") &&
                std::all_of(compact.begin() + 3, compact.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
                if (error == AdapterStatus::Empty) error = AdapterStatus::BusError;
                is_status = true;
            }
            if (is_status) continue;
        }
        // Must come before the hex handling: the answer to ATDPN, such as "A6", is all hex digits
        // yet is text and not vehicle data.
        if (at_request) {
            answer.text.push_back(printable(raw));
            continue;
        }
        if (compact.size() >= 2 && compact[1] == ':' && hex_value(compact[0]) >= 0) {
            assembler.indexed(hex_value(compact[0]), compact.substr(2));
            continue;
        }
        if (hex) {
            assembler.line(compact);
        } else {
            answer.text.push_back(printable(raw));
        }
    }
    assembler.finish();
    // Any complete message makes the answer Ok, even beside an error word; the damage count still
    // shows what was lost. An error word in turn outranks mere text.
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

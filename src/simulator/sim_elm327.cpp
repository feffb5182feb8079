/*
 * Plays a serial OBD adapter with an engine ECU and a gearbox ECU behind it: typed characters go
 * in, printed text with an answer delay comes out. feed collects characters up to a carriage
 * return, and answer_command then sends AT commands to answer_at and hex requests to answer_obd.
 * answer_obd first runs the engine model up to the time of the request, then builds messages ECU
 * by ECU and has frame_lines print them the way the chosen bus would. Adapter settings such as
 * echo, spaces and headers are shared state: an AT command changes them and later replies follow.
 * The model only runs forward, so callers should pass times that do not decrease.
 */
#include "simulator/sim_elm327.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "text/number_format.h"

namespace qz::sim {
namespace {

constexpr double STEP_SECONDS = 0.05;
// How long the car takes to answer a request, as a rough figure for each bus.
constexpr double CAN_ANSWER_SECONDS = 0.012;
constexpr double LEGACY_ANSWER_SECONDS = 0.045;
// A late answer: past what a poller waits for one request.
constexpr double SLOW_ANSWER_SECONDS = 1.2;
// Counts raw characters, spaces included. Beyond it characters are dropped until the carriage
// return, and what was kept is then answered as the command.
constexpr std::size_t MAX_COMMAND_BYTES = 256;

// Knows upper case digits only, which is enough because feed raises the command to upper case
// first. The -1 is how answer_command tells that a command is not hex.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Rounds to the nearest whole number and holds at the ends instead of wrapping: 300 becomes 255
// and -3 becomes 0.
std::uint8_t clamp_byte(double v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Two bytes, high byte first, held to 0..65535. An engine speed of 850 sent in quarter turns is
// 3400, so the bytes are 0D 48.
std::vector<std::uint8_t> word(double v) {
    const long w = std::clamp(std::lround(v), 0L, 65535L);
    return {static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF)};
}

}  // namespace

// The match is exact, case included; an unknown name gives nothing, so the caller can tell it from
// a valid bus.
std::optional<ObdProtocol> obd_protocol_by_name(std::string_view name) {
    if (name == "can11") return ObdProtocol::Can11;
    if (name == "can29") return ObdProtocol::Can29;
    if (name == "iso9141") return ObdProtocol::Iso9141;
    if (name == "kwp") return ObdProtocol::Kwp;
    if (name == "j1850pwm") return ObdProtocol::J1850Pwm;
    if (name == "j1850vpw") return ObdProtocol::J1850Vpw;
    return std::nullopt;
}

// Reads a comma-separated list of exact names. One unknown item rejects the whole list, and an
// empty list is rejected too, since its single item is the empty string. The share of answers to
// be hit is not part of the list and keeps its default.
std::optional<Elm327Faults> elm327_faults_by_list(std::string_view list) {
    Elm327Faults f;
    std::size_t pos = 0;
    // The comparison includes the end so that a trailing comma is seen as one more, empty item: in
    // "slow," the second pass starts at 5, the size of the list, and is refused.
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = list.substr(pos, end - pos);
        if (item == "nodata") {
            f.no_data = true;
        } else if (item == "slow") {
            f.slow = true;
        } else if (item == "unknown") {
            f.unknown = true;
        } else if (item == "drop") {
            f.dropped = true;
        } else {
            return std::nullopt;
        }
        pos = end + 1;
    }
    return f;
}

// Parses like elm327_faults_by_list, except that an empty list is valid and means no quirks. Where
// two items set the search time, the later one wins.
std::optional<Elm327Quirks> elm327_quirks_by_list(std::string_view list) {
    Elm327Quirks q;
    if (list.empty()) return q;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = list.substr(pos, end - pos);
        if (item == "no-multi-pid") {
            q.no_multi_pid = true;
        } else if (item == "partial-multi-pid") {
            q.partial_multi_pid = true;
        } else if (item == "no-vehicle") {
            q.no_vehicle = true;
        } else if (item == "slow-search") {
            q.search_seconds = SLOW_SEARCH_SECONDS;
        } else if (item.starts_with("slow-search=")) {
            // 12 is the length of "slow-search=". The range test is written as a negated "inside",
            // so a NaN would fail it as well. Zero is accepted, but answer_obd takes it as "use
            // the usual search time of the bus".
            const std::optional<double> seconds = text::parse_decimal(item.substr(12));
            if (!seconds || !(*seconds >= 0.0 && *seconds <= 60.0)) return std::nullopt;
            q.search_seconds = *seconds;
        } else if (item == "clone-v15") {
            q.clone_v15 = true;
        } else if (item == "busy") {
            q.busy = true;
        } else {
            return std::nullopt;
        }
        pos = end + 1;
    }
    return q;
}

// The fault draws and the engine model both start from `seed`, but random_ gets an altered one so
// that the two do not start from the same value.
Elm327Simulator::Elm327Simulator(std::uint64_t seed, ObdProtocol protocol, Elm327Faults faults,
                                 Elm327Quirks quirks)
    : random_(seed ^ 0x0B0D2ULL),
      protocol_(protocol),
      faults_(faults),
      quirks_(quirks),
      engine_(seed, STEP_SECONDS) {
    // Engine ECU: the parameters a petrol car with a wide-range sensor reports.
    Ecu engine{"7E8",
               0x10,
               {},
               {0x0171, 0x0420, 0x0133},
               {0x0300},
               {0x0420},
               "ECM-EngineControl",
               "SIM0001ENGINE01"};
    // A parameter listed here also needs a case in pid_data, or the ECU stays silent on it. 0x20
    // and 0x40 are listed because they are themselves requests for the next support bitmap, and
    // their bits tell a scan tool to go on asking.
    engine.pids = {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                   0x14, 0x15, 0x1F, 0x20, 0x21, 0x24, 0x2F, 0x31, 0x33, 0x34, 0x3C, 0x40, 0x42,
                   0x43, 0x44, 0x45, 0x46, 0x47, 0x49, 0x4C, 0x51, 0x5A, 0x5C, 0x5E};
    Ecu gearbox{"7E9", 0x18, {0x01, 0x0D, 0x1F},   {},
                {},    {},   "TCM-GearboxControl", "SIM0002GEARBOX1"};
    // The order matters: answer_obd takes ecus_[0] as the engine, the one that holds the VIN, the
    // freeze frame and the lamp status.
    ecus_.push_back(std::move(engine));
    ecus_.push_back(std::move(gearbox));
    // 29-bit identifiers end in the ECU's address, 10 or 18, so they must agree with the addresses
    // given above.
    if (protocol_ == ObdProtocol::Can29) {
        ecus_[0].can_id = "18DAF110";
        ecus_[1].can_id = "18DAF118";
    }
    // Takes a first reading now, because ATRV can ask for the battery voltage before an OBD
    // request has run the engine.
    run_engine_to(0.0);
}

// Besides the print settings this forgets the bus, so the next OBD request prints the search line
// and pays the search delay again. Typed input that is still pending is kept.
void Elm327Simulator::reset_adapter() {
    echo_ = true;
    linefeeds_ = true;
    spaces_ = true;
    headers_ = false;
    connected_ = false;
}

// Steps the model until its clock has passed `seconds` and keeps the last reading. A time the
// model has already passed takes no step and leaves the readings alone, though seconds_, reported
// as the run time, still takes the new value.
void Elm327Simulator::run_engine_to(double seconds) {
    while (engine_.elapsed_seconds() <= seconds) {
        const TelemetryFrame f = engine_.next();
        rpm_ = f.rpm;
        map_ = f.map_kpa;
        tps_ = f.tps;
        clt_ = f.clt;
        afr_ = f.afr;
        battery_ = f.battery;
    }
    seconds_ = seconds;
}

// A command may arrive in pieces: what follows the last carriage return waits in pending_input_
// for the next call. One call can also finish several commands and then returns one reply for
// each, in order.
std::vector<Elm327Reply> Elm327Simulator::feed(std::string_view bytes, double seconds) {
    std::vector<Elm327Reply> replies;
    for (char c : bytes) {
        if (c == '\r') {
            std::string command;
            for (char x : pending_input_) {
                // Spaces and line feeds carry no meaning, so "01 0c" and "010C" are the same
                // command, and the line feed of a CR LF pair does not spoil the command after it.
                if (x == ' ' || x == '\n') continue;
                command.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(x))));
            }
            // The log keeps the text as it was typed, before spaces are removed and case is
            // raised.
            commands_.push_back(pending_input_);
            pending_input_.clear();
            ++counts_.commands;
            replies.push_back(answer_command(command, seconds));
        } else if (pending_input_.size() < MAX_COMMAND_BYTES) {
            pending_input_.push_back(c);
        }
    }
    return replies;
}

// Uses the line feed setting at the moment of the call, so text built before a setting changes
// keeps the old line ending.
std::string Elm327Simulator::reply_line(std::string_view text) const {
    std::string s(text);
    s += linefeeds_ ? "\r\n" : "\r";
    return s;
}

// Puts a space between bytes but none at the end; callers that join an identifier or a line number
// in front add their own separator.
std::string Elm327Simulator::bytes_text(const std::vector<std::uint8_t>& bytes) const {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (spaces_ && i > 0) s.push_back(' ');
        s.push_back(HEX[bytes[i] >> 4]);
        s.push_back(HEX[bytes[i] & 0x0F]);
    }
    return s;
}

// The echo is the cleaned command, not the raw typing, and is decided before the command runs:
// ATE0 is itself still echoed. A bare carriage return gets just the echo and the prompt.
Elm327Reply Elm327Simulator::answer_command(const std::string& command, double seconds) {
    Elm327Reply reply;
    if (echo_) reply.text = reply_line(command);
    if (command.empty()) {
        reply.text += ">";
        return reply;
    }
    if (command.starts_with("AT")) {
        reply.text += answer_at(command.substr(2));
        reply.text += ">";
        return reply;
    }
    std::vector<std::uint8_t> request;
    int expected = 0;
    bool hex =
        std::all_of(command.begin(), command.end(), [](char c) { return hex_value(c) >= 0; });
    // Two digits at least, so that the request holds one whole byte; answer_obd reads its first
    // byte without a check.
    if (hex && command.size() >= 2) {
        std::size_t n = command.size();
        // An odd last digit is not data but the number of messages to wait for: "010C1" becomes
        // the bytes 01 0C with one message expected. A last digit of 0 sets no limit.
        if (n % 2 == 1) {
            expected = hex_value(command.back());
            --n;
        }
        for (std::size_t i = 0; i < n; i += 2)
            request.push_back(
                static_cast<std::uint8_t>(hex_value(command[i]) * 16 + hex_value(command[i + 1])));
    } else {
        hex = false;
    }
    if (!hex) {
        reply.text += reply_line("?") + reply_line("") + ">";
        return reply;
    }
    Elm327Reply obd = answer_obd(request, expected, seconds);
    reply.text += obd.text;
    reply.delay_seconds = obd.delay_seconds;
    return reply;
}

// The order of the tests matters: what a clone refuses is tested before the list that answers OK
// to the same commands. It is given no time and so does not move the engine.
std::string Elm327Simulator::answer_at(const std::string& at) {
    // Built before a setting changes, so the OK to ATL0 still ends in a line feed and only the
    // following replies go without.
    const std::string ok = reply_line("OK") + reply_line("");
    if (at == "Z" || at == "WS") {
        reset_adapter();
        return reply_line("") + reply_line(std::string(IDENTITY)) + reply_line("");
    }
    if (at == "I") return reply_line(std::string(IDENTITY)) + reply_line("");
    // What a v1.5 clone's firmware never learnt: CAN filters and masks, monitoring, 29-bit
    // headers and adaptive timing.
    if (quirks_.clone_v15 && (at.starts_with("CAF") || at.starts_with("CRA") ||
                              at.starts_with("CF") || at.starts_with("CM") || at == "MA" ||
                              at.starts_with("AT") || (at.starts_with("SH") && at.size() == 10)))
        return reply_line("?") + reply_line("");
    // Matches one letter followed by 0 or 1 and nothing else, so S0 is taken here while SP0 and
    // SH... fall through to the tests below.
    const auto toggle = [&](char which, bool& flag) -> std::optional<std::string> {
        if (at.size() == 2 && at[0] == which && (at[1] == '0' || at[1] == '1')) {
            flag = at[1] == '1';
            return ok;
        }
        return std::nullopt;
    };
    if (auto r = toggle('E', echo_)) return *r;
    if (auto r = toggle('L', linefeeds_)) return *r;
    if (auto r = toggle('S', spaces_)) return *r;
    if (auto r = toggle('H', headers_)) return *r;
    // These are acknowledged without changing any state, enough for a workstation's set-up
    // sequence to go on.
    if (at == "M0" || at == "M1" || at == "SP0" || at == "AT0" || at == "AT1" || at == "AT2" ||
        at.starts_with("SH") || at.starts_with("TP") || at.starts_with("ST") ||
        at.starts_with("CAF") || at.starts_with("CRA") || at.starts_with("CF") ||
        at.starts_with("CM"))
        return ok;
    // The voltage is the one from the last engine run, that is, from the latest OBD request or
    // from construction.
    if (at == "RV") return reply_line(text::fixed(battery_, 1) + "V") + reply_line("");
    // Both tables are indexed by the numeric value of protocol_, so their order has to follow that
    // of the ObdProtocol enumerators.
    static constexpr std::string_view NUMBERS[] = {"6", "7", "3", "5", "1", "2"};
    static constexpr std::string_view NAMES[] = {"ISO 15765-4 (CAN 11/500)",
                                                 "ISO 15765-4 (CAN 29/500)",
                                                 "ISO 9141-2",
                                                 "ISO 14230-4 (KWP FAST)",
                                                 "SAE J1850 PWM",
                                                 "SAE J1850 VPW"};
    const auto index = static_cast<std::size_t>(protocol_);
    // The leading A marks a protocol found automatically: "A6" on 11-bit CAN once connected, "0"
    // before. Under the no-vehicle quirk connected_ is never set, so it stays "0".
    if (at == "DPN")
        return reply_line((connected_ ? "A" : "") +
                          std::string(connected_ ? NUMBERS[index] : "0")) +
               reply_line("");
    if (at == "DP")
        return reply_line(connected_ ? "AUTO, " + std::string(NAMES[index]) : "AUTO") +
               reply_line("");
    // A clone's answer to what it does not know.
    return reply_line("?") + reply_line("");
}

// Turns readings into the raw bytes a scan tool expects, using the scale and offset of the
// parameter. `frozen` takes speed, engine speed, pressure and coolant from the values kept for the
// freeze frame. An empty result means the parameter is not known, and answer_obd then leaves it
// out.
std::vector<std::uint8_t> Elm327Simulator::pid_data(std::uint8_t pid, bool frozen) const {
    const double rpm = frozen ? frozen_rpm_ : rpm_;
    const double map = frozen ? frozen_map_ : map_;
    const double clt = frozen ? frozen_clt_ : clt_;
    // A car rolling in third gear once the engine is above a fast idle.
    const double speed = frozen ? frozen_speed_ : std::max(0.0, (rpm - 1100.0) / 45.0);
    const double lambda = afr_ / 14.7;
    switch (pid) {
        // The first byte is the lamp bit 0x80 plus the number of codes, 3, and must be kept in
        // step with the stored codes listed in the constructor.
        case 0x01: {
            // Lamp on with three stored codes; EVAP not yet complete.
            return {0x83, 0x07, 0x65, 0x04};
        }
        case 0x03:
            return {0x02, 0x00};
        case 0x04:
        case 0x43: {
            // Load is manifold pressure as a share of 101 kPa, capped at 100 %. At 50.5 kPa it is
            // 50 %, or 127.5 on the 255 scale, which rounds to 128; parameter 0x43 sends the same
            // number in two bytes.
            const double load = std::clamp(map / 101.0 * 100.0, 0.0, 100.0);
            if (pid == 0x43) return word(load * 255.0 / 100.0);
            return {clamp_byte(load * 255.0 / 100.0)};
        }
        case 0x05:
            // Temperatures are sent with 40 added so that cold ones stay positive: 90 degrees is
            // 130, and anything below -40 is held at 0.
            return {clamp_byte(clt + 40.0)};
        case 0x06:
            // 128 means no correction. A lean mixture of lambda 1.05 gives 128 + 15 = 143, about
            // 12 % more fuel.
            return {clamp_byte(128.0 + (lambda - 1.0) * 300.0)};
        case 0x07:
            return {clamp_byte(131)};
        case 0x0B:
            return {clamp_byte(map)};
        case 0x0C:
            return word(rpm * 4.0);
        case 0x0D:
            return {clamp_byte(speed)};
        case 0x0E:
            // Ignition advance in half degrees with 64 added. At 2000 rpm and 50 kPa the advance
            // is 10 + 5 - 2 = 13 degrees, sent as 77 * 2 = 154.
            return {clamp_byte((10.0 + rpm / 400.0 - map / 25.0 + 64.0) * 2.0)};
        case 0x0F:
            // The 8 is how much warmer than ambient the intake air is taken to be; the 40 is the
            // offset of the encoding.
            return {clamp_byte(engine_.ambient_celsius() + 8.0 + 40.0)};
        case 0x10:
            return word(rpm * map / 2200.0 * 100.0 / 60.0);
        case 0x11:
        case 0x45:
        case 0x47:
        case 0x49:
        case 0x4C:
        case 0x5A:
            return {clamp_byte(tps_ * 255.0 / 100.0)};
        case 0x14:
        case 0x15:
            // A switching sensor in steps of 5 mV: 160 is 0.8 V for a rich mixture, 30 is 0.15 V
            // for a lean one. 0xFF in the second byte says the sensor takes no part in the fuel
            // trim.
            return {clamp_byte(lambda < 1.0 ? 160 : 30),
                    pid == 0x14 ? clamp_byte(130) : std::uint8_t{0xFF}};
        case 0x1F:
            return word(seconds_);
        case 0x21:
            return word(0);
        case 0x24:
            // Lambda 1.0 is 32768, bytes 80 00. From about 2.0 on, word holds the value at FF FF.
            return {word(lambda * 32768.0)[0], word(lambda * 32768.0)[1], 0x66, 0x66};
        case 0x2F:
            return {clamp_byte(62.0 * 255.0 / 100.0)};
        case 0x31:
            return word(1234);
        case 0x33:
            return {101};
        case 0x34: {
            const auto w = word(lambda * 32768.0);
            return {w[0], w[1], 0x80, 0x40};
        }
        case 0x3C:
            // Catalyst temperature in tenths of a degree, offset by 40. It is taken as six times
            // the coolant: 90 degrees gives 540, sent as 5800.
            return word((clt * 6.0 + 40.0) * 10.0);
        case 0x42:
            return word(battery_ * 1000.0);
        case 0x44:
            return word(32768);
        case 0x46:
            return {clamp_byte(engine_.ambient_celsius() + 40.0)};
        case 0x51:
            return {0x01};
        case 0x5C:
            return {clamp_byte(clt - 4.0 + 40.0)};
        case 0x5E:
            return word(rpm * map / 9000.0 * 20.0 / 10.0);
        default:
            return {};
    }
}

// Bit 0x80 of the first byte stands for base + 1 and bit 0x01 of the last for base + 0x20. With
// base 0, parameter 0x0C has n = 11, so it sets 0x80 >> 3 = 0x10 in the second byte. The sum is
// done in int, so a base of 0xE0 does not wrap.
std::vector<std::uint8_t> Elm327Simulator::support_bitmap(const Ecu& ecu, std::uint8_t base) const {
    std::vector<std::uint8_t> bits(4, 0);
    for (std::uint8_t pid : ecu.pids) {
        if (pid <= base || pid > base + 0x20) continue;
        const int n = pid - base - 1;
        bits[static_cast<std::size_t>(n / 8)] |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    }
    return bits;
}

// Three header bytes for the older buses, with a trailing space when spaces are on so that the
// data can follow directly. CAN gets an empty string, since frame_lines prints can_id there. On
// KWP the first byte carries the data length in its low six bits: six bytes give 0x86.
std::string Elm327Simulator::header_of(const Ecu& ecu, std::size_t data_length) const {
    static constexpr char HEX[] = "0123456789ABCDEF";
    const auto hex = [&](std::uint8_t b) { return std::string{HEX[b >> 4], HEX[b & 0x0F]}; };
    std::vector<std::uint8_t> h;
    switch (protocol_) {
        case ObdProtocol::Iso9141:
        case ObdProtocol::J1850Vpw:
            h = {0x48, 0x6B, ecu.address};
            break;
        case ObdProtocol::Kwp:
            h = {static_cast<std::uint8_t>(0x80 | (data_length & 0x3F)), 0xF1, ecu.address};
            break;
        case ObdProtocol::J1850Pwm:
            h = {0x41, 0x6B, ecu.address};
            break;
        default:
            return {};
    }
    std::string s;
    for (std::uint8_t b : h) s += hex(b) + (spaces_ ? " " : "");
    return s;
}

// The printed lines of one ECU message, in the bus's own framing.
std::vector<std::string> Elm327Simulator::frame_lines(const Ecu& ecu,
                                                      const std::vector<std::uint8_t>& data) const {
    std::vector<std::string> lines;
    const std::string sep = spaces_ ? " " : "";
    // An older bus prints one line per message; answer_obd has already cut its data into messages
    // of at most seven bytes.
    if (!speaks_can()) {
        std::string line;
        if (headers_) {
            line = header_of(ecu, data.size());
            unsigned sum = 0;
            std::vector<std::uint8_t> all;
            std::vector<std::uint8_t> header_bytes;
            // The checksum covers the header too.
            for (char c : line)
                if (c != ' ') header_bytes.push_back(static_cast<std::uint8_t>(c));
            // The header exists only as text here, so its digits are read back in pairs to be
            // summed. For 48 6B 10 41 0D 32 the sum is 0x143, and the line ends in its low byte,
            // 43.
            for (std::size_t i = 0; i + 1 < header_bytes.size(); i += 2)
                sum += static_cast<unsigned>(hex_value(static_cast<char>(header_bytes[i])) * 16 +
                                             hex_value(static_cast<char>(header_bytes[i + 1])));
            for (std::uint8_t b : data) sum += b;
            all = data;
            all.push_back(static_cast<std::uint8_t>(sum & 0xFF));
            line += bytes_text(all);
        } else {
            line = bytes_text(data);
        }
        lines.push_back(line);
        return lines;
    }
    const std::string id = ecu.can_id + sep;
    // A CAN frame has eight bytes and one goes to the length, so up to seven fit in a single
    // frame. With headers on, that length byte and the zero padding become visible: 41 0C 0D 48 is
    // printed as 04 41 0C 0D 48 00 00 00.
    if (data.size() <= 7) {
        if (!headers_) {
            lines.push_back(bytes_text(data));
        } else {
            std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(data.size())};
            frame.insert(frame.end(), data.begin(), data.end());
            frame.resize(8, 0x00);
            lines.push_back(id + bytes_text(frame));
        }
        return lines;
    }
    if (!headers_) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        lines.push_back(std::string{HEX[(data.size() >> 8) & 0xF], HEX[(data.size() >> 4) & 0xF],
                                    HEX[data.size() & 0xF]});
        std::size_t at = 0;
        for (int index = 0; at < data.size(); ++index) {
            const std::size_t n = std::min<std::size_t>(index == 0 ? 6 : 7, data.size() - at);
            lines.push_back(std::string(1, HEX[index & 0xF]) + ":" + sep +
                            bytes_text({data.begin() + static_cast<long>(at),
                                        data.begin() + static_cast<long>(at + n)}));
            at += n;
        }
        return lines;
    }
    // The first frame has the length in its low twelve bits, so 20 bytes begin with 10 14,
    // followed by six data bytes. More than seven bytes are certain at this point, so those six
    // exist.
    std::vector<std::uint8_t> first{static_cast<std::uint8_t>(0x10 | ((data.size() >> 8) & 0x0F)),
                                    static_cast<std::uint8_t>(data.size() & 0xFF)};
    first.insert(first.end(), data.begin(), data.begin() + 6);
    lines.push_back(id + bytes_text(first));
    std::size_t at = 6;
    for (int index = 1; at < data.size(); ++index) {
        const std::size_t n = std::min<std::size_t>(7, data.size() - at);
        // Following frames count 21, 22 and so on up to 2F, then go on with 20. The receiver uses
        // this number to notice a lost frame.
        std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(0x20 | (index & 0x0F))};
        frame.insert(frame.end(), data.begin() + static_cast<long>(at),
                     data.begin() + static_cast<long>(at + n));
        frame.resize(8, 0x00);
        lines.push_back(id + bytes_text(frame));
        at += n;
    }
    return lines;
}

// The early returns come in a fixed order: no vehicle, connecting, drawn fault, busy bus, refused
// multi-parameter request, and only then the ECUs. The random draws happen along that path, so
// adding or moving one changes which later answers fail for a given seed.
Elm327Reply Elm327Simulator::answer_obd(const std::vector<std::uint8_t>& request, int expected,
                                        double seconds) {
    ++counts_.obd_requests;
    run_engine_to(seconds);
    Elm327Reply reply;
    reply.delay_seconds = speaks_can() ? CAN_ANSWER_SECONDS : LEGACY_ANSWER_SECONDS;
    std::string text;
    // Returns before connected_ is set, so each further request searches again, and before any
    // fault is drawn.
    if (quirks_.no_vehicle) {
        // The adapter searches every time and finds no car on any bus.
        reply.delay_seconds += quirks_.search_seconds > 0.0 ? quirks_.search_seconds : 0.1;
        reply.text = (speaks_can() ? reply_line("SEARCHING...") + reply_line("UNABLE TO CONNECT")
                                   : reply_line("BUS INIT: ...ERROR")) +
                     reply_line("") + ">";
        return reply;
    }
    // Only the first request after a reset pays for the search. With the default times its answer
    // takes 0.112 s on CAN and 2.045 s on an older bus.
    if (!connected_) {
        connected_ = true;
        text += reply_line(speaks_can() ? "SEARCHING..." : "BUS INIT: ...OK");
        reply.delay_seconds += quirks_.search_seconds > 0.0 ? quirks_.search_seconds
                               : speaks_can()               ? 0.1
                                                            : 2.0;
    }
    const std::uint8_t mode = request[0];
    const bool mode_known = mode == 0x01 || mode == 0x02 || mode == 0x03 || mode == 0x07 ||
                            mode == 0x09 || mode == 0x0A;

    // A fault on a share of the car's answers.
    enum class Fault { None, NoData, Slow, Unknown, Dropped } fault = Fault::None;
    std::vector<Fault> chosen;
    if (faults_.no_data) chosen.push_back(Fault::NoData);
    if (faults_.slow) chosen.push_back(Fault::Slow);
    if (faults_.unknown) chosen.push_back(Fault::Unknown);
    if (faults_.dropped) chosen.push_back(Fault::Dropped);
    // No number is drawn when no fault is enabled. Otherwise `share` decides whether this answer
    // is hit, and the enabled faults are then equally likely.
    if (!chosen.empty() && random_.uniform() < faults_.share) {
        fault = chosen[random_.below(chosen.size())];
        ++counts_.faults;
    }
    if (fault == Fault::Unknown) {
        reply.text = text + reply_line("?") + reply_line("") + ">";
        return reply;
    }
    // A busy bus loses one answer in five, whatever was asked.
    if (quirks_.busy && mode_known && random_.uniform() < 0.2) {
        ++counts_.faults;
        // CAN ERROR can only appear on a CAN bus, for about half of the lost answers; the older
        // buses report BUS BUSY.
        const bool can_error = speaks_can() && random_.uniform() < 0.5;
        reply.text = text + reply_line(can_error ? "CAN ERROR" : "BUS BUSY") + reply_line("") + ">";
        return reply;
    }
    if (mode == 0x01 && request.size() > 2 && quirks_.no_multi_pid) {
        reply.text = text + reply_line("NO DATA") + reply_line("") + ">";
        return reply;
    }
    // The answer itself stays complete and merely comes late, so a poller that has given up may
    // take it for the reply to its next request.
    if (fault == Fault::Slow) reply.delay_seconds += SLOW_ANSWER_SECONDS;

    // The pointers refer to elements of ecus_, which must not change while this list is in use.
    // Messages stand in ECU order, the engine's first.
    std::vector<std::pair<const Ecu*, std::vector<std::uint8_t>>> messages;
    for (const Ecu& ecu : ecus_) {
        const auto supports = [&](std::uint8_t pid) {
            return pid == 0x00 ||
                   std::find(ecu.pids.begin(), ecu.pids.end(), pid) != ecu.pids.end();
        };
        // A positive answer repeats the mode with 0x40 added: 01 is answered by 41.
        std::vector<std::uint8_t> data{static_cast<std::uint8_t>(mode + 0x40)};
        if (!mode_known) break;
        if (mode == 0x01) {
            // The older buses answer one parameter per request.
            const std::size_t most = quirks_.partial_multi_pid ? 3 : 6;
            // Parameters beyond the limit are ignored without an error: six asked for under the
            // partial quirk bring the first three. A request of mode 01 alone has a count of 0 and
            // ends as NO DATA.
            const std::size_t count = speaks_can() ? std::min<std::size_t>(request.size() - 1, most)
                                                   : std::min<std::size_t>(request.size() - 1, 1);
            for (std::size_t i = 1; i <= count; ++i) {
                const std::uint8_t pid = request[i];
                if (!supports(pid)) continue;
                std::vector<std::uint8_t> value =
                    pid % 0x20 == 0 ? support_bitmap(ecu, pid) : pid_data(pid, false);
                // Only the engine's ECU holds codes and lights the lamp.
                if (pid == 0x01 && &ecu != &ecus_[0]) value = {0x00, 0x07, 0x00, 0x00};
                if (value.empty()) continue;
                data.push_back(pid);
                data.insert(data.end(), value.begin(), value.end());
            }
            // An ECU that knows none of the parameters stays silent instead of sending an empty
            // answer.
            if (data.size() > 1) messages.emplace_back(&ecu, data);
        } else if (mode == 0x02) {
            // A freeze frame request needs mode, parameter and frame number. The number is not
            // checked, just repeated in the answer.
            if (&ecu != &ecus_[0] || request.size() < 3) continue;
            const std::uint8_t pid = request[1];
            std::vector<std::uint8_t> value;
            if (pid == 0x02) {
                // Parameter 0x02 names the code that caused the freeze frame, here the first
                // stored one, 01 71. It needs at least one stored code in the engine ECU.
                value = {static_cast<std::uint8_t>(ecu.stored[0] >> 8),
                         static_cast<std::uint8_t>(ecu.stored[0] & 0xFF)};
            } else if (pid % 0x20 == 0) {
                value = pid == 0 ? std::vector<std::uint8_t>{0x5F, 0x18, 0x80, 0x00}
                                 // 02 04–08 0C 0D 11
                                 : std::vector<std::uint8_t>{0, 0, 0, 0};
            } else if (pid == 0x02 || pid == 0x04 || pid == 0x05 || pid == 0x06 || pid == 0x07 ||
                       pid == 0x08 || pid == 0x0C || pid == 0x0D || pid == 0x11) {
                value = pid_data(pid, true);
                // Reached for 0x08, which pid_data does not know. 0x80 is 128, a fuel trim of no
                // correction.
                if (value.empty()) value = {0x80};
            }
            if (value.empty()) continue;
            data.push_back(pid);
            data.push_back(request[2]);
            data.insert(data.end(), value.begin(), value.end());
            messages.emplace_back(&ecu, data);
        } else if (mode == 0x03 || mode == 0x07 || mode == 0x0A) {
            const auto& codes = mode == 0x03   ? ecu.stored
                                : mode == 0x07 ? ecu.pending
                                               : ecu.permanent;
            // On CAN a count comes before the codes, and an ECU without codes still answers with
            // 0. The engine's three stored codes make 43 03 and six bytes, eight in all, so even
            // this answer takes more than one frame.
            if (speaks_can()) {
                data.push_back(static_cast<std::uint8_t>(codes.size()));
                for (std::uint16_t c : codes) {
                    data.push_back(static_cast<std::uint8_t>(c >> 8));
                    data.push_back(static_cast<std::uint8_t>(c & 0xFF));
                }
                messages.emplace_back(&ecu, data);
            } else {
                // On the older buses there is no count: the engine reports "no codes" with a
                // message of zeros, which the max below makes sure is sent, while another ECU
                // without codes keeps quiet.
                if (codes.empty() && &ecu != &ecus_[0]) continue;
                // Three codes per message, padded with zeros.
                for (std::size_t at = 0; at < std::max<std::size_t>(codes.size(), 1); at += 3) {
                    std::vector<std::uint8_t> m{static_cast<std::uint8_t>(mode + 0x40)};
                    for (std::size_t k = at; k < at + 3; ++k) {
                        const std::uint16_t c = k < codes.size() ? codes[k] : 0;
                        m.push_back(static_cast<std::uint8_t>(c >> 8));
                        m.push_back(static_cast<std::uint8_t>(c & 0xFF));
                    }
                    messages.emplace_back(&ecu, m);
                }
            }
        } else if (mode == 0x09) {
            if (request.size() < 2) continue;
            const std::uint8_t pid = request[1];
            std::string item;
            std::uint8_t items = 1;
            if (pid == 0x00) {
                data.insert(data.end(), {0x00, 0x54, 0x40, 0x00, 0x00});  // 02 04 06 0A
                messages.emplace_back(&ecu, data);
                continue;
            }
            if (pid == 0x02) {
                if (&ecu != &ecus_[0]) continue;
                item = std::string(VIN);
            } else if (pid == 0x04) {
                item = ecu.calibration;
                // A calibration has a fixed 16 bytes: "SIM0001ENGINE01" has 15 characters and gets
                // one zero, and a longer text would be cut.
                item.resize(16, '\0');
            } else if (pid == 0x0A) {
                item = ecu.name;
                item.resize(20, '\0');
            } else {
                continue;
            }
            if (speaks_can()) {
                data.push_back(pid);
                data.push_back(items);
                data.insert(data.end(), item.begin(), item.end());
                messages.emplace_back(&ecu, data);
            } else {
                // Four bytes per message, numbered; the VIN is padded in front to 20 bytes.
                if (pid == 0x02) item = std::string(3, '\0') + item;
                std::uint8_t index = 1;
                // Numbers start at 1. The padded VIN of 20 bytes takes five messages and a
                // calibration of 16 takes four.
                for (std::size_t at = 0; at < item.size(); at += 4, ++index) {
                    std::vector<std::uint8_t> m{0x49, pid, index};
                    for (std::size_t k = at; k < at + 4; ++k)
                        m.push_back(k < item.size() ? static_cast<std::uint8_t>(item[k]) : 0);
                    messages.emplace_back(&ecu, m);
                }
            }
        }
    }
    // The limit counts messages over all ECUs, not ECUs: "010D1" keeps the engine's speed and
    // drops the gearbox's.
    if (expected > 0 && messages.size() > static_cast<std::size_t>(expected))
        messages.resize(static_cast<std::size_t>(expected));
    if (!mode_known) {
        reply.text = text + reply_line("?") + reply_line("") + ">";
        return reply;
    }
    // An injected NoData fault throws away messages that were built, so it looks the same as a
    // parameter that no ECU supports.
    if (messages.empty() || fault == Fault::NoData) {
        reply.text = text + reply_line("NO DATA") + reply_line("") + ">";
        return reply;
    }
    std::vector<std::string> lines;
    for (const auto& [ecu, data] : messages) {
        for (std::string& line : frame_lines(*ecu, data)) lines.push_back(std::move(line));
    }
    // Loses one printed line at random. A long answer then has a gap in its numbering or lacks its
    // length line, and a one-line answer shrinks to the blank line and the prompt.
    if (fault == Fault::Dropped && !lines.empty())
        lines.erase(lines.begin() + static_cast<long>(random_.below(lines.size())));
    for (const std::string& line : lines) text += reply_line(line);
    // The prompt comes last because it tells the workstation that the answer is over and the next
    // command may be sent.
    reply.text = text + reply_line("") + ">";
    return reply;
}

}  // namespace qz::sim

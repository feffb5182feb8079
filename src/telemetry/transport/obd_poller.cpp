/*
 * Drives an ELM327 adapter over a serial port that it blocks on. start finds the speed, sets the
 * adapter up, makes it search for the car and gathers the supported parameters; only then can run
 * turn rounds of requests into Samples, and diagnose read codes, texts and a freeze frame. Nearly
 * all commands pass through ask, which allows one outstanding request and counts silent ones; the
 * speed search writes its reset itself. The supported list, bus type and multi-parameter verdict
 * learnt at the start shape later requests, while failed_ and the stop flag end the waits and
 * loops.
 */
#include "telemetry/transport/obd_poller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry/obd/allow_list.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/transport/ecu_transport.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// When the input outgrows this, the oldest bytes are dropped and the newest kept, because the
// prompt that ends an answer comes last.
constexpr std::size_t MAX_ANSWER_BYTES = 16384;
// Spent in full at each speed where no prompt arrives, so two such speeds already use up the 3 s
// after which start settles for a line device.
constexpr auto RESET_WAIT = 1500ms;
constexpr auto SETTING_WAIT = 1000ms;
// The first request starts the adapter's protocol search, which may take several seconds.
constexpr auto SEARCH_WAIT = 15000ms;
// Counts requests in a row that brought not a single byte; a printed NO DATA is a sign of life and
// resets the count. On a CAN link that falls silent this takes about 5 s: three request waits of
// 1000 ms, plus a late-answer wait of 1000 ms before the second and the third request.
constexpr int SILENT_REQUESTS_FOR_LOSS = 3;
constexpr std::uint64_t SLOW_EVERY = 5;      // rounds between two readings of a slow parameter
constexpr int MISSES_TO_REST = 3;            // a parameter this often silent in a row …
constexpr std::uint64_t RESTING_EVERY = 20;  // … is asked for only once in this many rounds
// The OBD-II limit for one request on CAN. Other buses are asked for one parameter at a time.
constexpr std::size_t MAX_PIDS_PER_REQUEST = 6;
// How long a request's answer that came after its wait may still take to end in a prompt.
constexpr auto LATE_ANSWER_WAIT = 1000ms;

// How a car or an adapter refuses a request for several parameters it would answer one by one:
// "NO DATA", "?", "CAN ERROR", or an answer with fewer parameters than asked (Ok).
bool refusal(obd::AdapterStatus status) {
    using obd::AdapterStatus;
    // Ok belongs here only because callers ask after finding parameters missing from the answer.
    // Any status not listed says nothing about multi-parameter requests, so it must not switch
    // them off.
    return status == AdapterStatus::NoData || status == AdapterStatus::Unknown ||
           status == AdapterStatus::CanError || status == AdapterStatus::Ok;
}

// Two upper-case digits, leading zero kept, as the command text needs: 0x0C gives index 0 and
// index 12, so "0C".
std::string hex2(std::uint8_t b) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    return {HEX[b >> 4], HEX[b & 0x0F]};
}

}  // namespace

// QSerialPort cannot be copied, so port_ refers to the caller's object, which must outlive the
// poller.
ObdPoller::ObdPoller(QSerialPort& port, StopFlag& stop, ObdLinkState& state)
    : port_(port), stop_(stop), state_(state) {}

// Returns true with everything up to and including the first '>' in `printed`, leaving any bytes
// after it in pending_. On timeout, stop or port error it returns false, and `printed` holds
// whatever had come, possibly nothing, so the caller can still use a partial answer.
bool ObdPoller::read_until_prompt(std::string& printed, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::string& buffer = pending_;
    for (;;) {
        // Looked for before the stop flag and the deadline, so a prompt that came with the last
        // read still counts even if time ran out meanwhile.
        const std::size_t prompt = buffer.find('>');
        if (prompt != std::string::npos) {
            printed = buffer.substr(0, prompt + 1);
            buffer.erase(0, prompt + 1);
            return true;
        }
        if (stop_.is_set()) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        // Waits in slices of at most 50 ms so that a stop request is noticed soon, even inside the
        // 15 s search wait.
        if (port_.bytesAvailable() == 0 &&
            !port_.waitForReadyRead(static_cast<int>(std::min<long long>(left.count(), 50)))) {
            const auto error = port_.error();
            // A slice that ends without data reports TimeoutError, which is normal here. Other
            // errors mean the port itself failed; failed_ then makes callers give up, with
            // port_error_ as the reason shown to the user.
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                failed_ = true;
                port_error_ = port_.errorString().toStdString();
                break;
            }
            continue;
        }
        const QByteArray bytes = port_.readAll();
        buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // An adapter that never prompts cannot grow the input without bound.
        if (buffer.size() > MAX_ANSWER_BYTES) buffer.erase(0, buffer.size() - MAX_ANSWER_BYTES);
    }
    printed = buffer;
    buffer.clear();
    return false;
}

// Sends one command and returns its parsed answer. It keeps requests and answers paired: it first
// waits out a prompt still owed, then throws away stray input, and only then writes. Skipping
// either step could credit an old answer to the new command.
obd::AdapterAnswer ObdPoller::ask(std::string_view command, std::chrono::milliseconds timeout) {
    // The last request's answer is still on its way: the adapter takes no command before its
    // prompt, and that late answer must not pass for this one's.
    if (prompt_owed_) {
        std::string late;
        read_until_prompt(late, LATE_ANSWER_WAIT);
        prompt_owed_ = false;
    }
    // Whatever a late answer left behind belongs to no request.
    if (port_.bytesAvailable() > 0) port_.readAll();
    pending_.clear();
    const std::string bytes = obd::framed_command(command);
    if (port_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !port_.waitForBytesWritten(1000)) {
        if (port_.error() != QSerialPort::NoError && port_.error() != QSerialPort::TimeoutError) {
            failed_ = true;
            port_error_ = port_.errorString().toStdString();
        }
    }
    std::string printed;
    const bool prompted = read_until_prompt(printed, timeout);
    // Set only when time simply ran out. After a port failure or a stop there is no later answer
    // worth waiting for.
    prompt_owed_ = !prompted && !failed_ && !stop_.is_set();
    if (printed.empty()) {
        ++silent_requests_;
    } else {
        silent_requests_ = 0;
    }
    obd::AdapterAnswer answer = obd::parse_answer(printed, command, bus_, headers_);
    // The answer is already parsed at this point, so the text read in these extra 300 ms is
    // dropped; the wait serves only to reach the prompt. If that fails too, the next call waits
    // for it.
    if (!prompted && answer.status == obd::AdapterStatus::Ok && !command.starts_with("AT")) {
        // Cut short: take what came, but a late rest must not pass for the next answer.
        prompt_owed_ = !read_until_prompt(printed, 300ms) && !failed_ && !stop_.is_set();
    }
    return answer;
}

// Resets the adapter at one speed and tells whether something like an adapter is there. A banner
// line containing ELM or OBD is enough even without a prompt, and a prompt is enough without a
// banner. It writes directly instead of calling ask, so wrong speeds do not add to
// silent_requests_.
bool ObdPoller::try_baud(int baud, bool& lines_seen) {
    port_.setBaudRate(baud);
    if (port_.bytesAvailable() > 0) port_.readAll();
    pending_.clear();
    const std::string reset = obd::framed_command("ATZ");
    port_.write(reset.data(), static_cast<qint64>(reset.size()));
    port_.waitForBytesWritten(500);
    std::string printed;
    const bool prompted = read_until_prompt(printed, RESET_WAIT);
    const obd::AdapterAnswer answer = obd::parse_answer(printed, "ATZ", obd::Bus::Unknown, false);
    for (const std::string& line : answer.text) {
        if (line.find("ELM") != std::string::npos || line.find("OBD") != std::string::npos) {
            state_.update([&](ObdLinkInfo& i) { i.adapter = line; });
            return true;
        }
    }
    if (prompted) return true;
    // Never set back to false: text with a line feed at one speed is remembered while the
    // remaining speeds are tried.
    if (printed.find('\n') != std::string::npos) lines_seen = true;
    return false;
}

// Must succeed before run or diagnose make sense. Stopped means the user gave up, LineDevice hands
// the port over to the line reader, and NoAdapter and NoVehicle come with a Spanish reason in
// `error`. The steps build on each other: speed, settings, protocol search, bus type, supported
// parameters, then the multi-parameter test.
ObdPoller::Start ObdPoller::start(std::string& error) {
    bool lines_seen = false;
    const auto begin = Clock::now();
    int found = 0;
    std::vector<int> bauds(std::begin(BAUD_RATES), std::end(BAUD_RATES));
    if (fixed_baud_ > 0) bauds = {fixed_baud_};
    for (int baud : bauds) {
        if (stop_.is_set()) return Start::Stopped;
        if (try_baud(baud, lines_seen)) {
            found = baud;
            break;
        }
        if (failed_) {
            error = std::string(EcuTransport::LOST_LINK_SENTENCE) + " (" + port_error_ + ").";
            return Start::NoAdapter;
        }
        // A device that streams lines and answers nothing: the line reader takes it.
        if (lines_seen && Clock::now() - begin >= 3s) break;
    }
    if (!found) {
        if (lines_seen) {
            // Lines came but no adapter answered. The port is left at 115200 for the line reader,
            // whichever speed showed the lines.
            port_.setBaudRate(115200);
            state_.update([](ObdLinkInfo& i) { i.line_fallback = true; });
            return Start::LineDevice;
        }
        error = "Ningún adaptador ELM327 responde en " + port_.portName().toStdString() +
                (fixed_baud_ > 0 ? " a " + std::to_string(fixed_baud_) + " baudios"
                                 : " (probado a 38400, 9600, 115200 y 57600 baudios)");
        return Start::NoAdapter;
    }
    state_.update([&](ObdLinkInfo& i) { i.baud = found; });
    // headers_ follows the adapter's answer to ATH1 because parse_answer has to know, for the
    // answers after it, whether lines begin with the sender's header.
    for (const char* setting : {"ATE0", "ATL0", "ATS0", "ATH1", "ATM0", "ATSP0", "ATAT1"}) {
        const obd::AdapterAnswer a = ask(setting, SETTING_WAIT);
        // A clone may not know adaptive timing; the rest it must take.
        if (std::string_view(setting) == "ATH1") headers_ = a.status == obd::AdapterStatus::Ok;
    }
    // Still empty when the speed was accepted on a prompt alone, without a recognised banner; ATI
    // then asks for the name.
    if (state_.snapshot().adapter.empty()) {
        const obd::AdapterAnswer id = ask("ATI", SETTING_WAIT);
        if (!id.text.empty()) state_.update([&](ObdLinkInfo& i) { i.adapter = id.text[0]; });
    }
    // The first request runs the adapter's protocol search. A car that is not there (ignition
    // off) gets one more chance before the adapter alone is said to answer.
    obd::AdapterAnswer first = ask("0100", SEARCH_WAIT);
    if (stop_.is_set()) return Start::Stopped;
    if (first.messages.empty() && !failed_) {
        if (stop_.wait_for(timing_.retry_pause)) return Start::Stopped;
        first = ask("0100", SEARCH_WAIT);
        if (stop_.is_set()) return Start::Stopped;
    }
    if (first.messages.empty()) {
        if (failed_) {
            error = std::string(EcuTransport::LOST_LINK_SENTENCE) + " (" + port_error_ + ").";
            return Start::NoAdapter;
        }
        using obd::AdapterStatus;
        const AdapterStatus st = first.status;
        if (st == AdapterStatus::UnableToConnect || st == AdapterStatus::NoData ||
            st == AdapterStatus::CanError) {
            const std::string adapter = state_.snapshot().adapter;
            error = "El adaptador " + (adapter.empty() ? std::string("ELM327") : adapter) +
                    " responde, pero el vehículo no: ¿está el contacto puesto?";
        } else {
            error = "El adaptador no encuentra el vehículo: " + std::string(obd::status_text(st)) +
                    ". Comprueba que el contacto está puesto.";
        }
        return Start::NoVehicle;
    }
    // Asked after 0100 because ATSP0 chose automatic search, so the adapter can name the protocol
    // only once the car has answered. bus_ has to be set before probe_multi, which returns at once
    // off CAN, and before pid_request, which adds an answer count on CAN only.
    const obd::AdapterAnswer dpn = ask("ATDPN", SETTING_WAIT);
    const std::string number = dpn.text.empty() ? "" : dpn.text[0];
    bus_ = obd::bus_of_protocol_number(number);
    state_.update([&](ObdLinkInfo& i) { i.protocol = obd::protocol_name(number); });
    for (const obd::EcuMessage& m : first.messages) {
        // Two echo bytes, 41 00, and four bitmap bytes make the minimum of 6. The highest bit of
        // the first bitmap byte stands for 0x01 and the lowest of the last for 0x20, so 80 00 00
        // 01 yields 0x01 and 0x20, and the 0x20 makes discover ask for the next block.
        if (m.data.size() >= 6 && m.data[0] == 0x41 && m.data[1] == 0x00) {
            auto& list = supported_by_ecu_[m.ecu];
            const auto pids = obd::supported_from_bitmap(0x00, std::span(m.data).subspan(2, 4));
            list.insert(list.end(), pids.begin(), pids.end());
        }
    }
    discover();
    choose_polled();
    probe_multi();
    return Start::Ready;
}

// Builds a mode 01 command and, where allowed, appends how many ECUs should answer. For 0x0C (2
// data bytes) and 0x0D (1) the answer takes 1 + 3 + 2 = 6 bytes, so with one ECU supporting either
// the command is "010C0D1". Adding 0x05 (1) makes 8 bytes, more than one frame's 7, and the count
// is left off.
std::string ObdPoller::pid_request(const std::vector<std::uint8_t>& pids) const {
    std::string command = "01";
    std::size_t answer_bytes = 1;
    for (std::uint8_t pid : pids) {
        command += hex2(pid);
        answer_bytes += 1 + static_cast<std::size_t>(obd::pid_data_length(pid));
    }
    // How many ECUs will answer: then the adapter need not wait out its timeout. Only for a
    // one-frame answer, which is one answer per ECU whatever the adapter counts.
    int expected = 0;
    // An ECU counts once however many of the parameters it supports, and not at all if it supports
    // none, since it would then stay silent.
    for (const auto& [ecu, supported] : supported_by_ecu_) {
        for (std::uint8_t pid : pids) {
            if (std::find(supported.begin(), supported.end(), pid) != supported.end()) {
                ++expected;
                break;
            }
        }
    }
    const bool can = bus_ == obd::Bus::Can11 || bus_ == obd::Bus::Can29;
    // The count is a single character, so more than 9 ECUs cannot be written, and 0 would announce
    // that nobody answers.
    if (can && answer_bytes <= 7 && expected > 0 && expected <= 9)
        command += static_cast<char>('0' + expected);
    return command;
}

// One request for several parameters, before any poll round: the status line and a diagnosis
// can say at once whether this car takes them.
void ObdPoller::probe_multi() {
    if (bus_ != obd::Bus::Can11 && bus_ != obd::Bus::Can29) return;
    std::vector<std::uint8_t> group;
    for (std::uint8_t pid : obd::decoded_pids()) {
        if (group.size() == MAX_PIDS_PER_REQUEST) break;
        if (std::binary_search(supported_.begin(), supported_.end(), pid)) group.push_back(pid);
    }
    // A single parameter proves nothing about group requests; multi_ then keeps its value.
    if (group.size() < 2) return;
    const auto answered = [&](const obd::AdapterAnswer& a) {
        std::vector<std::uint8_t> got;
        for (const obd::EcuMessage& m : a.messages)
            for (const obd::PidValues& v : obd::decode_answer(m.data))
                if (std::find(got.begin(), got.end(), v.pid) == got.end()) got.push_back(v.pid);
        return got;
    };
    const obd::AdapterAnswer whole = ask(pid_request(group), SETTING_WAIT);
    const std::vector<std::uint8_t> got = answered(whole);
    if (got.size() >= group.size()) {
        multi_ = Multi::Works;
        return;
    }
    if (!refusal(whole.status)) return;  // a busy bus, say: the rounds try again
    // An incomplete answer alone does not prove that groups are refused, as the car may not give
    // that parameter at all. Only a missing parameter that answers when asked alone does, and the
    // first such one settles it. If none answers, multi_ is left undecided for the rounds.
    for (std::uint8_t pid : group) {
        if (std::find(got.begin(), got.end(), pid) != got.end()) continue;
        if (!answered(ask(pid_request({pid}), SETTING_WAIT)).empty()) {
            multi_ = Multi::Off;
            state_.update([](ObdLinkInfo& i) { i.one_pid_per_request = true; });
            return;
        }
    }
}

// Follows the chain of bitmaps: 0x20, 0x40 and so on up to 0xE0 are asked for only while some ECU
// listed that number as supported, and the first gap ends the search. The results per ECU are then
// merged into supported_.
void ObdPoller::discover() {
    for (int base = 0x20; base <= 0xE0; base += 0x20) {
        bool asked = false;
        for (const auto& [ecu, pids] : supported_by_ecu_)
            asked |= std::find(pids.begin(), pids.end(), base) != pids.end();
        if (!asked) break;
        const obd::AdapterAnswer a =
            ask("01" + hex2(static_cast<std::uint8_t>(base)), SETTING_WAIT);
        for (const obd::EcuMessage& m : a.messages) {
            if (m.data.size() < 6 || m.data[0] != 0x41 || m.data[1] != base) continue;
            auto& list = supported_by_ecu_[m.ecu];
            const auto pids = obd::supported_from_bitmap(static_cast<std::uint8_t>(base),
                                                         std::span(m.data).subspan(2, 4));
            list.insert(list.end(), pids.begin(), pids.end());
        }
    }
    supported_.clear();
    std::vector<std::string> ecus;
    for (const auto& [ecu, pids] : supported_by_ecu_) {
        ecus.push_back(ecu);
        supported_.insert(supported_.end(), pids.begin(), pids.end());
    }
    // Must be sorted, because choose_polled, probe_multi and diagnose use binary_search on it.
    // Duplicates arise when two ECUs support the same parameter.
    std::sort(supported_.begin(), supported_.end());
    supported_.erase(std::unique(supported_.begin(), supported_.end()), supported_.end());
    state_.update([&](ObdLinkInfo& i) {
        i.ecus = ecus;
        i.supported = supported_;
    });
}

void ObdPoller::set_wanted(const std::vector<std::string>& keys) {
    wanted_ = keys;
    choose_polled();
}

// Rebuilds polled_ from wanted_ and supported_, so it has to run again whenever either changes.
// Keys that are unknown or that the car does not support are dropped silently; if nothing remains,
// run keeps going with empty rounds.
void ObdPoller::choose_polled() {
    const auto supported = [&](std::uint8_t pid) {
        return std::binary_search(supported_.begin(), supported_.end(), pid);
    };
    polled_.clear();
    if (wanted_.empty()) {
        for (std::uint8_t pid : obd::decoded_pids())
            if (supported(pid)) polled_.push_back(pid);
        return;
    }
    for (const std::string& key : wanted_) {
        std::vector<std::uint8_t> pids;
        if (key == "afr") {
            // Candidates in order of preference: 0x34 is polled for this key only if 0x24 is not
            // supported.
            pids = {0x24, 0x34};
        } else if (const auto i = obd::quantity_index(key)) {
            pids = {obd::pid_quantities()[*i].pid};
        }
        for (std::uint8_t pid : pids) {
            if (!supported(pid)) continue;
            if (std::find(polled_.begin(), polled_.end(), pid) == polled_.end())
                polled_.push_back(pid);
            if (key == "afr") break;  // the first wide-range sensor is enough
        }
    }
}

// Polls until stopped, which returns nullopt, or until the link is lost or the car stays silent,
// which returns the Spanish reason. `on_round` gets a Sample after each completed round, even one
// without answers, which is then marked not valid.
std::optional<std::string> ObdPoller::run(const std::function<void(const Sample&)>& on_round,
                                          const std::function<void()>& between_rounds) {
    const std::size_t quantity_count = obd::pid_quantities().size();
    const auto lost = [&]() -> std::string {
        return std::string(EcuTransport::LOST_LINK_SENTENCE) +
               (port_error_.empty() ? "." : " (" + port_error_ + ").");
    };
    const bool can = bus_ == obd::Bus::Can11 || bus_ == obd::Bus::Can29;
    const auto request_wait = can ? 1000ms : 2000ms;
    std::vector<obd::PidValues> values;  // kept from answer to answer
    int rounds_asked = 0;
    while (!stop_.is_set()) {
        if (between_rounds) {
            between_rounds();
            // Checked here as well because the callback may itself have used the adapter, and its
            // requests count towards the same loss limit.
            if (failed_ || silent_requests_ >= SILENT_REQUESTS_FOR_LOSS) return lost();
            if (stop_.is_set()) break;
        }
        const auto round_start = Clock::now();
        ++round_;
        std::vector<std::uint8_t> now;
        std::vector<std::uint8_t> resting_slow;
        for (std::uint8_t pid : polled_) {
            // A slow parameter sits out rounds where round_ % 5 is not 1, such as 2 to 5, unless
            // it is the only one polled. Sitting out is not a miss: its last value is filled in
            // further down.
            if (obd::slow_pid(pid) && round_ % SLOW_EVERY != 1 && polled_.size() > 1) {
                resting_slow.push_back(pid);
                continue;
            }
            if (misses_[pid] >= MISSES_TO_REST && round_ % RESTING_EVERY != 0) continue;
            now.push_back(pid);
        }
        Sample sample;
        // A new vector each round, since the Sample takes it along. NaN marks quantities without a
        // value this round.
        auto extra = std::make_shared<std::vector<double>>(
            quantity_count, std::numeric_limits<double>::quiet_NaN());
        const auto put = [&](const obd::PidValues& v) {
            obd::fill_standard(sample, v);
            // quantities_of returns a slice of the pid_quantities table, so the distance between
            // the two data pointers is the index of the parameter's first quantity, and `extra`
            // has the same order as that table.
            const auto quantities = obd::quantities_of(v.pid);
            const std::size_t first =
                static_cast<std::size_t>(quantities.data() - obd::pid_quantities().data());
            for (std::size_t k = 0; k < quantities.size() && k < v.parts; ++k)
                (*extra)[first + k] = v.value[k];
        };
        bool any = false;
        std::uint64_t answered = 0, skipped = 0;
        // Asks for `group`, puts what came into the sample and returns the parameters that did.
        const auto request = [&](const std::vector<std::uint8_t>& group,
                                 obd::AdapterStatus& status) {
            const obd::AdapterAnswer answer = ask(pid_request(group), request_wait);
            status = answer.status;
            std::vector<std::uint8_t> got;
            for (const obd::EcuMessage& m : answer.messages) {
                obd::decode_answer(m.data, values);
                for (const obd::PidValues& v : values) {
                    // Ignores parameters nobody asked for and, when several ECUs answer the same
                    // one, keeps the first answer.
                    if (std::find(group.begin(), group.end(), v.pid) == group.end() ||
                        std::find(got.begin(), got.end(), v.pid) != got.end())
                        continue;
                    got.push_back(v.pid);
                    if (obd::slow_pid(v.pid)) last_slow_[v.pid] = v;
                    put(v);
                    any = true;
                }
            }
            return got;
        };
        // Fixed for the whole round, so a change of multi_ below affects grouping only from the
        // next round. With 8 parameters due, groups hold 6 and 2.
        const std::size_t per_request = can && multi_ != Multi::Off ? MAX_PIDS_PER_REQUEST : 1;
        for (std::size_t at = 0; at < now.size() && !stop_.is_set(); at += per_request) {
            const std::vector<std::uint8_t> group(
                now.begin() + static_cast<long>(at),
                now.begin() + static_cast<long>(std::min(now.size(), at + per_request)));
            obd::AdapterStatus status{};
            std::vector<std::uint8_t> got = request(group, status);
            if (failed_ || silent_requests_ >= SILENT_REQUESTS_FOR_LOSS) return lost();
            if (group.size() > 1) {
                if (got.size() == group.size()) {
                    multi_ = Multi::Works;
                } else {
                    // Refused or cut short: the missing ones, one by one, in this same round.
                    bool singles_answered = false;
                    for (std::uint8_t pid : group) {
                        if (stop_.is_set()) break;
                        if (std::find(got.begin(), got.end(), pid) != got.end()) continue;
                        obd::AdapterStatus single{};
                        const std::vector<std::uint8_t> one = request({pid}, single);
                        if (failed_ || silent_requests_ >= SILENT_REQUESTS_FOR_LOSS) return lost();
                        if (one.empty()) continue;
                        got.push_back(pid);
                        singles_answered = true;
                    }
                    // `status` is the group request's, not the single ones'. Both conditions are
                    // needed: a busy bus is no refusal, and a refusal whose parameters also stay
                    // silent alone says nothing about groups.
                    if (singles_answered && refusal(status)) {
                        multi_ = Multi::Off;
                        state_.update([](ObdLinkInfo& i) { i.one_pid_per_request = true; });
                    }
                }
            }
            for (std::uint8_t pid : group) {
                if (std::find(got.begin(), got.end(), pid) != got.end()) {
                    ++answered;
                    misses_[pid] = 0;
                } else {
                    ++skipped;
                    ++misses_[pid];
                }
            }
        }
        for (std::uint8_t pid : resting_slow) {
            const auto last = last_slow_.find(pid);
            // Repeated values do not set `any`, so a round in which nothing fresh arrived is still
            // not valid.
            if (last != last_slow_.end()) put(last->second);
        }
        state_.update([&](ObdLinkInfo& i) {
            ++i.rounds;
            i.answered += answered;
            i.skipped += skipped;
        });
        sample.valid = any;
        sample.extra = std::move(extra);
        sample.timestamp = wall_clock_seconds();
        on_round(sample);
        ever_answered_ |= answered > 0;
        ++rounds_asked;
        // Applies only while no parameter has ever answered. ended_silent_ records that the car
        // was silent, as opposed to a lost port.
        if (end_when_silent_ && !ever_answered_ && rounds_asked >= timing_.silent_rounds) {
            ended_silent_ = true;
            return std::string(SILENT_CAR_SENTENCE);
        }
        if (rate_hz_ > 0.0) {
            const auto period = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / rate_hz_));
            // Measured from the start of the round: at 10 per second a round of 60 ms is followed
            // by a 40 ms wait, while one of 130 ms is followed by the next at once, with no
            // catching up.
            const auto left = round_start + period - Clock::now();
            if (left > Clock::duration::zero() && stop_.wait_for(left)) break;
        } else if (now.empty()) {
            // Without a rate limit and with nothing to ask, this pause keeps the loop from
            // spinning.
            if (stop_.wait_for(100ms)) break;
        }
    }
    return std::nullopt;
}

// Repeats a request until the answer can be relied on, so that a lost answer is not read as "no
// codes". With timing_.retries at 2 it asks up to three times with two pauses between. It returns
// false on a stop, a port failure or an answer still damaged or missing at the end; the caller
// must then report the item as unread.
bool ObdPoller::read_surely(const std::string& command, obd::AdapterAnswer& answer) {
    using obd::AdapterStatus;
    const bool can = bus_ == obd::Bus::Can11 || bus_ == obd::Bus::Can29;
    const bool code_read = command == "03" || command == "07" || command == "0A";
    for (int attempt = 0;; ++attempt) {
        answer = ask(command, SETTING_WAIT);
        if (failed_ || stop_.is_set()) return false;
        bool sure = answer.status == AdapterStatus::Ok && !answer.messages.empty() &&
                    answer.damaged_lines == 0;
        if (sure && can && code_read) {
            // On CAN every ECU that answered the first request answers a code read, with zero
            // codes if it has none: one missing means its answer was lost.
            const std::vector<std::string> answering = obd::answering_ecus(answer);
            for (const auto& [ecu, pids] : supported_by_ecu_)
                sure &= ecu.empty() ||
                        std::find(answering.begin(), answering.end(), ecu) != answering.end();
        }
        if (sure) return true;
        if (attempt >= timing_.retries) {
            // Asked often enough: a car that keeps saying NO DATA has nothing to say, and an
            // ECU that never joins in does not take this read.
            return answer.status == AdapterStatus::NoData ||
                   (answer.status == AdapterStatus::Ok && !answer.messages.empty() &&
                    answer.damaged_lines == 0);
        }
        if (stop_.wait_for(timing_.retry_pause)) return false;
    }
}

// Uses the same port as run, so it may only be called between rounds. Its requests are sent one
// after another, and what could not be read surely is listed in `unread` instead of passing for an
// empty result.
obd::Diagnosis ObdPoller::diagnose() {
    obd::Diagnosis d;
    const ObdLinkInfo info = state_.snapshot();
    d.adapter = info.adapter;
    d.protocol = info.protocol;
    d.ecus = info.ecus;
    for (std::uint8_t pid : supported_) {
        if (pid % 0x20 == 0) continue;  // the bitmaps themselves
        d.supported_pids.push_back(hex2(pid));
    }
    // Only Legacy counts as not CAN here, so an unknown bus is decoded as CAN; run and read_surely
    // treat it as not CAN.
    const bool can = bus_ != obd::Bus::Legacy;
    const obd::AdapterAnswer status = ask("0101", SETTING_WAIT);
    bool first = true;
    for (const obd::EcuMessage& m : status.messages) {
        if (m.data.size() < 6 || m.data[0] != 0x41 || m.data[1] != 0x01) continue;
        const auto s = obd::decode_monitor_status(std::span(m.data).subspan(2, 4));
        if (!s) continue;
        // Combined over all answering ECUs: the lamp is on if one says so, and counts of 2 and 1
        // give 3.
        d.mil |= s->mil;
        d.code_count += s->code_count;
        if (first) d.monitors = s->monitors;  // the first ECU's: the engine's
        first = false;
    }
    d.one_pid_per_request = info.one_pid_per_request;
    for (obd::CodeKind kind :
         {obd::CodeKind::Stored, obd::CodeKind::Pending, obd::CodeKind::Permanent}) {
        const std::string mode = hex2(obd::mode_of(kind));
        obd::AdapterAnswer a;
        if (!read_surely(mode, a)) {
            // Nothing from an unsure answer is decoded, so the codes listed come from complete
            // reads only.
            d.unread.push_back(mode);
            continue;
        }
        for (const obd::EcuMessage& m : a.messages) {
            for (obd::TroubleCode& c : obd::decode_codes(m, kind, can))
                d.codes.push_back(std::move(c));
        }
    }
    for (std::uint8_t pid : {0x02, 0x04, 0x0A}) {
        // Twice the usual wait, as these texts can span several frames. They are decoded per ECU
        // so that pieces from different senders do not mix; the first VIN found is kept.
        const obd::AdapterAnswer a = ask("09" + hex2(pid), SETTING_WAIT * 2);
        for (const std::string& ecu : obd::answering_ecus(a)) {
            const auto texts = obd::decode_vehicle_text(obd::messages_of(a, ecu), pid, can);
            for (const std::string& t : texts) {
                if (pid == 0x02 && !d.vin) d.vin = t;
                if (pid == 0x04) d.calibration_ids.push_back(t);
                if (pid == 0x0A) d.ecu_names.push_back(ecu.empty() ? t : ecu + ": " + t);
            }
        }
    }
    obd::AdapterAnswer frozen_code;
    if (!read_surely("020200", frozen_code)) d.unread.push_back("02");
    for (const obd::EcuMessage& m : frozen_code.messages) {
        // The answer is 42 02, the frame number, then the two code bytes, hence at least 5 bytes:
        // 42 02 00 01 33 carries P0133.
        if (m.data.size() < 5 || m.data[0] != 0x42 || m.data[1] != 0x02) continue;
        obd::FreezeFrame frame;
        frame.code = obd::code_text(m.data[3], m.data[4]);
        if (frame.code.empty()) continue;  // no freeze frame stored
        for (std::uint8_t pid : {0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x11}) {
            if (!std::binary_search(supported_.begin(), supported_.end(), pid)) continue;
            const obd::AdapterAnswer a = ask("02" + hex2(pid) + "00", SETTING_WAIT);
            for (const obd::EcuMessage& fm : a.messages) {
                // Values must come from the ECU that stored the code; another ECU's frame may
                // belong to a different fault.
                if (fm.ecu != m.ecu) continue;
                for (const obd::PidValues& v : obd::decode_answer(fm.data, true)) {
                    const auto quantities = obd::quantities_of(v.pid);
                    for (std::size_t k = 0; k < quantities.size() && k < v.parts; ++k) {
                        if (!std::isfinite(v.value[k])) continue;
                        const obd::PidQuantity& q = quantities[k];
                        frame.values.push_back({std::string(q.key), std::string(q.name),
                                                std::string(q.unit),
                                                obd::value_text(q, v.value[k])});
                    }
                }
            }
        }
        d.freeze_frame = std::move(frame);
        // The first ECU with a stored code supplies the only freeze frame reported.
        break;
    }
    return d;
}

}  // namespace qz

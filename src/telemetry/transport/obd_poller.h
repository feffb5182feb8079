#pragma once
// The ELM327 profile's side of the link, run on the reader thread: it finds the adapter's speed,
// sets the adapter up, finds the car's protocol, its ECUs and the parameters each supports, then
// asks for the wanted parameters again and again and turns each round into a Sample. Every byte
// it writes passes the one allow-list (telemetry/obd/allow_list.h).

#include <QSerialPort>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/obd/diagnosis.h"
#include "telemetry/obd/elm327_answer.h"
#include "telemetry/obd/obd_pids.h"
#include "telemetry/sample.h"
#include "telemetry/transport/stop_flag.h"

namespace qz {

// What the link learnt and counted; read from any thread.
struct ObdLinkInfo {
    std::string adapter;   // "ELM327 v1.5"
    std::string protocol;  // Spanish name of the protocol the adapter found
    int baud = 0;
    std::vector<std::string> ecus;
    std::vector<std::uint8_t> supported;  // union over the ECUs, ascending
    std::uint64_t rounds = 0;
    std::uint64_t answered = 0;  // parameters that came back with a value
    std::uint64_t skipped = 0;   // parameters asked for that did not
    bool line_fallback = false;  // nothing answered the reset, but text lines came
};

class ObdLinkState {
public:
    ObdLinkInfo snapshot() const {
        std::lock_guard lock(mutex_);
        return info_;
    }
    template <class F>
    void update(F&& change) {
        std::lock_guard lock(mutex_);
        change(info_);
    }

private:
    mutable std::mutex mutex_;
    ObdLinkInfo info_;
};

class ObdPoller {
public:
    // The speeds tried, in order, until the adapter answers.
    static constexpr int BAUD_RATES[] = {38400, 9600, 115200, 57600};

    ObdPoller(QSerialPort& port, StopFlag& stop, ObdLinkState& state);

    // Only this speed instead of the search (0: search).
    void set_baud(int baud) { fixed_baud_ = baud; }

    enum class Start { Ready, LineDevice, NoAdapter, NoVehicle, Stopped };
    // Speed search, reset, settings, protocol search and discovery. `error` gets the Spanish
    // reason when it is neither Ready nor LineDevice.
    Start start(std::string& error);

    // Standard channel keys and PID_XX keys to poll; empty: every supported decoded parameter.
    void set_wanted(const std::vector<std::string>& keys);
    // Rounds per second at most (0: as fast as the car answers).
    void set_rate(double hz) { rate_hz_ = hz; }

    // Polls until stopped (nothing) or the adapter falls silent (the Spanish report).
    // `between_rounds`, when given, runs before each round: the port is free then (to diagnose,
    // or to change the wanted channels).
    std::optional<std::string> run(const std::function<void(const Sample&)>& on_sample,
                                   const std::function<void()>& between_rounds = {});

    // Codes, readiness, freeze frame and identity of every ECU.
    obd::Diagnosis diagnose();

    // The parameters that will be polled (after start and set_wanted).
    const std::vector<std::uint8_t>& polled() const { return polled_; }
    // Sends one allowed command and reads the adapter's answer up to its prompt.
    obd::AdapterAnswer ask(std::string_view command, std::chrono::milliseconds timeout);

private:
    bool read_until_prompt(std::string& printed, std::chrono::milliseconds timeout);
    bool try_baud(int baud, bool& lines_seen);
    void discover();
    void choose_polled();

    QSerialPort& port_;
    StopFlag& stop_;
    ObdLinkState& state_;
    obd::Bus bus_ = obd::Bus::Unknown;
    bool headers_ = false;                // the adapter shows headers (ATH1 accepted)
    std::string pending_;                 // bytes read after a prompt
    std::map<std::uint8_t, int> misses_;  // rounds in a row a parameter did not answer
    // The last value of each slow parameter: its sample carries it in the rounds that leave it
    // out on purpose, so a temperature does not blink to "—" between two readings.
    std::map<std::uint8_t, obd::PidValues> last_slow_;
    std::uint64_t round_ = 0;
    std::map<std::string, std::vector<std::uint8_t>> supported_by_ecu_;
    std::vector<std::uint8_t> supported_;
    std::vector<std::string> wanted_;
    std::vector<std::uint8_t> polled_;
    double rate_hz_ = 0.0;
    int fixed_baud_ = 0;
    bool multi_ = true;        // the car answers several parameters in one request
    int silent_requests_ = 0;  // requests in a row that got no byte at all
    bool failed_ = false;      // the port reported an error
    std::string port_error_;
};

}  // namespace qz

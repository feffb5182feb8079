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
    // The car (or the adapter) refused a request for several parameters that it answers one by
    // one: every parameter is asked for on its own for the rest of the connection.
    bool one_pid_per_request = false;
};

// How a link with one parameter a request says so, in status lines and reports.
inline constexpr const char* ONE_PID_PER_REQUEST_TEXT = "una petición por PID";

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

    // The pauses and counts that decide when a request is asked again or a car is given up;
    // tests shorten them.
    struct Timing {
        std::chrono::milliseconds retry_pause{100};  // before a failed read is asked again
        int retries = 3;                             // times a code read is asked again
        int silent_rounds = 3;  // rounds without any parameter before run gives up (when asked)
    };
    void set_timing(Timing timing) { timing_ = timing; }
    // run ends with SILENT_CAR_SENTENCE when no parameter has answered in the first rounds
    // (a logger has nothing to write); the window keeps asking and says so itself.
    void set_end_when_silent(bool on) { end_when_silent_ = on; }
    static constexpr const char* SILENT_CAR_SENTENCE = "El vehículo no contesta a ningún parámetro";
    // run ended because of that.
    bool ended_silent() const { return ended_silent_; }

    enum class Start { Ready, LineDevice, NoAdapter, NoVehicle, Stopped };
    // Speed search, reset, settings, protocol search and discovery. `error` gets the Spanish
    // reason when it is neither Ready nor LineDevice.
    Start start(std::string& error);

    // Standard channel keys and PID_XX keys to poll; empty: every supported decoded parameter.
    void set_wanted(const std::vector<std::string>& keys);
    // Rounds per second at most (0: as fast as the car answers).
    void set_rate(double hz) { rate_hz_ = hz; }

    // Polls until stopped (nothing) or the adapter falls silent (the Spanish report).
    // `on_round` gets every round's sample, `valid` only when some parameter answered.
    // `between_rounds`, when given, runs before each round: the port is free then (to diagnose,
    // or to change the wanted channels).
    std::optional<std::string> run(const std::function<void(const Sample&)>& on_round,
                                   const std::function<void()>& between_rounds = {});

    // Codes, readiness, freeze frame and identity of every ECU. A code read that fails is asked
    // again; one that never succeeds is listed in `unread`, never taken for "no codes".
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
    void probe_multi();
    // The request for these mode 01 parameters, with the count of answers when it helps.
    std::string pid_request(const std::vector<std::uint8_t>& pids) const;
    // A code, freeze-frame or other diagnosis read, asked again while its answer is unsure.
    // False when no try gave a sure answer.
    bool read_surely(const std::string& command, obd::AdapterAnswer& answer);

    QSerialPort& port_;
    StopFlag& stop_;
    ObdLinkState& state_;
    obd::Bus bus_ = obd::Bus::Unknown;
    bool headers_ = false;                // the adapter shows headers (ATH1 accepted)
    std::string pending_;                 // bytes read after a prompt
    bool prompt_owed_ = false;            // the last request ended without its prompt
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
    // Several parameters in one request: not tried yet, answered completely once, or refused.
    enum class Multi { Untried, Works, Off } multi_ = Multi::Untried;
    Timing timing_;
    bool end_when_silent_ = false;
    bool ended_silent_ = false;
    bool ever_answered_ = false;
    int silent_requests_ = 0;  // requests in a row that got no byte at all
    bool failed_ = false;      // the port reported an error
    std::string port_error_;
};

}  // namespace qz

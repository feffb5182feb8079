#pragma once
// The bench simulator as an ELM327 adapter plugged into a car: it answers the adapter's AT
// commands and the car's OBD-II requests (modes 01, 02, 03, 07, 09, 0A) from the engine model,
// with two ECUs on CAN (engine 7E8, gearbox 7E9) or one of the older protocols, a few stored and
// pending codes, a VIN and a freeze frame. Pure: bytes in, printed text out, so tests drive it
// without a port; the tool paces the text as a serial line would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/sim_engine_model.h"
#include "simulator/sim_random.h"

namespace qz::sim {

enum class ObdProtocol : std::uint8_t { Can11, Can29, Iso9141, Kwp, J1850Pwm, J1850Vpw };

// "can11", "can29", "iso9141", "kwp", "j1850pwm", "j1850vpw".
std::optional<ObdProtocol> obd_protocol_by_name(std::string_view name);

// Faults injected on a share of the car's answers.
struct Elm327Faults {
    bool no_data = false;  // "NO DATA" instead of the answer
    bool slow = false;     // the answer comes late (longer than the adapter's usual wait)
    bool unknown = false;  // "?", as a clone that does not know a command
    bool dropped = false;  // one line of the answer lost
    double share = 0.1;
};

// "nodata,slow,unknown,drop" (any subset, comma separated); nothing for a bad list.
std::optional<Elm327Faults> elm327_faults_by_list(std::string_view list);

// Habits of real adapters and cars that a program must live with.
struct Elm327Quirks {
    bool no_multi_pid = false;       // "NO DATA" to any mode 01 request with more than one PID
    bool partial_multi_pid = false;  // only the first three PIDs of a request are answered
    bool no_vehicle = false;         // the adapter answers, the car does not (ignition off)
    bool clone_v15 = false;          // "?" to the AT commands a v1.5 clone lacks
    bool busy = false;               // "BUS BUSY" or "CAN ERROR" on one answer in five
    double search_seconds = 0.0;     // the first request's protocol search takes this long
};

// "no-multi-pid,partial-multi-pid,no-vehicle,slow-search,clone-v15,busy" (any subset, comma
// separated); "slow-search=SECONDS" sets the search's length (4 s when not given). Nothing for a
// bad list.
std::optional<Elm327Quirks> elm327_quirks_by_list(std::string_view list);
inline constexpr double SLOW_SEARCH_SECONDS = 4.0;

struct Elm327Reply {
    std::string text;            // what the adapter prints, up to and including its prompt
    double delay_seconds = 0.0;  // the car's time to answer, before the text starts
};

struct Elm327Counts {
    std::uint64_t commands = 0;
    std::uint64_t obd_requests = 0;
    std::uint64_t faults = 0;
};

class Elm327Simulator {
public:
    Elm327Simulator(std::uint64_t seed, ObdProtocol protocol, Elm327Faults faults = {},
                    Elm327Quirks quirks = {});

    // Takes what the workstation wrote; returns one reply per complete command (ended by CR).
    // `seconds` is the time since the simulator started: the engine model runs to it.
    std::vector<Elm327Reply> feed(std::string_view bytes, double seconds);

    const Elm327Counts& counts() const { return counts_; }
    // Every complete command received, as sent (without CR): for the tests of what is written.
    const std::vector<std::string>& commands() const { return commands_; }

    static constexpr std::string_view IDENTITY = "ELM327 v1.5";
    static constexpr std::string_view VIN = "VSSZZZ6JZ9R123456";

private:
    struct Ecu {
        std::string can_id;              // "7E8"
        std::uint8_t address;            // the older protocols' source address
        std::vector<std::uint8_t> pids;  // supported mode 01 parameters (bitmaps included)
        std::vector<std::uint16_t> stored, pending, permanent;
        std::string name;
        std::string calibration;
    };

    Elm327Reply answer_command(const std::string& command, double seconds);
    std::string answer_at(const std::string& at);
    Elm327Reply answer_obd(const std::vector<std::uint8_t>& request, int expected, double seconds);
    std::vector<std::uint8_t> pid_data(std::uint8_t pid, bool frozen) const;
    std::vector<std::uint8_t> support_bitmap(const Ecu& ecu, std::uint8_t base) const;
    std::vector<std::string> frame_lines(const Ecu& ecu,
                                         const std::vector<std::uint8_t>& data) const;
    std::string reply_line(std::string_view text) const;
    std::string bytes_text(const std::vector<std::uint8_t>& bytes) const;
    std::string header_of(const Ecu& ecu, std::size_t data_length) const;
    void run_engine_to(double seconds);
    void reset_adapter();
    bool speaks_can() const {
        return protocol_ == ObdProtocol::Can11 || protocol_ == ObdProtocol::Can29;
    }

    SimRandom random_;
    ObdProtocol protocol_;
    Elm327Faults faults_;
    Elm327Quirks quirks_;
    EngineModel engine_;
    std::string pending_input_;
    Elm327Counts counts_;
    std::vector<std::string> commands_;
    std::vector<Ecu> ecus_;

    // Adapter settings, as after a reset.
    bool echo_ = true;
    bool linefeeds_ = true;
    bool spaces_ = true;
    bool headers_ = false;
    bool connected_ = false;  // the protocol search has run

    // The engine now and when the freeze frame was stored.
    double rpm_ = 0, map_ = 0, tps_ = 0, clt_ = 20, afr_ = 14.7, battery_ = 12.6;
    double frozen_rpm_ = 2450, frozen_map_ = 38, frozen_clt_ = 88, frozen_speed_ = 72;
    double seconds_ = 0;
};

}  // namespace qz::sim

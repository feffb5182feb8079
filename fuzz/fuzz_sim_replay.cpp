// A CSV log handed to qz-ecu-sim --replay: the reader either refuses it with a DataError or gives
// rows of finite numbers, and every row goes out as a line that reads back to the same values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulator/sim_replay.h"
#include "simulator/sim_stream.h"
#include "telemetry/protocols.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<qz::sim::ReplayRow> rows;
    try {
        rows = qz::sim::read_replay_csv(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    if (rows.empty()) std::abort();
    const std::size_t count = rows.size();
    qz::sim::StreamConfig config;
    config.replay = std::move(rows);
    config.replay_loop = true;
    qz::sim::SimulatorStream stream(config);
    const qz::ProtocolAdapter profile;
    double last_due = 0.0;
    for (std::size_t i = 0; i < count + 2; ++i) {
        const auto line = stream.next();
        if (!line || !std::isfinite(line->due_seconds) || line->due_seconds < last_due)
            std::abort();
        last_due = line->due_seconds;
        const std::string_view text(line->emission.bytes);
        const auto frame = profile.parse_line(qz::decode_telemetry_bytes(text));
        if (!frame || frame->rpm != line->frame.rpm || frame->map_kpa != line->frame.map_kpa ||
            frame->tps != line->frame.tps || frame->clt != line->frame.clt ||
            frame->afr != line->frame.afr || frame->battery != line->frame.battery) {
            std::abort();
        }
    }
    return 0;
}

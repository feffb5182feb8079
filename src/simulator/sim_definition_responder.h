#pragma once
// The bench simulator as an ECU that answers requests: given a definition, it answers the
// signature query with the definition's signature and the realtime command with the engine
// model's readings encoded as [OutputChannels] describes, in the legacy or the framed form the
// request came in. Like the firmware it imitates, once a framed request came it ignores legacy
// bytes. Pure: bytes in, bytes out, so tests drive it without a port.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/output_channels.h"
#include "definitions/tune_pages.h"
#include "simulator/sim_engine_model.h"
#include "simulator/sim_random.h"
#include "telemetry/definition_sample.h"

namespace qz::sim {

enum class AnswerFault : std::uint8_t { None, BadCrc, Short, Silent };

struct ResponderCounts {
    std::uint64_t signatures = 0;
    std::uint64_t blocks = 0;
    std::uint64_t page_reads = 0;
    std::uint64_t crc_queries = 0;
    std::uint64_t damaged = 0;  // realtime answers damaged, cut or left out on purpose
};

// The status byte a framed realtime answer starts with: MegaSquirt 3 firmware marks realtime data
// with 0x01, the others answer 0x00.
std::uint8_t default_realtime_status(const OutputChannelDefinition& definition);

class DefinitionResponder {
public:
    // `fault_share` of the realtime answers (0..1) are damaged: a wrong CRC (framed only), an
    // answer cut short, or no answer at all. Framed realtime answers start with `realtime_status`
    // (nothing: default_realtime_status of the definition).
    DefinitionResponder(std::shared_ptr<const OutputChannelDefinition> definition,
                        std::uint64_t seed, double fault_share,
                        std::optional<std::uint8_t> realtime_status = std::nullopt);

    // Takes what the workstation sent; returns the bytes to answer, possibly none. `seconds` is
    // the time since the simulator started; the engine model runs to it.
    std::string feed(std::string_view bytes, double seconds);

    // The realtime block for the engine at `seconds`, unframed.
    std::string block_at(double seconds);

    // From now on page reads and CRC queries are answered from `pages` (one string of bytes per
    // page of the layout, each of its page's size), as the firmware answers them; the same
    // fault share damages, cuts or leaves out those answers too.
    void serve_pages(TunePageLayout layout, std::vector<std::string> pages);
    const std::vector<std::string>& pages() const { return pages_; }

    const ResponderCounts& counts() const { return counts_; }
    bool framed_seen() const { return framed_seen_; }

private:
    // Where a page command's offset and count bytes sit, found by building it three times.
    struct RequestShape {
        std::size_t page = 0;  // index in the layout
        bool crc = false;
        std::string zero;  // the request with offset and count 0
        std::vector<std::size_t> offset_at;
        std::vector<std::size_t> count_at;
    };
    enum class Match { none, partial, whole };
    Match match(const RequestShape& shape, std::string_view bytes) const;
    std::uint16_t field(const std::vector<std::size_t>& at, std::string_view bytes) const;
    // The answer to a page request whose bytes are `request` (as matched), or nothing.
    std::optional<std::string> page_answer(std::string_view request, bool framed);
    AnswerFault pick_fault(bool framed);
    std::string realtime_answer(bool framed, double seconds);
    void encode_standard(Channel channel, double shown, std::vector<std::uint8_t>& block);

    std::shared_ptr<const OutputChannelDefinition> definition_;
    StandardChannelMap standard_;
    EngineModel engine_;
    TelemetryFrame frame_{};  // the engine's latest reading
    SimRandom random_;
    double fault_share_;
    std::uint8_t realtime_status_;
    std::string pending_;
    bool framed_seen_ = false;
    ResponderCounts counts_;
    std::vector<double> scratch_;
    TunePageLayout layout_;
    std::vector<std::string> pages_;
    std::vector<RequestShape> shapes_;
};

}  // namespace qz::sim

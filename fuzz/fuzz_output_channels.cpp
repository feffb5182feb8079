// Definition files come from anywhere, and the link acts on what it reads from them: any bytes
// must give a usable definition or the data error, quickly, and decoding any block with it must
// give a value or not-a-number for every channel; the gauges it suggests always have a usable
// scale, also once put in their channels' units. The input also runs as one expression.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/expression.h"
#include "definitions/gauge_configurations.h"
#include "definitions/output_channels.h"
#include "text/errors.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<qz::OutputChannelDefinition> channels;
    try {
        const qz::OutputChannelDefinition& d = channels.emplace(qz::parse_output_channels(bytes));
        check(!d.channels().empty() && d.channels().size() <= qz::MAX_OUTPUT_CHANNELS);
        check(d.block_size() >= 1 && d.block_size() <= qz::MAX_BLOCK_SIZE);
        check(!d.signature().empty() && !d.realtime_command().empty());
        // The input's own bytes as the block, shorter or longer than the declared size.
        std::vector<std::uint8_t> block(data, data + std::min(size, d.block_size() + 8));
        std::vector<double> values;
        d.decode(block, 1.5, values);
        check(values.size() == d.channels().size());
        for (double v : values) check(std::isnan(v) || std::isfinite(v));
    } catch (const qz::DataError&) {
        channels.reset();
    }
    const auto usable = [](const qz::GaugeConfiguration& g) {
        check(std::isfinite(g.low) && std::isfinite(g.high) && g.high > g.low);
        for (const std::optional<double>& limit :
             {g.low_danger, g.low_warning, g.high_warning, g.high_danger})
            check(!limit || std::isfinite(*limit));
    };
    try {
        const auto gauges = qz::read_gauge_configurations(qz::preprocess_definition(bytes));
        for (const qz::GaugeConfiguration& g : gauges) usable(g);
        if (channels)
            for (const qz::GaugeConfiguration& g : qz::gauges_in_channel_units(gauges, *channels))
                usable(g);
    } catch (const qz::DataError&) {
    }
    const std::vector<double> slots = {1.0, -2.5, 0.0, std::nan("")};
    const auto expression = qz::Expression::compile(bytes, [](std::string_view name) {
        return name.size() == 1 && name[0] >= 'a' && name[0] <= 'd'
                   ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(name[0] - 'a'))
                   : std::nullopt;
    });
    if (expression) {
        const double v = expression->evaluate(slots, 2.0);
        check(std::isnan(v) || std::isfinite(v));
    }
    return 0;
}

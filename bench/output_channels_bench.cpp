/*
 * Measures decoding one raw output block into channel values. A definition with 100 raw and 50
 * computed channels is generated as text and parsed once, then the loop decodes a block of
 * patterned bytes against it again and again. The channel count and block size are checked before
 * timing, so a definition that parsed differently ends the run with an error instead of a
 * misleading time.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/output_channels.h"
#include "text/number_format.h"

namespace {

// A definition the shape of a current Speeduino one: a 139-byte block read as 100 scalar and bit
// channels and 50 computed channels of the kinds real files hold.
std::string benchmark_definition() {
    using qz::text::integer;
    std::string out =
        "[MegaTune]\nsignature = \"bench 1\"\n[Constants]\nendianness = little\n"
        "[OutputChannels]\nochBlockSize = 139\nochGetCommand = \"r\\$tsCanId\\x30%2o%2c\"\n";
    // Moves on by the width of each scalar, five bytes for every four channels. The modulo keeps a
    // channel inside the block: a two-byte one can start at 136 at the latest and so ends at byte
    // 137.
    int offset = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string n = integer(i);
        switch (i % 4) {
            case 0:
                out += "u" + n + " = scalar, U08, " + integer(offset % 139) + ", \"%\", 1.0, 0.0\n";
                offset += 1;
                break;
            case 1:
                out +=
                    "u" + n + " = scalar, U16, " + integer(offset % 137) + ", \"rpm\", 0.1, 0.0\n";
                offset += 2;
                break;
            case 2:
                out += "u" + n + " = scalar, S16, " + integer(offset % 137) +
                       ", \"deg\", 0.5, -40.0\n";
                offset += 2;
                break;
            default:
                // Bit channels do not advance the offset, so the next U08 reads the same byte: u3
                // and u4 both use byte 5.
                out += "u" + n + " = bits, U08, " + integer(offset % 139) + ", [" + integer(i % 8) +
                       ":" + integer(i % 8) + "]\n";
                break;
        }
    }
    // %a and %b stand for raw channel numbers, %p for the computed channel just before, which
    // makes one expression depend on another's result.
    const char* shapes[] = {
        "{ u%a - 40 }",
        "{ (u%a - 40) * 1.8 + 32 }",
        "{ u%a ? (60000.0 / u%a) : 0 }",
        "{ u%a * u%b }",
        "{ u%a + (u%b << 1) }",
        "{ (u%a == 0 || u%a == 2) ? 511 : 100.0 }",
        "{ u%a / 1.60934 }",
        "{ u%a < u%b ? -u%a : u%b * 0.145038 }",
        "{ c%p * 2 }",
        "{ u%a & 15 }",
    };
    for (int i = 0; i < 50; ++i) {
        std::string shape = shapes[i % 10];
        // Each pass replaces one marker with digits, so the search runs out of markers and ends.
        // For i = 3 the shape becomes { u21 * u44 }.
        for (std::size_t at; (at = shape.find("%a")) != std::string::npos;)
            shape.replace(at, 2, integer((i * 7) % 100));
        for (std::size_t at; (at = shape.find("%b")) != std::string::npos;)
            shape.replace(at, 2, integer((i * 13 + 5) % 100));
        for (std::size_t at; (at = shape.find("%p")) != std::string::npos;)
            shape.replace(at, 2, integer(i > 0 ? i - 1 : 0));
        out += "c" + integer(i) + " = " + shape + "\n";
    }
    return out;
}

void BM_DecodeOutputBlock(benchmark::State& state) {
    const qz::OutputChannelDefinition d = qz::parse_output_channels(benchmark_definition());
    std::vector<std::uint8_t> block(139);
    // The cast keeps the low eight bits: i = 1 gives 48, while i = 7 gives 270 and is stored as
    // 14.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 37 + 11);
    std::vector<double> values;
    if (d.channels().size() != 150 || d.block_size() != 139) {
        state.SkipWithError("the benchmark definition is not 150 channels over 139 bytes");
        return;
    }
    for (auto _ : state) {
        // The same vector is passed each time, so storage it already has can be used again.
        d.decode(block, 1.0, values);
        benchmark::DoNotOptimize(values.data());
        // Changes the byte that u0 reads, so successive decodes do not see identical input; 255
        // wraps to 0.
        block[0] = static_cast<std::uint8_t>(block[0] + 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["channels"] = static_cast<double>(d.channels().size());
}
BENCHMARK(BM_DecodeOutputBlock);

}  // namespace

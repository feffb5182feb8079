// Reading a whole tune out of a simulated ECU through a line paced at 115200 baud. The wall time
// is this program's own work; the counters give what the line would take ("line_s", requests and
// framing included) against the wire time of the tune's bytes alone ("wire_s"), and their ratio.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "definitions/output_channels.h"
#include "simulator/sim_byte_link.h"
#include "simulator/sim_definition_responder.h"
#include "telemetry/tune_read.h"

namespace {

// Paces the simulated link and also gives the wire time the result is compared with, so both sides
// of the ratio use the same speed.
constexpr double BAUD = 115200;

// Definitions with the page sizes and commands of each family's own files.
const char* const SPEEDUINO_SHAPED =
    "[MegaTune]\nqueryCommand = \"Q\"\nsignature = \"speeduino 202501-bench\"\n"
    "[Constants]\nendianness = little\nnPages = 14\n"
    "pageSize = 128, 288, 288, 128, 288, 128, 240, 192, 192, 192, 288, 192, 128, 288\n"
    "pageIdentifier = \"\\x00\\x01\", \"\\x00\\x02\", \"\\x00\\x03\", \"\\x00\\x04\", "
    "\"\\x00\\x05\", \"\\x00\\x06\", \"\\x00\\x07\", \"\\x00\\x08\", \"\\x00\\x09\", "
    "\"\\x00\\x0A\", \"\\x00\\x0B\", \"\\x00\\x0C\", \"\\x00\\x0D\", \"\\x00\\x0E\"\n"
    "pageReadCommand = \"p%2i%2o%2c\"\ncrc32CheckCommand = \"d%2i\"\nblockingFactor = 256\n"
    "messageEnvelopeFormat = msEnvelope_1.0\n"
    "[OutputChannels]\nochGetCommand = \"r\\x00\\x30%2o%2c\"\nochBlockSize = 2\n"
    "rpm = scalar, U16, 0, \"rpm\", 1, 0\n";

// Sixteen equal pages of 1024 bytes, each smaller than the blocking factor of 2048. In the
// definition above, the 288-byte pages are larger than its blocking factor of 256.
const char* const MS3_SHAPED =
    "[MegaTune]\nqueryCommand = \"Q\"\nsignature = \"MS3 Format 0524.05 \"\n"
    "[Constants]\nendianness = big\nnPages = 16\n"
    "pageSize = 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, "
    "1024, 1024, 1024, 1024\n"
    "pageIdentifier = \"\\x00\\x04\", \"\\x00\\x05\", \"\\x00\\x08\", \"\\x00\\x09\", "
    "\"\\x00\\x0A\", \"\\x00\\x0B\", \"\\x00\\x0C\", \"\\x00\\x0D\", \"\\x00\\x12\", "
    "\"\\x00\\x13\", \"\\x00\\x15\", \"\\x00\\x16\", \"\\x00\\x17\", \"\\x00\\x18\", "
    "\"\\x00\\x19\", \"\\x00\\x1B\"\n"
    "pageReadCommand = \"r%2i%2o%2c\"\ncrc32CheckCommand = \"k%2i\\x00\\x00\\x00\\x04\"\n"
    "blockingFactor = 2048\nmessageEnvelopeFormat = msEnvelope_1.0\n"
    "[OutputChannels]\nochGetCommand = \"r\\x00\\x07%2o%2c\"\nochBlockSize = 2\n"
    "rpm = scalar, U16, 0, \"rpm\", 1, 0\n";

void BM_TuneRead(benchmark::State& state, const char* definition_text) {
    const qz::PreprocessedDefinition definition = qz::preprocess_definition(definition_text);
    const auto channels =
        std::make_shared<qz::OutputChannelDefinition>(qz::read_output_channels(definition));
    // The layout and the channels come from the same preprocessed text, so the responder and the
    // reader agree on pages, commands and signature.
    const qz::TunePageLayout layout = qz::read_tune_page_layout(definition);
    std::vector<std::string> pages;
    // Each page is filled to exactly the size the layout gives it, in layout order, as the
    // responder is handed the two together.
    for (const qz::TunePage& page : layout.pages) pages.emplace_back(page.size, '\x5A');
    qz::TuneReadRequest request;
    // Only a pointer is stored, so the layout has to outlive every read made with this request.
    request.layout = &layout;
    request.query_command = channels->query_command();
    request.signature = channels->signature();
    double line_seconds = 0;
    for (auto _ : state) {
        // A new responder and link for each pass, so that link.seconds() covers one read and not
        // the sum of all passes. Their construction is part of the measured time.
        qz::sim::DefinitionResponder responder(channels, 1, 0.0);
        responder.serve_pages(layout, pages);
        qz::sim::SimByteLink link(responder, BAUD);
        const qz::TuneReadOutcome outcome = qz::read_tune(request, link);
        if (!outcome.ok()) {
            // A failed outcome may carry no error text, and is then reported as cancelled.
            // SkipWithError does not leave the loop body by itself, hence the break.
            state.SkipWithError(outcome.error.value_or("cancelled").c_str());
            break;
        }
        // Overwritten by each pass, so the counters show the last successful read, or 0 if there
        // was none.
        line_seconds = link.seconds();
        benchmark::DoNotOptimize(outcome.pages.data());
    }
    // Ten bits on the line for each byte: a start bit, eight data bits and a stop bit. The first
    // definition has 2960 bytes, about 0.257 s; the second has 16384, about 1.422 s.
    const double wire_seconds = double(layout.total_bytes()) * 10.0 / BAUD;
    state.counters["bytes"] = double(layout.total_bytes());
    state.counters["line_s"] = line_seconds;
    state.counters["wire_s"] = wire_seconds;
    state.counters["line_over_wire"] = line_seconds / wire_seconds;
}

BENCHMARK_CAPTURE(BM_TuneRead, speeduino, SPEEDUINO_SHAPED)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TuneRead, ms3, MS3_SHAPED)->Unit(benchmark::kMicrosecond);

}  // namespace

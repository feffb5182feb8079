/*
 * Times the parsing of one generated tune. The text is built once before the loop, and its size is
 * reported both as a counter and as a byte rate.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "maps/tune/tune_import.h"
#include "text/number_format.h"

namespace {

// A tune of about 100 KB: twenty 24 × 24 tables among 280 scalars, as a real tune
// mixes its few tables with many settings.
std::string generated_tune() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<msq xmlns=\"urn:qz-motor-garage:bench\">\n"
        "   <versionInfo fileFormat=\"5.0\" nPages=\"20\" signature=\"QZ-Bench 1.0\"/>\n";
    for (int t = 0; t < 20; ++t) {
        const std::string n = qz::text::integer(t);
        xml += "   <page number=\"" + n + "\">\n";
        // Fourteen on each of twenty pages make the 280 scalars. The unit holds the degree sign as
        // the single byte B0, matching the declared ISO-8859-1; the literal is split after it
        // because the C would otherwise be read as another hex digit.
        for (int s = 0; s < 14; ++s)
            xml += "      <constant name=\"setting" + n + "_" + qz::text::integer(s) +
                   "\" units=\"\xB0"
                   "C\">\"Speed Density\"</constant>\n";
        xml += "      <constant cols=\"24\" digits=\"2\" name=\"table" + n +
               "\" rows=\"24\" units=\"%\">\n";
        for (int r = 0; r < 24; ++r) {
            xml += "         ";
            for (int c = 0; c < 24; ++c) {
                // Cells run from 20.00 in the first table to 135.19 in the last corner of the
                // twentieth; the t term keeps the tables from being identical.
                xml += qz::text::fixed(20.0 + r * 3.25 + c * 1.75 + t * 0.01, 2);
                xml += c + 1 < 24 ? " " : "\n";
            }
        }
        xml += "      </constant>\n   </page>\n";
    }
    xml += "</msq>\n";
    return xml;
}

void BM_TuneImport(benchmark::State& state) {
    const std::string xml = generated_tune();
    for (auto _ : state) {
        qz::TuneDocument tune = qz::parse_tune(xml);
        benchmark::DoNotOptimize(tune);
    }
    state.counters["bytes"] = static_cast<double>(xml.size());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_TuneImport)->Unit(benchmark::kMillisecond);

}  // namespace

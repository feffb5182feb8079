/*
 * Measures loading a large definition file from disk. The text is generated in memory by a fixed
 * recipe, so each run reads identical bytes, and it is written once to a temporary directory
 * before timing starts. Byte and line totals are taken from the generated text and reported beside
 * the throughput.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "definitions/ini_loader.h"
#include "support/temp_dir.h"
#include "text/number_format.h"

namespace {

// A definition the size of a real one: about 500 KB in 10,000 CR LF lines, Latin-1 bytes in
// comments and units, conditional lines, comments, repeated sections and keys.
std::string generated_definition() {
    using qz::text::integer;
    std::string out;
    out += ";-------------------------------------------------------------------------------\r\n";
    // The literal is split before the C because C is a hexadecimal digit and would otherwise be
    // taken into the \xBA escape.
    out +=
        "; Generated definition for the reader's benchmark \xB7 temperatura en \xBA"
        "C\r\n";
    out += "[MegaTune]\r\n   MTversion = 2.25\r\n   signature = \"QZBench 2024.06-r3\"\r\n";
    out += "   versionInfo = \"QZBench v3\"\r\n[TunerStudio]\r\n   iniSpecVersion = 3.64\r\n";
    const char* sections[] = {"Constants",           "OutputChannels", "Menu",
                              "UserDefined",         "CurveEditor",    "TableEditor",
                              "GaugeConfigurations", "FrontPage"};
    // The header above is eight lines, and each block adds a blank line and a section line before
    // its keys. Counting them all makes the text end at exactly 10,000 lines.
    int line = 8;
    for (int block = 0; line < 10000; ++block) {
        out += "\r\n[";
        out += sections[block % 8];
        out += "]\r\n";
        line += 2;
        // 180 is a multiple of the six line kinds, so each #if is closed within its block. The
        // last block stops after 162 keys, which is again a whole number of groups.
        for (int k = 0; k < 180 && line < 10000; ++k, ++line) {
            // k stays below 180, so numbers never collide between blocks: block 3, k = 7 gives
            // injOpen3007.
            const std::string n = integer(block * 1000 + k);
            switch (k % 6) {
                case 0:
                    out += "#if LAMBDA\r\n";
                    break;
                case 1:
                    out += "   injOpen" + n + " = scalar, U08, " + n +
                           ", \"\xB5s\", 10, 0 ; apertura\r\n";
                    break;
                case 2:
                    // Split after \xF1 for the same reason as in the header: the following a is a
                    // hexadecimal digit.
                    out += "   ; comment line about sensor " + n + ": se\xF1" +
                           "al y c\xE1lculo del sensor\r\n";
                    break;
                case 3:
                    out += "   veTable" + n + " = array, U08, " + n +
                           ", [16x16], \"%\", 1.0, 0.0, 0.0, 255.0, 0 ; tabla VE\r\n";
                    break;
                case 4:
                    out += "#endif\r\n";
                    break;
                default:
                    // This key carries no number, so it recurs 30 times in a full block and gives
                    // the reader its repeated keys.
                    out += "   rpmBins = array, U08, " + n +
                           ", [16], \"RPM\", 100.0, 0.0, 100, 25500 ; eje\r\n";
                    break;
            }
        }
    }
    return out;
}

void BM_IniLoad(benchmark::State& state) {
    qz::test::TempDir dir;
    const auto path = dir.file("generated.ini");
    const std::string bytes = generated_definition();
    qz::test::write_file_bytes(path, bytes);
    std::size_t lines = 0;
    for (char c : bytes) lines += c == '\n';
    for (auto _ : state) {
        auto definition = qz::load_definition(path);
        benchmark::DoNotOptimize(definition);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_IniLoad)->Unit(benchmark::kMillisecond);

}  // namespace

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>
#include <vector>

#include "telemetry/obd/elm327_answer.h"
#include "telemetry/obd/obd_pids.h"

namespace {

// Answers of the kind a poll round gets, headers on, spaces off: several parameters in one
// answer, two ECUs, a wide-range sensor and a silent parameter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ANSWERS{{
    {"010C0D0B11050F1", "7E8100E410C1AF80D32\r7E8210B231133057B0F\r7E82241000000000000\r\r>"},
    {"0124", "7E806412480008000\r\r>"},
    {"010E42", "7E806410E8C42319C\r7E904410E8C\r\r>"},
    {"015C", "NO DATA\r\r>"},
}};

// As the poller decodes: one list of values kept from answer to answer.
void BM_ObdDecode(benchmark::State& state) {
    std::size_t i = 0;
    std::vector<qz::obd::PidValues> values;
    for (auto _ : state) {
        const auto& [request, printed] = ANSWERS[i++ & 3];
        const auto answer = qz::obd::parse_answer(printed, request, qz::obd::Bus::Can11, true);
        qz::Sample sample;
        for (const auto& m : answer.messages) {
            qz::obd::decode_answer(m.data, values);
            for (const auto& v : values) qz::obd::fill_standard(sample, v);
        }
        benchmark::DoNotOptimize(sample);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ObdDecode);

}  // namespace

// What an ELM327 adapter prints, as the OBD link reads it: the answer text under every bus and
// header setting, then the parameter walk over each message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "telemetry/obd/elm327_answer.h"
#include "telemetry/obd/obd_pids.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view printed(reinterpret_cast<const char*>(data), size);
    using qz::obd::Bus;
    for (Bus bus : {Bus::Unknown, Bus::Can11, Bus::Can29, Bus::Legacy}) {
        for (bool headers : {true, false}) {
            const auto answer = qz::obd::parse_answer(printed, "0100", bus, headers);
            if (!answer.messages.empty() && answer.status != qz::obd::AdapterStatus::Ok)
                std::abort();
            for (const auto& m : answer.messages) {
                if (m.data.size() > size) std::abort();
                for (bool mode2 : {false, true}) {
                    for (const auto& v : qz::obd::decode_answer(m.data, mode2)) {
                        if (!std::isfinite(v.value[0])) std::abort();
                        qz::Sample s;
                        qz::obd::fill_standard(s, v);
                    }
                }
            }
        }
    }
    return 0;
}

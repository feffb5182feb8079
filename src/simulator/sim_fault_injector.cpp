#include "simulator/sim_fault_injector.h"

#include <algorithm>
#include <array>
#include <vector>

#include "text/clamp.h"

namespace qz::sim {

namespace {

constexpr std::array<std::string_view, 3> STRAY_TEXTS = {"+CONNECTED", "CONNECTED", "OK+CONN"};

// Where each of the six fields starts and ends.
struct Fields {
    std::array<std::size_t, 6> begin{};
    std::array<std::size_t, 6> end{};
};

bool split_six(std::string_view line, Fields& out) {
    std::size_t field = 0;
    out.begin[0] = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ',') continue;
        if (field == 5) return false;
        out.end[field] = i;
        out.begin[++field] = i + 1;
    }
    if (field != 5) return false;
    out.end[5] = line.size();
    return true;
}

// A byte that can never be part of valid UTF-8 here: continuation bytes (never after a lead
// byte, since no valid lead byte is ever written), the overlong leads C0 and C1, and F5..FF.
char invalid_utf8_byte(SimRandom& random) {
    static constexpr std::array<unsigned char, 4> LEADS = {0xC0, 0xC1, 0xFE, 0xFF};
    if (random.below(2) == 0) return static_cast<char>(0x80 + random.below(0x40));
    return static_cast<char>(LEADS[random.below(LEADS.size())]);
}

}  // namespace

FaultInjector::FaultInjector(std::uint64_t seed, double share)
    : random_(seed), share_(clamp(share, 0.0, 1.0)) {}

Emission FaultInjector::apply(std::string_view line, std::string_view line_end) {
    Emission out;
    Fields fields;
    // Drawn for every line, damaged or not, so that the same seed picks the same lines.
    const bool damage = random_.uniform() < share_;
    if (!damage || !split_six(line, fields)) {
        out.bytes.reserve(line.size() + line_end.size());
        out.bytes.append(line).append(line_end);
        return out;
    }
    const auto kind = static_cast<LineFault>(1 + random_.below(5));
    out.fault = kind;
    std::string& b = out.bytes;
    switch (kind) {
        case LineFault::Cut: {
            // Cut after the first comma and no later than the last one: each piece keeps at
            // most four commas, five fields, and cannot be read as a frame.
            const std::size_t first = fields.end[0];
            const std::size_t last = fields.end[4];
            const std::size_t at = first + 1 + random_.below(last - first);
            b.append(line.substr(0, at)).append(line_end);
            b.append(line.substr(at)).append(line_end);
            break;
        }
        case LineFault::NotUtf8: {
            const std::size_t k = random_.below(6);
            const std::size_t noise = 1 + random_.below(3);
            b.append(line.substr(0, fields.begin[k]));
            for (std::size_t i = 0; i < noise; ++i) b += invalid_utf8_byte(random_);
            b.append(line.substr(fields.end[k])).append(line_end);
            break;
        }
        case LineFault::MissingField: {
            const std::size_t k = random_.below(6);
            // The field goes with the comma after it (the comma before it for the last one).
            const std::size_t from = k == 5 ? fields.end[4] : fields.begin[k];
            const std::size_t to = k == 5 ? line.size() : fields.begin[k + 1];
            b.append(line.substr(0, from)).append(line.substr(to)).append(line_end);
            break;
        }
        case LineFault::DecimalComma:
            // Such firmware separates fields with semicolons, so the first or the second field
            // holds one and the line is no frame.
            for (char c : line) b += c == '.' ? ',' : c == ',' ? ';' : c;
            b.append(line_end);
            break;
        case LineFault::StrayText: {
            const std::size_t at = random_.below(line.size() + 1);
            b.append(line.substr(0, at))
                .append(STRAY_TEXTS[random_.below(STRAY_TEXTS.size())])
                .append(line.substr(at))
                .append(line_end);
            break;
        }
        case LineFault::None:
            break;
    }
    return out;
}

}  // namespace qz::sim

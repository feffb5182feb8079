// What an ECU answers to a tune read comes from the wire: any bytes, cut anywhere, must end the
// read with the pages or a Spanish reason, never a crash or a read without end.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "definitions/tune_pages.h"
#include "telemetry/tune_read.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr const char* DEFINITION =
    "[Constants]\n"
    "endianness = big\n"
    "pageSize = 40, 24\n"
    "pageIdentifier = \"\\x00\\x04\", \"\\x00\\x05\"\n"
    "pageReadCommand = \"r%2i%2o%2c\", \"r%2i%2o%2c\"\n"
    "crc32CheckCommand = \"k%2i\\x00\\x00\\x00\\x04\", \"k%2i\\x00\\x00\\x00\\x04\"\n"
    "blockingFactor = 16\n"
    "blockReadTimeout = 100\n";

// The ECU's side is the fuzz input: the first byte chooses the framing, the rest is handed out
// in pieces whose sizes the input's own bytes choose.
class FuzzLink : public qz::ByteLink {
public:
    explicit FuzzLink(std::string_view answers) : answers_(answers) {}
    bool send(std::string_view) override { return ++sends_ < 10000; }
    std::string receive(std::size_t at_most, std::chrono::milliseconds wait) override {
        if (answers_.empty() || at_most == 0) {
            clock_ += wait;
            return {};
        }
        const std::size_t piece =
            std::min({at_most, answers_.size(), std::size_t(1 + std::uint8_t(answers_[0]) % 64)});
        std::string out(answers_.substr(0, piece));
        answers_.remove_prefix(piece);
        clock_ += std::chrono::milliseconds(1);
        return out;
    }
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::time_point(clock_);
    }
    void pause(std::chrono::milliseconds how_long) override { clock_ += how_long; }

private:
    std::string_view answers_;
    std::chrono::milliseconds clock_{0};
    int sends_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static qz::TunePageLayout layout = [] {
        return qz::read_tune_page_layout(qz::preprocess_definition(DEFINITION));
    }();
    layout.framing = (data[0] & 1) ? qz::Framing::Envelope : qz::Framing::Legacy;
    qz::TuneReadRequest request;
    request.layout = &layout;
    request.query_command = "Q";
    request.signature = "MS3 Format 0524.05";
    FuzzLink link(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const qz::TuneReadOutcome outcome = qz::read_tune(request, link);
    if (outcome.ok()) {
        check(outcome.pages.size() == layout.pages.size());
        for (std::size_t i = 0; i < outcome.pages.size(); ++i)
            check(outcome.pages[i].size() == layout.pages[i].size);
    } else {
        check(outcome.error.has_value());
    }
    return 0;
}

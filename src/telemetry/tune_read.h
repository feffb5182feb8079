#pragma once
// Reading the whole tune out of an ECU, as its definition describes: the signature query, then
// every page in pieces of at most the blocking factor, then the page's CRC32 compared with the
// CRC32 of the bytes read. A page whose answer is short, late, damaged or refused, or whose CRC
// differs, is read again (three tries in all); then the read stops with a Spanish message naming
// the page. Nothing but the signature query, the page reads and the CRC queries is ever sent.
//
// The rules are kept apart from the port: they talk to a ByteLink, which the serial transport,
// the tests and the benchmarks each provide.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/tune_pages.h"

namespace qz {

// Bytes out, bytes in.
class ByteLink {
public:
    virtual ~ByteLink() = default;
    // False when the port failed.
    virtual bool send(std::string_view bytes) = 0;
    // What arrives within `wait`, at most `at_most` bytes; returns as soon as some bytes came,
    // empty when none did.
    virtual std::string receive(std::size_t at_most, std::chrono::milliseconds wait) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void pause(std::chrono::milliseconds how_long) = 0;
};

struct PageReadResult {
    int page = 0;  // as the definition counts them, from 1
    std::size_t size = 0;
    std::uint32_t crc32 = 0;  // of the bytes read
    bool ok = false;
    bool crc_checked = false;  // the ECU was asked and agreed
    int tries = 0;
};

struct TuneReadProgress {
    int page = 0;  // the page being read, from 1
    int pages = 0;
    std::size_t bytes = 0;  // read so far, of all pages
    std::size_t total = 0;
};

struct TuneReadOutcome {
    std::string signature;           // the ECU's answer, as text
    std::vector<std::string> pages;  // the bytes of each page, in layout order
    std::vector<PageReadResult> results;
    std::optional<std::string> error;  // why the read stopped, in Spanish
    bool cancelled = false;
    std::uint64_t requests = 0;

    bool ok() const { return !error && !cancelled; }
};

struct TuneReadRequest {
    const TunePageLayout* layout = nullptr;
    std::string query_command;  // legacy bytes of the signature query
    std::string signature;      // the definition's
    int tries = 3;
};

// Reads every page. `progress` is told after each piece; returning false cancels between pieces.
TuneReadOutcome read_tune(const TuneReadRequest& request, ByteLink& link,
                          const std::function<bool(const TuneReadProgress&)>& progress = {});

// Signatures compared as tuners meet them: NULs and blanks at either end do not count.
bool same_signature(std::string_view a, std::string_view b);

}  // namespace qz

/*
 * Reads an ECU's pages over a ByteLink with one request outstanding at a time, and stops with a
 * reason at the first page that stays unreadable. read_tune checks the signature, then loops over
 * pages, tries and pieces, while Exchange sends each request and sorts its answer into data or a
 * Problem, for framed and legacy links alike. Raw legacy answers carry nothing that ties them to a
 * request, so leftovers must be drained before a new try. The request counter lives in the outcome
 * and is shared with Exchange by reference.
 */
#include "telemetry/tune_read.h"

#include <algorithm>

#include "telemetry/ms_envelope.h"
#include "text/number_format.h"

namespace qz {

namespace {

using std::chrono::milliseconds;

// A legacy signature has no length of its own: it ends when the ECU stops sending.
constexpr milliseconds SIGNATURE_QUIET{60};
// After a failed try, what the ECU still sends of it is let go before the next.
constexpr milliseconds SETTLE{50};
// Both the CRC that closes a frame and the ECU's answer to a page CRC query have this length.
constexpr std::size_t CRC_BYTES = 4;

// silent means no byte came in time, cut that some but not enough did, damaged that the frame was
// invalid or empty, refused that a valid frame carried an error status, and port that sending
// failed. Only port rules out another try.
enum class Problem { none, silent, cut, damaged, refused, port };

// Look at problem before data: a legacy answer that was cut still holds its partial bytes. The
// status is filled in by framed answers only.
struct Answer {
    Problem problem = Problem::none;
    std::string data;
    std::uint8_t status = 0;
};

std::string hex_byte(std::uint8_t value) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 0xF];
}

std::string hex_crc(std::uint32_t value) {
    std::string out = "0x";
    // Starting at shift 28 always gives eight digits, so 0x1F is shown as 0x0000001F.
    for (int shift = 28; shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(value >> shift) & 0xF];
    return out;
}

std::string why(const Answer& answer) {
    switch (answer.problem) {
        case Problem::silent:
            return "la ECU no contesta";
        case Problem::cut:
            return "la respuesta llega incompleta";
        case Problem::damaged:
            return "la respuesta llega dañada";
        case Problem::refused:
            return "la ECU rechaza la petición (código " + hex_byte(answer.status) + ")";
        case Problem::port:
            return "el puerto falló";
        case Problem::none:
            break;
    }
    return {};
}

class Exchange {
public:
    Exchange(ByteLink& link, const TunePageLayout& layout, std::uint64_t& requests)
        : link_(link), layout_(layout), requests_(requests) {}

    // Discards only what has already arrived, since it does not wait. That is why a failed try
    // pauses for SETTLE first.
    void drain() {
        while (!link_.receive(4096, milliseconds(0)).empty()) {
        }
    }

    // Sends one request and returns its answer's data: exactly `expected` bytes, or for a
    // legacy answer of unknown length (`expected` 0) what came until the ECU went quiet.
    Answer ask(const std::string& request, std::size_t expected) {
        // Counted before sending, so a request that fails is included.
        ++requests_;
        Answer answer;
        const bool framed = layout_.framing == Framing::Envelope;
        if (!link_.send(framed ? frame_payload(request) : request)) {
            answer.problem = Problem::port;
            return answer;
        }
        // One deadline covers the whole answer; bytes that trickle in do not extend it.
        const auto deadline = link_.now() + layout_.block_read_timeout;
        return framed ? framed_answer(deadline) : legacy_answer(expected, deadline);
    }

private:
    milliseconds left(std::chrono::steady_clock::time_point deadline) {
        // Rounded up: a wait of less than a millisecond must still wait, or nothing moves on.
        const auto rest = std::chrono::ceil<milliseconds>(deadline - link_.now());
        // A deadline already passed gives 0, which still picks up buffered bytes, instead of a
        // negative wait.
        return std::max(rest, milliseconds(0));
    }

    // With a known length, reads until that many bytes are in or the deadline passes. With
    // expected 0, the first byte may take until the deadline, and after that a gap of
    // SIGNATURE_QUIET ends the answer normally.
    Answer legacy_answer(std::size_t expected, std::chrono::steady_clock::time_point deadline) {
        Answer answer;
        std::string& bytes = answer.data;
        while (expected == 0 || bytes.size() < expected) {
            const milliseconds wait = expected == 0 && !bytes.empty()
                                          ? std::min(SIGNATURE_QUIET, left(deadline))
                                          : left(deadline);
            const std::string got =
                link_.receive(expected == 0 ? 256 : expected - bytes.size(), wait);
            if (got.empty()) {
                if (expected == 0 && !bytes.empty()) return answer;
                if (link_.now() >= deadline) break;
                // An empty receive before the deadline is not yet a failure, so the wait goes on
                // with the time left.
                continue;
            }
            bytes += got;
            // Bounds an answer from a device that never goes quiet; what came so far is still
            // returned without a problem.
            if (expected == 0 && bytes.size() > 1024) break;
        }
        if (bytes.empty())
            answer.problem = Problem::silent;
        else if (expected != 0 && bytes.size() < expected)
            answer.problem = Problem::cut;
        return answer;
    }

    // Parses everything received so far again after each receive, and asks only for the bytes the
    // current frame still lacks, so it does not read into whatever follows.
    Answer framed_answer(std::chrono::steady_clock::time_point deadline) {
        Answer answer;
        std::string bytes;
        while (true) {
            // The extra byte is the status that precedes the page data in the payload.
            const FrameReading frame = read_frame(bytes, MAX_PAGE_SIZE + 1);
            if (frame.state == FrameState::Complete) {
                if (frame.payload.empty()) {
                    answer.problem = Problem::damaged;
                    return answer;
                }
                answer.status = static_cast<std::uint8_t>(frame.payload[0]);
                if (is_error(frame_status(answer.status))) {
                    answer.problem = Problem::refused;
                    return answer;
                }
                // With the status byte removed, the data has the same form as a legacy answer, and
                // read_tune can treat both alike.
                answer.data = std::string(frame.payload.substr(1));
                return answer;
            }
            if (frame.state != FrameState::Incomplete) {
                answer.problem = Problem::damaged;
                return answer;
            }
            // Until the two length bytes are in, only they are asked for. Their value is
            // big-endian: 0x01 0x01 means 257 payload bytes, so need is 2 + 257 + 4 = 263, and
            // with 10 bytes in hand the next receive asks for 253.
            std::size_t need = 2;
            if (bytes.size() >= 2)
                need = 2 + ((std::size_t(std::uint8_t(bytes[0])) << 8) | std::uint8_t(bytes[1])) +
                       CRC_BYTES;
            if (link_.now() >= deadline && bytes.size() < need) break;
            const std::string got = link_.receive(need - bytes.size(), left(deadline));
            if (got.empty() && link_.now() >= deadline) break;
            bytes += got;
        }
        answer.problem = bytes.empty() ? Problem::silent : Problem::cut;
        return answer;
    }

    ByteLink& link_;
    const TunePageLayout& layout_;
    std::uint64_t& requests_;
};

// Keeps at most 64 characters and turns anything outside printable ASCII into '?', so arbitrary
// ECU bytes can go into an error message.
std::string printable(std::string_view answer) {
    std::string out;
    for (char c : answer) {
        if (out.size() >= 64) break;
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

// Returns a view into the argument, whose storage must outlive the result.
std::string_view trimmed_signature(std::string_view text) {
    const auto blank = [](char c) {
        return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool same_signature(std::string_view a, std::string_view b) {
    return trimmed_signature(a) == trimmed_signature(b);
}

TuneReadOutcome read_tune(const TuneReadRequest& request, ByteLink& link,
                          const std::function<bool(const TuneReadProgress&)>& progress) {
    TuneReadOutcome outcome;
    const TunePageLayout& layout = *request.layout;
    Exchange exchange(link, layout, outcome.requests);
    // Bytes left from earlier traffic would otherwise be taken as the start of the signature.
    exchange.drain();

    const Answer signature = exchange.ask(request.query_command, 0);
    if (signature.problem != Problem::none) {
        outcome.error =
            "No se pudo leer el tune: la consulta de firma falló (" + why(signature) + ")";
        return outcome;
    }
    // Kept as the ECU sends it but for its NULs: real tunes carry a signature's trailing blank.
    std::string_view answered = signature.data;
    while (!answered.empty() && answered.back() == '\0') answered.remove_suffix(1);
    outcome.signature = std::string(answered);
    if (!same_signature(signature.data, request.signature)) {
        outcome.error = "La ECU contesta «" + printable(trimmed_signature(signature.data)) +
                        "» y la definición es de «" +
                        printable(trimmed_signature(request.signature)) + "»: no se lee el tune";
        return outcome;
    }

    TuneReadProgress seen;
    seen.pages = static_cast<int>(layout.pages.size());
    seen.total = layout.total_bytes();
    // A blocking factor of 0 would give pieces of no bytes, and the offset would never advance.
    const std::size_t piece = std::max<std::size_t>(1, layout.blocking_factor);
    for (const TunePage& page : layout.pages) {
        seen.page = page.number;
        PageReadResult result;
        result.page = page.number;
        result.size = page.size;
        std::string bytes;
        std::string failure;
        const std::size_t before = seen.bytes;
        // At least one try is made even if the request asks for 0. A success leaves by break, so
        // result.tries is then the number of the try that worked.
        for (result.tries = 1; result.tries <= std::max(1, request.tries); ++result.tries) {
            bytes.clear();
            // A retry reads the page from its start, so the reported progress falls back to where
            // the page began.
            seen.bytes = before;
            failure.clear();
            bool port_failed = false;
            for (std::size_t offset = 0; offset < page.size && failure.empty();) {
                // The last piece may be shorter: a page of 1000 bytes with pieces of 256 is read
                // as 256, 256, 256 and 232.
                const std::size_t count = std::min(piece, page.size - offset);
                const Answer answer = exchange.ask(layout.read_request(page, offset, count), count);
                // A framed answer can be valid and still have another length than asked, because
                // Exchange does not compare it with the expected size.
                if (answer.problem == Problem::none && answer.data.size() != count) {
                    failure = "la respuesta no tiene los bytes pedidos";
                } else if (answer.problem != Problem::none) {
                    failure = why(answer);
                    port_failed = answer.problem == Problem::port;
                } else {
                    bytes += answer.data;
                    offset += count;
                    seen.bytes += count;
                    // Cancelling drops the page in progress: it appears in neither pages nor
                    // results, and no error is set.
                    if (progress && !progress(seen)) {
                        outcome.cancelled = true;
                        return outcome;
                    }
                }
            }
            if (failure.empty()) {
                result.crc32 = crc32(bytes);
                const std::string ask_crc = layout.crc_request(page);
                // Without a CRC query the page is accepted as read, and crc_checked stays false.
                if (ask_crc.empty()) break;
                const Answer answer = exchange.ask(ask_crc, CRC_BYTES);
                if (answer.problem != Problem::none || answer.data.size() != CRC_BYTES) {
                    failure = answer.problem != Problem::none
                                  ? why(answer)
                                  : "la respuesta de CRC no tiene 4 bytes";
                    port_failed = answer.problem == Problem::port;
                } else {
                    std::uint32_t ecu = 0;
                    // The most significant byte comes first: 12 34 56 78 becomes 0x12345678. The
                    // cast keeps a byte of 0x80 or more from being sign-extended over the bits
                    // already gathered.
                    for (char c : answer.data) ecu = (ecu << 8) | std::uint8_t(c);
                    if (ecu == result.crc32) {
                        result.crc_checked = true;
                        break;
                    }
                    failure = "el CRC de la ECU (" + hex_crc(ecu) +
                              ") no coincide con el de lo leído (" + hex_crc(result.crc32) + ")";
                }
            }
            if (port_failed) break;
            link.pause(SETTLE);
            exchange.drain();
        }
        if (!failure.empty()) {
            // When all tries are used up, the loop counter stands one past the limit: with 3 tries
            // it ends at 4 and is reported as 3.
            result.tries = std::min(result.tries, std::max(1, request.tries));
            // The failed page is recorded with ok false but its bytes are not kept, so results is
            // then one longer than pages.
            outcome.results.push_back(result);
            outcome.error = "No se pudo leer la página " + text::integer(page.number) +
                            " del tune tras " + text::integer(result.tries) +
                            (result.tries == 1 ? " intento: " : " intentos: ") + failure;
            return outcome;
        }
        result.ok = true;
        outcome.results.push_back(result);
        outcome.pages.push_back(std::move(bytes));
    }
    return outcome;
}

}  // namespace qz

/*
 * Turns a definition's page settings into a layout and builds the raw bytes of the requests from
 * it. read_tune_page_layout settles the page count, command lists, byte order and timing first,
 * then makes one page per size and fills its templates once as a trial. The byte order has to be
 * known before the pages are made, because identifiers are turned into bytes with it. read_request
 * and crc_request both go through page_command_bytes, which puts in the identifier itself and
 * leaves the other codes to command_bytes.
 */
#include "definitions/tune_pages.h"

#include <algorithm>
#include <cmath>

#include "definitions/ini_text.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

std::string page_name(int number) {
    return "la página " + text::integer(number);
}

// The i-th entry of a per-page list; a list shorter than the pages repeats its last entry, as
// files that give one command for all pages mean.
std::string entry(const std::vector<std::string_view>& list, std::size_t i) {
    if (list.empty()) return {};
    // With two commands and four pages, i = 2 and i = 3 are both cut back to index 1.
    return std::string(unquoted(list[std::min(i, list.size() - 1)]));
}

// Only the first field of the setting counts. A missing, unreadable or non-finite value gives
// nothing, so callers keep their defaults and never convert a NaN or an infinity to an integer.
std::optional<double> number_setting(const PreprocessedDefinition& definition,
                                     std::string_view key) {
    const auto value = definition.value_of({"Constants"}, key);
    if (!value) return std::nullopt;
    const auto fields = split_fields(*value);
    if (fields.empty()) return std::nullopt;
    const auto number = text::parse_decimal(unquoted(fields.front()));
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

}  // namespace

// The pointer leads into `pages`, so it stops being valid when that vector is changed or the
// layout goes away.
const TunePage* TunePageLayout::find(int number) const {
    for (const TunePage& page : pages)
        if (page.number == number) return &page;
    return nullptr;
}

std::size_t TunePageLayout::total_bytes() const {
    std::size_t total = 0;
    for (const TunePage& page : pages) total += page.size;
    return total;
}

// Offset and count travel as 16 bits, and the casts drop anything above 65535. Callers must stay
// within the page, whose limit of 65000 bytes fits.
std::string TunePageLayout::read_request(const TunePage& page, std::size_t offset,
                                         std::size_t count) const {
    return page_command_bytes(page.read_command, page.identifier, endianness,
                              static_cast<std::uint16_t>(offset),
                              static_cast<std::uint16_t>(count));
}

std::string TunePageLayout::crc_request(const TunePage& page) const {
    if (page.crc_command.empty()) return {};
    // The two zeros fill the offset and count, which a CRC request over a whole page does not
    // need.
    return page_command_bytes(page.crc_command, page.identifier, endianness, 0, 0);
}

std::string page_command_bytes(std::string_view text, std::string_view identifier,
                               Endianness endianness, std::uint16_t offset, std::uint16_t count) {
    // "%2i" is filled here; the rest of the template is what the realtime command is made of.
    std::string out;
    // For "p%2i%2o%2c" the first piece is "p", the identifier follows, `from` becomes 4 and the
    // last piece is "%2o%2c". The identifier is appended as finished bytes, so a "%" inside it is
    // not read as a template code.
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find("%2i", from);
        const std::string_view piece =
            text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
        if (!piece.empty()) out += command_bytes(piece, endianness, offset, count);
        if (at == std::string_view::npos) break;
        out += identifier;
        from = at + 3;
    }
    return out;
}

TunePageLayout read_tune_page_layout(const PreprocessedDefinition& definition) {
    TunePageLayout layout;
    const auto sizes_text = definition.value_of({"Constants"}, "pageSize");
    if (!sizes_text) throw DataError("La definición no describe las páginas del tune (pageSize)");
    const std::vector<std::string_view> sizes = split_fields(*sizes_text);
    std::size_t count = sizes.size();
    if (const auto pages = number_setting(definition, "nPages")) {
        if (*pages < 1 || *pages > double(MAX_PAGES) || std::trunc(*pages) != *pages)
            throw DataError("nPages no es un número de páginas válido");
        // nPages can only lower the count: 2 with three sizes gives two pages, 5 with two sizes
        // still gives two. The check above comes first so that the cast gets a whole number in
        // range.
        count = std::min(count, static_cast<std::size_t>(*pages));
    }
    // Still needed after the nPages check, since without that setting the count comes straight
    // from the list of sizes.
    if (count == 0 || count > MAX_PAGES)
        throw DataError("La definición no describe las páginas del tune (pageSize)");

    // Each list's text is kept here: the fields are views into it.
    const auto text_of = [&](std::string_view key) {
        return definition.value_of({"Constants"}, key).value_or(std::string());
    };
    const std::string identifiers_text = text_of("pageIdentifier");
    const std::string reads_text = text_of("pageReadCommand");
    const std::string crcs_text = text_of("crc32CheckCommand");
    // An absent key must give an empty list, whatever split_fields makes of empty text, because
    // the checks on `reads` and `crcs` test for that.
    const auto list = [](const std::string& text) {
        return text.empty() ? std::vector<std::string_view>{} : split_fields(text);
    };
    const std::vector<std::string_view> identifiers = list(identifiers_text);
    const std::vector<std::string_view> reads = list(reads_text);
    const std::vector<std::string_view> crcs = list(crcs_text);
    if (reads.empty())
        throw DataError("La definición no dice cómo leer las páginas del tune (pageReadCommand)");

    if (const auto endian =
            definition.value_of({"Constants", "OutputChannels", "MegaTune"}, "endianness"))
        layout.endianness = unquoted(*endian) == "big" ? Endianness::Big : Endianness::Little;
    if (const auto envelope = definition.value_of(
            {"Constants", "MegaTune", "TunerStudio", "OutputChannels"}, "messageEnvelopeFormat"))
        if (unquoted(*envelope) == "msEnvelope_1.0") layout.framing = Framing::Envelope;
    // A factor below 1 is ignored and the default stays; a larger one is capped before the cast,
    // so it fits the integer.
    if (const auto factor = number_setting(definition, "blockingFactor"); factor && *factor >= 1)
        layout.blocking_factor = static_cast<std::size_t>(std::min(*factor, double(MAX_PAGE_SIZE)));
    // Clamped to between 50 ms and one minute before the cast; fractions of a millisecond are
    // dropped.
    if (const auto ms = number_setting(definition, "blockReadTimeout"))
        layout.block_read_timeout =
            std::chrono::milliseconds(static_cast<long>(std::clamp(*ms, 50.0, 60000.0)));
    if (const auto ms = number_setting(definition, "pageActivationDelay"))
        layout.page_activation_delay =
            std::chrono::milliseconds(static_cast<long>(std::clamp(*ms, 0.0, 10000.0)));

    for (std::size_t i = 0; i < count; ++i) {
        TunePage page;
        page.number = static_cast<int>(i) + 1;
        const auto size = small_integer(unquoted(sizes[i]));
        if (!size || *size > int(MAX_PAGE_SIZE))
            throw DataError("pageSize de " + page_name(page.number) +
                            " no es válido: " + std::string(sizes[i]));
        page.size = static_cast<std::size_t>(*size);
        const std::string identifier = entry(identifiers, i);
        page.identifier = command_bytes(identifier, layout.endianness, 0, 0);
        page.read_command = entry(reads, i);
        page.crc_command = entry(crcs, i);
        // Build both once now, so a command this program cannot fill is refused at load time.
        if (page.size > 0) {
            layout.read_request(page, 0, 1);
            layout.crc_request(page);
        }
        layout.pages.push_back(std::move(page));
    }
    // A missing CRC command is only a warning, since the pages can still be read without it.
    if (crcs.empty())
        layout.warnings.push_back(
            "La definición no da una orden de CRC de página: lo leído no se puede comprobar");
    return layout;
}

}  // namespace qz

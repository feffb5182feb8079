#pragma once
// How a definition says the ECU's tune is read: the pages of [Constants] (their sizes and
// identifiers), the command that reads a piece of a page and the one that asks for a page's
// CRC32, the largest piece one request may ask for, the byte order of offsets and counts, and the
// timing. Only reading: the commands that change an ECU are not taken from the file here.
//
//   nPages            = 2
//   pageSize          = 128, 288
//   pageIdentifier    = "\$tsCanId\x01", "\$tsCanId\x02"
//   pageReadCommand   = "p%2i%2o%2c", "p%2i%2o%2c"
//   crc32CheckCommand = "d%2i", "d%2i"
//   blockingFactor    = 256
//
// "%2i" stands for the page's identifier bytes, "%2o" and "%2c" for the offset and the count as
// two bytes in the definition's byte order.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "definitions/ini_preprocessor.h"
#include "definitions/output_channels.h"

namespace qz {

// A page may not be larger than a framed answer can carry.
inline constexpr std::size_t MAX_PAGE_SIZE = 65000;
inline constexpr std::size_t MAX_PAGES = 256;
// Without a blockingFactor, a piece small enough for any firmware's serial buffer.
inline constexpr std::size_t DEFAULT_BLOCKING_FACTOR = 128;

struct TunePage {
    int number = 0;            // as the definition counts them, from 1
    std::size_t size = 0;      // bytes
    std::string identifier;    // the bytes "%2i" stands for
    std::string read_command;  // the file's template, still with its % codes
    std::string crc_command;   // empty when the definition gives none
};

struct TunePageLayout {
    std::vector<TunePage> pages;
    Endianness endianness = Endianness::Little;
    Framing framing = Framing::Legacy;
    std::size_t blocking_factor = DEFAULT_BLOCKING_FACTOR;
    std::chrono::milliseconds block_read_timeout = DEFAULT_BLOCK_READ_TIMEOUT;
    std::chrono::milliseconds page_activation_delay{0};
    std::vector<std::string> warnings;  // in Spanish

    const TunePage* find(int number) const;
    std::size_t total_bytes() const;

    // The legacy bytes (before any framing) asking for `count` bytes of `page` from `offset`.
    std::string read_request(const TunePage& page, std::size_t offset, std::size_t count) const;
    // The legacy bytes asking for the page's CRC32; empty when the definition has no such command.
    std::string crc_request(const TunePage& page) const;
};

// The definition's page layout. DataError (Spanish) when it declares no pages, sizes beyond
// MAX_PAGE_SIZE or more than MAX_PAGES pages, or no read command, or a command this program
// cannot build.
TunePageLayout read_tune_page_layout(const PreprocessedDefinition& definition);

// A command template with "%2i" filled by `identifier` and "%2o", "%2c" by offset and count.
// DataError for what cannot be built.
std::string page_command_bytes(std::string_view text, std::string_view identifier,
                               Endianness endianness, std::uint16_t offset, std::uint16_t count);

}  // namespace qz

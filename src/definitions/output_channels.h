#pragma once
// What a definition says about the ECU's live data: the [OutputChannels] layout of the realtime
// block, the commands that ask for it and for the signature, the byte order and the framing.
// Read once when a definition is loaded; decoding a block then costs a few microseconds.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/expression.h"
#include "definitions/ini_preprocessor.h"

namespace qz {

enum class ChannelForm : std::uint8_t { Scalar, Bits, Computed };
enum class RawType : std::uint8_t { U08, S08, U16, S16, U32, S32, F32 };
enum class Endianness : std::uint8_t { Little, Big };
enum class Framing : std::uint8_t { Legacy, Envelope };

struct OutputChannel {
    std::string name;   // exactly as the file spells it
    std::string units;  // "" when the file gives none or computes them
    ChannelForm form = ChannelForm::Scalar;
    RawType type = RawType::U08;
    std::uint32_t offset = 0;
    double scale = 1.0;  // value = (raw + translate) × scale
    double translate = 0.0;
    std::uint8_t bit_low = 0;  // bits: [bit_low:bit_high]
    std::uint8_t bit_high = 0;
    bool readable = true;  // false: the file gives it a form this program cannot compute
};

// The largest realtime block accepted: the framed answer's length field has two bytes.
inline constexpr std::size_t MAX_BLOCK_SIZE = 65534;
inline constexpr std::size_t MAX_OUTPUT_CHANNELS = 4096;
inline constexpr std::chrono::milliseconds DEFAULT_BLOCK_READ_TIMEOUT{1000};

class OutputChannelDefinition {
public:
    const std::vector<OutputChannel>& channels() const { return channels_; }
    // The index of the channel of that exact name, or nothing.
    std::optional<std::size_t> index_of(std::string_view name) const;

    std::size_t block_size() const { return block_size_; }
    const std::string& signature() const { return signature_; }
    const std::string& query_command() const { return query_command_; }
    // The realtime command for the whole block, ready to send (legacy bytes, before any framing).
    const std::string& realtime_command() const { return realtime_command_; }
    Endianness endianness() const { return endianness_; }
    Framing framing() const { return framing_; }
    std::chrono::milliseconds block_read_timeout() const { return block_read_timeout_; }
    // What the file leaves out or contradicts but the link can live with, in Spanish: an #if
    // never closed, a cut last line, channels beyond ochBlockSize, no realtime command.
    const std::vector<std::string>& warnings() const { return warnings_; }

    // Every channel's value for one block, in the definition's order, not-a-number where a
    // channel cannot be had. `seconds` is what computed channels read as "timeNow". A block
    // shorter than block_size() leaves the channels beyond its end unavailable.
    void decode(std::span<const std::uint8_t> block, double seconds,
                std::vector<double>& values) const;

    // The resolution of a channel, in decimals: those of its scale (at most 4), none for bits, 4
    // for a float; a computed channel two more than its finest input, at most 4. decode() gives
    // every value at this resolution, so no value carries the widening of a double
    // (62.993700000000004) to a card, a log or a report.
    int decimals(std::size_t channel) const {
        return channel < decimals_.size() ? decimals_[channel] : MOST_CHANNEL_DECIMALS;
    }
    static constexpr int MOST_CHANNEL_DECIMALS = 4;

    // The channels a computed channel (or a scalar with a computed scale) reads; empty for the
    // others.
    std::vector<std::uint32_t> inputs_of(std::size_t channel) const;

    // The raw value a scalar's bytes must hold for `value` (the inverse of decoding), clamped to
    // the type's range; used by the bench simulator to fill a block.
    static void encode_raw(const OutputChannel& channel, Endianness endianness, double value,
                           std::span<std::uint8_t> block);

private:
    friend OutputChannelDefinition read_output_channels(const PreprocessedDefinition&,
                                                        const Expression::ConstantLookup&);

    struct Computation {
        std::uint32_t channel;
        std::optional<Expression> value;      // computed channels
        std::optional<Expression> scale;      // scalars with a computed scale
        std::optional<Expression> translate;  // scalars with a computed translate
    };

    std::vector<OutputChannel> channels_;
    std::vector<Computation> computations_;  // in an order where every input comes first
    std::vector<std::uint32_t> plain_;       // scalars and bits with fixed numbers
    // Per channel: the whole number a scale of 0.1 or 0.001 stands for, or 0. Dividing by it
    // gives the correctly rounded 13.1 where multiplying by 0.1 gives 13.100000000000001.
    std::vector<double> divisors_;
    std::vector<int> decimals_;
    std::vector<double> powers_;  // 10^decimals_
    std::size_t block_size_ = 0;
    std::string signature_;
    std::string query_command_;
    std::string realtime_command_;
    Endianness endianness_ = Endianness::Little;
    Framing framing_ = Framing::Legacy;
    std::chrono::milliseconds block_read_timeout_ = DEFAULT_BLOCK_READ_TIMEOUT;
    std::vector<std::string> warnings_;
};

// The link's reading of a preprocessed definition. DataError (Spanish) when it declares no output
// channels, no block size, a block larger than MAX_BLOCK_SIZE, more than MAX_OUTPUT_CHANNELS
// channels, or a realtime command this program cannot build. Names a computed channel reads that
// are no channel are looked up in `constants` (the open tune's: stoich, nCylinders) and taken as
// fixed numbers; without them such a channel is unavailable.
OutputChannelDefinition read_output_channels(const PreprocessedDefinition& definition,
                                             const Expression::ConstantLookup& constants = {});

// Preprocesses and reads in one step; FileError when the file cannot be read.
OutputChannelDefinition load_output_channels(const std::filesystem::path& path,
                                             const DefinitionSettings& settings = {},
                                             const Expression::ConstantLookup& constants = {});
OutputChannelDefinition parse_output_channels(std::string_view bytes,
                                              const DefinitionSettings& settings = {},
                                              const Expression::ConstantLookup& constants = {});

// A command string of the file turned into bytes: "\xNN", "\$name" (a pc variable: tsCanId is 0),
// "\\", "\n", "\r", "\t", "\0" and the octal "\NNN", "%2o" / "%2c" (offset and count as two bytes
// in `endianness`). DataError for what it cannot build.
std::string command_bytes(std::string_view text, Endianness endianness, std::uint16_t offset,
                          std::uint16_t count);

}  // namespace qz

#pragma once
// The expressions of a definition's computed channels, "{ (coolantRaw - 40) * 1.8 + 32 }":
// compiled once into a small stack program, then run for every block. An expression that names
// something this program cannot know (a tune constant without an open tune, an unknown function)
// does not compile, and its channel is then unavailable rather than wrong.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

// Bounds on what one expression may hold, so that a hostile file cannot exhaust the stack.
inline constexpr std::size_t MAX_EXPRESSION_LENGTH = 4096;
inline constexpr std::size_t MAX_EXPRESSION_DEPTH = 48;
inline constexpr std::size_t MAX_EXPRESSION_STACK = 64;

class Expression {
public:
    // A name the expression uses → the slot that holds its value, or nothing when unknown.
    using Resolver = std::function<std::optional<std::uint32_t>(std::string_view)>;

    // `text` without its braces. Nothing when the text cannot be read or names something the
    // resolver does not know. Never throws for bad text.
    static std::optional<Expression> compile(std::string_view text, const Resolver& resolve);

    // A tune constant's value by its name (stoich, nCylinders), for names no slot holds; nothing
    // when the tune has no such number.
    using ConstantLookup = std::function<std::optional<double>(std::string_view)>;
    // As above; a name the resolver does not know is taken, when `constant` gives it, as that
    // fixed value.
    static std::optional<Expression> compile(std::string_view text, const Resolver& resolve,
                                             const ConstantLookup& constant);

    // The value for the current slots; `seconds` is what "timeNow" reads. Not-a-number when the
    // result cannot be had (an unavailable input, a division by zero, a value out of range).
    double evaluate(std::span<const double> slots, double seconds) const;

    // The slots it reads, each once.
    const std::vector<std::uint32_t>& references() const { return references_; }

    // Names of the functions an expression may call.
    static std::span<const std::string_view> functions();

    enum class Op : std::uint8_t;
    struct Step {
        Op op;
        std::uint8_t arguments;  // for calls
        std::uint32_t slot;      // for loads and jumps
        double value;            // for constants
    };

private:
    std::vector<Step> steps_;
    std::vector<std::uint32_t> references_;
    friend class ExpressionParser;
};

}  // namespace qz

#pragma once
// The command lines of the tools: "--name value", "--name=value" and flags, checked numbers, and
// Spanish messages on standard error that start with the tool's name.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qz::cli {

// A command line that cannot be run; the message is the Spanish text for the user.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// «text», as the messages quote what the user typed.
std::string quoted(const std::string& text);

// Walks the arguments one by one. An option's value is the part after "=" or the next argument.
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& args);

    // Moves to the next argument; false after the last.
    bool next();
    // The current option without its "=value".
    const std::string& option() const { return option_; }
    // The option's value. UsageError when none follows.
    std::string value();
    // For a flag: UsageError when it was given "=value".
    void no_value() const;
    // UsageError for the current argument: an unknown option or a stray word.
    [[noreturn]] void refuse() const;

private:
    const std::vector<std::string>& args_;
    std::size_t next_index_ = 0;
    std::size_t current_ = 0;
    std::string option_;
    std::optional<std::string> inline_value_;
};

// A decimal number in [low, high] ('.' decimals whatever the locale); `low` itself only when
// `low_allowed`. Otherwise "OPTION espera MEANING; se dio «TEXT»".
double decimal_in(const std::string& option, const std::string& text, double low, double high,
                  bool low_allowed, const std::string& meaning);

// A whole number of at least `low`, with the same message as decimal_in.
std::uint64_t whole_at_least(const std::string& option, const std::string& text, std::uint64_t low,
                             const std::string& meaning);

// The tool speaking on standard error: "qz-logger: text".
class ToolVoice {
public:
    // `help_topic` ends the hint after a bad command line: "para ver las opciones".
    ToolVoice(std::string tool, std::string help_topic = "las opciones");

    void say(const std::string& text) const;
    // Says the message and how to get help; returns the exit code for a bad command line.
    int usage_failure(const std::string& message, int exit_code = 2) const;

private:
    std::string tool_;
    std::string help_topic_;
};

}  // namespace qz::cli

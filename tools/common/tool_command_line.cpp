/*
 * Reads a tool's arguments one by one, checks numbers given as text and prints the tool's messages
 * on standard error. A caller loops on next(), looks at the option, then asks for its value,
 * states that it takes none, or refuses it. Bad input is thrown as UsageError, whose text
 * usage_failure can print before returning the exit code. The reader only refers to the argument
 * vector, which must outlive it.
 */
#include "tool_command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "text/number_format.h"

namespace qz::cli {

std::string quoted(const std::string& text) {
    return "«" + text + "»";
}

ArgumentReader::ArgumentReader(const std::vector<std::string>& args) : args_(args) {}

bool ArgumentReader::next() {
    if (next_index_ >= args_.size()) return false;
    // Stays on the option even after value() has moved next_index_ on, so refuse() quotes the
    // argument as typed.
    current_ = next_index_++;
    option_ = args_[current_];
    inline_value_.reset();
    if (option_.starts_with("--")) {
        // Splits at the first "=": "--name=a=b" gives "a=b", and "--name=" gives an empty value,
        // which still counts as given.
        if (const std::size_t eq = option_.find('='); eq != std::string::npos) {
            inline_value_ = option_.substr(eq + 1);
            option_.resize(eq);
        }
    }
    return true;
}

std::string ArgumentReader::value() {
    if (inline_value_) return *inline_value_;
    if (next_index_ >= args_.size()) throw UsageError("falta el valor de " + option_);
    // The next argument is consumed whatever it looks like, even when it starts with "--".
    return args_[next_index_++];
}

void ArgumentReader::no_value() const {
    if (inline_value_) throw UsageError(option_ + " no lleva valor");
}

void ArgumentReader::refuse() const {
    const std::string& given = args_[current_];
    if (given.starts_with("-")) throw UsageError("opción desconocida: " + quoted(given));
    throw UsageError("argumento inesperado: " + quoted(given));
}

double decimal_in(const std::string& option, const std::string& text, double low, double high,
                  bool low_allowed, const std::string& meaning) {
    const std::optional<double> number = text::parse_decimal(text);
    // NaN compares false with both bounds, so only the isfinite test stops it.
    if (!number || !std::isfinite(*number) || *number > high || *number < low ||
        (!low_allowed && *number == low)) {
        throw UsageError(option + " espera " + meaning + "; se dio " + quoted(text));
    }
    return *number;
}

std::uint64_t whole_at_least(const std::string& option, const std::string& text, std::uint64_t low,
                             const std::string& meaning) {
    std::uint64_t number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number);
    // Parsing stops at the first character that is not a digit, so "12x" yields 12 but is refused
    // because ptr is not at the end. A minus sign or an overflow sets ec.
    if (text.empty() || ec != std::errc() || ptr != end || number < low) {
        throw UsageError(option + " espera " + meaning + "; se dio " + quoted(text));
    }
    return number;
}

ToolVoice::ToolVoice(std::string tool, std::string help_topic)
    : tool_(std::move(tool)), help_topic_(std::move(help_topic)) {}

void ToolVoice::say(const std::string& text) const {
    std::fputs((tool_ + ": " + text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

int ToolVoice::usage_failure(const std::string& message, int exit_code) const {
    say(message);
    std::fputs(("Prueba «" + tool_ + " --help» para ver " + help_topic_ + ".\n").c_str(), stderr);
    return exit_code;
}

}  // namespace qz::cli

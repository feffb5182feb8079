/*
 * Grades a tune's signature against a definition's by the words in them. Both texts are trimmed
 * first, and equal or undeclared ones are settled there. Only when they differ are the firmware
 * names cut out and compared, which decides between another version and another firmware. The
 * result keeps the two trimmed texts, and its message is built from them.
 */
#include "definitions/firmware_signature.h"

#include <vector>

namespace qz {

namespace {

bool is_blank(char c) {
    // NUL counts as a blank, so a signature padded with zero bytes trims to the same text as one
    // padded with spaces.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

bool has_digit(std::string_view word) {
    for (char c : word)
        if (c >= '0' && c <= '9') return true;
    return false;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (is_blank(text[pos])) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_blank(text[end])) ++end;
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

}  // namespace

std::string trimmed_signature(std::string_view signature) {
    while (!signature.empty() && is_blank(signature.front())) signature.remove_prefix(1);
    while (!signature.empty() && is_blank(signature.back())) signature.remove_suffix(1);
    return std::string(signature);
}

std::string firmware_name(std::string_view signature) {
    const std::vector<std::string_view> words = words_of(signature);
    if (words.empty()) return {};
    // Stays at words.size() when no word has a digit. The search runs from the end because a name
    // may hold digits too: "MS3 Format 0524.05" stops at word 2 and keeps "MS3 Format".
    std::size_t version = words.size();
    for (std::size_t i = words.size(); i-- > 0;)
        if (has_digit(words[i])) {
            version = i;
            break;
        }
    // No word with a digit: all of it is the name.
    if (version == 0) {
        // One word carries both ("speeduino202310"): the name is what precedes the digits.
        const std::string_view word = words[0];
        std::size_t digit = 0;
        while (digit < word.size() && !(word[digit] >= '0' && word[digit] <= '9')) ++digit;
        // Empty when the word opens with a digit.
        return std::string(word.substr(0, digit));
    }
    std::string name;
    for (std::size_t i = 0; i < version; ++i) {
        // Joined with single spaces, so the width of the gaps between words never makes two names
        // differ.
        if (!name.empty()) name += ' ';
        name += words[i];
    }
    return name;
}

SignatureCheck check_signatures(const std::optional<std::string>& tune,
                                const std::optional<std::string>& definition) {
    SignatureCheck check;
    check.tune = tune ? trimmed_signature(*tune) : std::string();
    check.definition = definition ? trimmed_signature(*definition) : std::string();
    // An undeclared signature leaves the default, same, so a missing text raises no objection.
    if (check.tune.empty() || check.definition.empty() || check.tune == check.definition)
        return check;
    const std::string tune_name = firmware_name(check.tune);
    const std::string definition_name = firmware_name(check.definition);
    // Two empty names are no match: "2024" against "2025" is another firmware, not another
    // version.
    check.agreement = !tune_name.empty() && tune_name == definition_name
                          ? SignatureAgreement::other_version
                          : SignatureAgreement::other_firmware;
    return check;
}

std::string SignatureCheck::message() const {
    switch (agreement) {
        case SignatureAgreement::same:
            return {};
        case SignatureAgreement::other_version:
            return "La definición es de otra versión del mismo firmware: el tune es de «" + tune +
                   "» y la definición de «" + definition + "».";
        case SignatureAgreement::other_firmware:
            return "El tune es del firmware «" + tune + "» y la definición cargada de «" +
                   definition +
                   "»: son firmwares distintos y la definición no sirve para este tune.";
    }
    return {};
}

}  // namespace qz

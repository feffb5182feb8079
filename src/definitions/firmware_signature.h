#pragma once
// How a tune's signature stands against a definition's. A signature is the firmware's name and
// its version ("MS3 Format 0524.05", "MS2Extra comms342h2", "speedy 2026.04"); files carry it with
// stray blanks ("MS3 Format 0524.05 "), which never count. A definition of another version of the
// same firmware usually fits most of a tune, so it may be used at the tuner's word; a definition
// of another firmware never fits and is refused.

#include <optional>
#include <string>
#include <string_view>

namespace qz {

enum class SignatureAgreement {
    same,            // equal once trimmed, or one of the two is not declared
    other_version,   // same firmware name, another version text
    other_firmware,  // another firmware name
};

struct SignatureCheck {
    SignatureAgreement agreement = SignatureAgreement::same;
    std::string tune;  // both trimmed; empty when not declared
    std::string definition;

    // One Spanish sentence naming both signatures; empty when they agree.
    std::string message() const;
};

// The signature without the blanks around it.
std::string trimmed_signature(std::string_view signature);

// The firmware's name: the signature before its version (the last word holding a digit; in a
// single word, what precedes its first digit).
std::string firmware_name(std::string_view signature);

SignatureCheck check_signatures(const std::optional<std::string>& tune,
                                const std::optional<std::string>& definition);

}  // namespace qz

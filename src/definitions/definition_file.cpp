/*
 * Keeps a definition's bytes in memory with one preprocessed form of them, and holds back a
 * refusal by the preprocessor until the preprocessed text is asked for.
 */
#include "definitions/definition_file.h"

#include <utility>

#include "text/errors.h"
#include "text/utf8_path.h"

namespace qz {

DefinitionFile DefinitionFile::read(const std::filesystem::path& path,
                                    const DefinitionSettings& settings) {
    return DefinitionFile(read_definition_bytes(path), text::path_to_utf8(path), settings);
}

DefinitionFile::DefinitionFile(std::string bytes, std::string path_text,
                               const DefinitionSettings& settings)
    : bytes_(std::move(bytes)), path_text_(std::move(path_text)), settings_(settings) {
    try {
        preprocessed_ = std::make_shared<const PreprocessedDefinition>(
            preprocess_definition(bytes_, settings_));
    } catch (const DataError&) {
        // Only a DataError is kept; other exceptions leave the constructor. Afterwards exactly one
        // of preprocessed_ and refusal_ is set, which preprocessed() relies on.
        refusal_ = std::current_exception();
    }
}

EcuDefinition DefinitionFile::identity() const {
    return parse_definition(bytes_, path_text_);
}

const PreprocessedDefinition& DefinitionFile::preprocessed() const {
    if (!preprocessed_) std::rethrow_exception(refusal_);
    return *preprocessed_;
}

std::shared_ptr<const PreprocessedDefinition> DefinitionFile::preprocessed_with(
    const DefinitionSettings& settings) const {
    if (settings.set == settings_.set && settings.unset == settings_.unset) {
        preprocessed();  // the refusal, when the text was refused
        return preprocessed_;
    }
    // Not cached: each call with other settings preprocesses the bytes again, and a refusal is
    // thrown at once.
    return std::make_shared<const PreprocessedDefinition>(preprocess_definition(bytes_, settings));
}

}  // namespace qz

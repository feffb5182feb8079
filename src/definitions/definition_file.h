#pragma once
// One reading of an ECU definition file: its bytes read once (under the size limit of
// read_definition_bytes) and preprocessed once with the settings the reading was asked for. Every
// section reader takes its part from here (the identity from the bytes, the channels, gauges,
// front page, table editors and tune from the preprocessed text), so a load reads the file once
// and a later reading with a tune's settings does not read it again.

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "definitions/ini_loader.h"
#include "definitions/ini_preprocessor.h"

namespace qz {

class DefinitionFile {
public:
    // Reads the file at `path` once: FileError with the system's message when it cannot be read,
    // DataError when it is larger than a definition can be (read_definition_bytes). Then
    // preprocesses it with `settings`; a text the preprocessor refuses is still a DefinitionFile
    // (its identity may be readable), and preprocessed() gives the refusal.
    static DefinitionFile read(const std::filesystem::path& path,
                               const DefinitionSettings& settings = {});

    // The same for bytes already in memory; `path_text` (UTF-8) names them in the identity.
    explicit DefinitionFile(std::string bytes, std::string path_text = {},
                            const DefinitionSettings& settings = {});

    // The file's bytes as they were read.
    const std::string& bytes() const { return bytes_; }
    const std::string& path_text() const { return path_text_; }
    const DefinitionSettings& settings() const { return settings_; }

    // Which firmware the file describes (parse_definition of the bytes): DataError when the file
    // has no section line.
    EcuDefinition identity() const;

    // The text preprocessed with settings(). The preprocessor's DataError (an #error in an active
    // part, conditions nested too deep, lists that grow too much) when it refused the text.
    const PreprocessedDefinition& preprocessed() const;

    // The bytes already read, preprocessed with other settings (a tune's); the text above when
    // the settings are the same. DataError as preprocess_definition gives.
    std::shared_ptr<const PreprocessedDefinition> preprocessed_with(
        const DefinitionSettings& settings) const;

private:
    std::string bytes_;
    std::string path_text_;
    DefinitionSettings settings_;
    std::shared_ptr<const PreprocessedDefinition> preprocessed_;  // null when refused
    std::exception_ptr refusal_;
};

}  // namespace qz

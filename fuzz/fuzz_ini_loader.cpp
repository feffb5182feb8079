// Definition files come from anywhere: any bytes must give a definition or the data error, in
// time linear in the input, and what comes out must keep the reader's promises. The bytes go in
// as one reading of a file (DefinitionFile), whose identity and preprocessed text every section
// reader takes; the text it keeps is the preprocessor's own, or its refusal every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "definitions/definition_file.h"
#include "definitions/front_page.h"
#include "definitions/ini_loader.h"
#include "definitions/table_editor.h"
#include "text/errors.h"
#include "text/unicode.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool is_trimmed(std::string_view text) {
    return qz::text::trim_unicode_space(text) == text;
}

// The preprocessed text is kept once: asked again with the same settings it is the same text,
// and the section readers take it as it is. A refusal is given every time it is asked for.
void preprocessed_parts(const qz::DefinitionFile& file) {
    const qz::PreprocessedDefinition* text = nullptr;
    try {
        text = &file.preprocessed();
    } catch (const qz::DataError&) {
    }
    try {
        const auto again = file.preprocessed_with(qz::DefinitionSettings{});
        check(text != nullptr && again.get() == text);
    } catch (const qz::DataError&) {
        check(text == nullptr);
    }
    if (text == nullptr) return;
    for (const qz::PreprocessedSection& section : text->sections) {
        check(text->find_section(section.name) == &section);
        for (const qz::PreprocessedLine& line : section.lines) check(line.number > 0);
    }
    (void)qz::read_front_page(*text);
    (void)qz::read_table_editor(*text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qz::DefinitionFile file(std::string(bytes), "fuzz.ini");
    check(file.bytes() == bytes);
    try {
        const qz::EcuDefinition definition = file.identity();
        check(definition.path == "fuzz.ini");
        check(!definition.sections.empty());
        std::unordered_set<std::string> names;
        for (const qz::IniSection& section : definition.sections) {
            check(names.insert(section.name()).second);  // merged, never repeated
            check(is_trimmed(section.name()));
            check(definition.find_section(section.name()) == &section);
            std::unordered_set<std::string> keys;
            for (const auto& entry : section.entries()) {
                check(keys.insert(entry.key).second);
                check(!entry.key.empty() && is_trimmed(entry.key));
                check(entry.value.find(';') == std::string::npos && is_trimmed(entry.value));
                check(section.find(entry.key) == &entry.value);
            }
            // An unnamed section never receives keys.
            check(!section.name().empty() || section.size() == 0);
        }
        // Valid UTF-8 throughout, as decoding promises.
        for (const qz::IniSection& section : definition.sections)
            check(qz::text::utf8_replace_invalid(section.name()) == section.name());
        (void)definition.signature();
        (void)definition.version();
        (void)definition.ini_spec_version();
    } catch (const qz::DataError&) {
        // A file without a section line.
    }
    preprocessed_parts(file);
    return 0;
}

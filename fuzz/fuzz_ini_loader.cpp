// Definition files come from anywhere: any bytes must give a definition or the data error, in
// time linear in the input, and what comes out must keep the reader's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "definitions/ini_loader.h"
#include "text/errors.h"
#include "text/unicode.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool is_trimmed(std::string_view text) {
    return qz::text::trim_unicode_space(text) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qz::EcuDefinition definition = qz::parse_definition(bytes, "fuzz.ini");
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
    return 0;
}

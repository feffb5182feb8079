#pragma once
// The second reading of an ECU definition: the one the link needs. The file's own conditions
// (#if/#ifdef/#elif/#else/#endif, #set/#unset, #define lists with $name references, #error) are
// worked out with the settings a metric Spanish user would choose, and what is left is handed on
// as plain lines grouped by section. The identity reading (ini_loader) stays as it is.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// The symbols a definition's conditions test before the file's own #set/#unset lines run; a name
// in both sets counts as set.
struct DefinitionSettings {
    std::set<std::string, std::less<>> set{"CELSIUS"};
    std::set<std::string, std::less<>> unset{"LAMBDA"};
};

// The flags this program defines for itself, as a desktop tuning program does: always set, and a
// file's #unset of them has no effect (MegaSquirt files unset one and stop at #error otherwise).
inline constexpr std::string_view PROGRAM_FLAGS[] = {"INI_VERSION_2", "TUNERSTUDIO"};

struct PreprocessedLine {
    std::string text;        // trimmed, comment removed, $name references expanded
    std::size_t number = 0;  // 1-based line number in the file
};

struct PreprocessedSection {
    std::string name;
    std::vector<PreprocessedLine> lines;  // the active lines in file order; repeated sections merge

    // The value of the last active "key = value" line for `key` (exact case), without the
    // surrounding blanks; nothing when there is none.
    std::optional<std::string> value_of(std::string_view key) const;
};

struct PreprocessedDefinition {
    std::vector<PreprocessedSection> sections;
    std::set<std::string, std::less<>> symbols;  // what was set when the file ended
    // What looks cut short (an #if never closed, a last line that stops mid-way), in Spanish.
    std::vector<std::string> warnings;
    // The file's last line when no line end follows it and it stands in a section: a reader
    // that cannot make sense of it says the file was cut there (unless a warning already does).
    struct UnfinishedLine {
        std::string section;
        std::string text;
        std::size_t number = 0;
        bool warned = false;
    };
    std::optional<UnfinishedLine> unfinished;

    const PreprocessedSection* find_section(std::string_view name) const;
    // `key` looked up in each of `sections` in turn; the first hit wins.
    std::optional<std::string> value_of(std::initializer_list<std::string_view> sections,
                                        std::string_view key) const;
};

// Bounds that keep a hostile file from exhausting the stack or memory.
inline constexpr std::size_t MAX_CONDITION_DEPTH = 64;
inline constexpr std::size_t MAX_EXPANDED_BYTES = 16u * 1024u * 1024u;

// Reads the definition bytes (UTF-8, or Latin-1 when they are not valid UTF-8; LF or CR LF).
// DataError for a nesting deeper than MAX_CONDITION_DEPTH, an #error in an active part, or a text
// that expands beyond MAX_EXPANDED_BYTES.
PreprocessedDefinition preprocess_definition(std::string_view bytes,
                                             const DefinitionSettings& settings = {});

// "La sección [name] termina a mitad de la línea N: …".
std::string cut_line_warning(std::string_view section, std::size_t line);

// The bytes as UTF-8: unchanged when valid UTF-8, otherwise read as Latin-1.
std::string definition_text_as_utf8(std::string_view bytes);

// Splits "a, "b, c", { x, y }, d" at the commas that stand outside quotes and braces; each part
// trimmed.
std::vector<std::string_view> split_fields(std::string_view text);

// The text between the double quotes at both ends, or the text itself when it is not quoted.
std::string_view unquoted(std::string_view text);

}  // namespace qz

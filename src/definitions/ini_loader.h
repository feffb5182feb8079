#pragma once
// Reads an ECU definition (INI text) far enough to tell which firmware it describes: its sections
// and their plain "key = value" lines, kept as raw text. Nothing in the file is evaluated.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz {

// One section: its keys in the order in which they first occur. Setting a key again keeps its
// place and takes the new value.
class IniSection {
public:
    struct Entry {
        std::string key;
        std::string value;
    };

    explicit IniSection(std::string name = {}) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // The value of `key` (exact case), or nullptr when the section has no such key.
    const std::string* find(std::string_view key) const;
    void set(std::string_view key, std::string_view value);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::string name_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

// What was read from a definition file. The derived texts are worked out from `sections` on every
// call, each without the double quotes at its ends.
struct EcuDefinition {
    std::string path;                  // the file that was read, as UTF-8 text
    std::vector<IniSection> sections;  // in the order their names first occur; names are unique

    // The section of exactly that name, or nullptr.
    const IniSection* find_section(std::string_view name) const;
    bool has_section(std::string_view name) const { return find_section(name) != nullptr; }

    // `signature` of section MegaTune; empty when missing.
    std::string signature() const;
    // `versionInfo` of section MegaTune when present (even empty), else its `MTversion`; empty
    // when neither is there.
    std::string version() const;
    // `iniSpecVersion` of section TunerStudio; empty when missing.
    std::string ini_spec_version() const;
};

// Reads the definition at `path`. A file the system refuses gives FileError with its message; a
// file without any section line, or one too large to be a definition, gives DataError. Bytes that
// are not UTF-8 are read as U+FFFD and never fail.
EcuDefinition load_definition(const std::filesystem::path& path);

// The file's bytes as they are, with the same errors as load_definition for a file that cannot be
// read or is too large.
std::string read_definition_bytes(const std::filesystem::path& path);

// The same reading for bytes already in memory; `path_text` goes into the result unchanged.
EcuDefinition parse_definition(std::string_view bytes, std::string path_text = {});

// Larger files are refused before they are read whole: real definitions are well under a
// megabyte, and a device or a huge file picked by mistake must not exhaust memory.
inline constexpr std::size_t MAX_DEFINITION_BYTES = 16u * 1024u * 1024u;

}  // namespace qz

#include "definitions/ini_loader.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "definitions/word_characters.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"
#include "text/unicode.h"
#include "text/utf8_path.h"

namespace qz {

namespace {

constexpr const char* NO_SECTIONS_MESSAGE = "No se encontraron secciones de definición ECU";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr const char* TOO_LARGE_MESSAGE =
    "El archivo no parece una definición ECU: ocupa más de 16 MB";

// Bytes that may start a line end: LF, VT, FF, CR, U+001C..U+001E, and the lead bytes of NEL
// (C2 85) and of LS / PS (E2 80 A8 / A9). In valid UTF-8 these leads never occur inside another
// character, so the text can be scanned byte by byte.
constexpr std::array<bool, 256> LINE_END_START = [] {
    std::array<bool, 256> table{};
    for (unsigned char byte : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2})
        table[byte] = true;
    return table;
}();

// The length of the line end at `pos`, or 0 when there is none.
std::size_t line_end_length(std::string_view text, std::size_t pos) {
    const auto at = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    switch (at(pos)) {
        case 0x0D:
            return at(pos + 1) == 0x0A ? 2 : 1;
        case 0xC2:
            return at(pos + 1) == 0x85 ? 2 : 0;
        case 0xE2:
            return at(pos + 1) == 0x80 && (at(pos + 2) == 0xA8 || at(pos + 2) == 0xA9) ? 3 : 0;
        default:
            return 1;  // the single-byte ends of the table above
    }
}

// The Unicode white space at `pos`, as a byte count (0 when the text there is not white space).
std::size_t space_length(std::string_view text, std::size_t pos) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return text::is_unicode_space(byte) ? 1 : 0;
    const text::Utf8Step step = text::decode_utf8_at(text, pos);
    return step.valid && text::is_unicode_space(step.code_point) ? step.length : 0;
}

bool is_ascii_key_start(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || byte == '_';
}

// The end of the key that starts at 0: an ASCII letter or "_", then word characters of any script,
// "." or "-".
std::size_t key_end(std::string_view line) {
    std::size_t pos = 1;
    while (pos < line.size()) {
        const unsigned char byte = static_cast<unsigned char>(line[pos]);
        if (byte < 0x80) {
            if (!is_word_character(byte) && byte != '.' && byte != '-') break;
            ++pos;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_at(line, pos);
        if (!step.valid || !is_word_character(step.code_point)) break;
        pos += step.length;
    }
    return pos;
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// A trimmed line of the form: key, optional blanks, "=", optional blanks, value. The value runs to
// the first ";" (a comment, even inside quotes) or the end, without trailing blanks.
bool parse_key_line(std::string_view line, KeyLine& out) {
    if (line.empty() || !is_ascii_key_start(static_cast<unsigned char>(line[0]))) return false;
    std::size_t pos = key_end(line);
    const std::string_view key = line.substr(0, pos);
    while (pos < line.size()) {
        const std::size_t n = space_length(line, pos);
        if (n == 0) break;
        pos += n;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    while (pos < line.size()) {
        const std::size_t n = space_length(line, pos);
        if (n == 0) break;
        pos += n;
    }
    const std::size_t comment = line.find(';', pos);
    const std::size_t end = comment == std::string_view::npos ? line.size() : comment;
    out.key = key;
    out.value = text::trim_unicode_space(line.substr(pos, end - pos));
    return true;
}

// A trimmed line that opens a section: "[", at least one character other than "]", then "]";
// anything after that first "]" is ignored. The name is the text between, trimmed.
bool parse_section_line(std::string_view line, std::string_view& name) {
    if (line.size() < 3 || line[0] != '[') return false;
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos || close < 2) return false;
    name = text::trim_unicode_space(line.substr(1, close - 1));
    return true;
}

class DefinitionBuilder {
public:
    void line(std::string_view raw) {
        const std::string_view line = text::trim_unicode_space(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') return;
        std::string_view name;
        if (parse_section_line(line, name)) {
            open_section(name);
            return;
        }
        KeyLine key_line;
        if (current_ != NONE && parse_key_line(line, key_line))
            sections_[current_].set(key_line.key, key_line.value);
    }

    bool saw_section() const { return saw_section_; }
    std::vector<IniSection> take() { return std::move(sections_); }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    void open_section(std::string_view name) {
        saw_section_ = true;
        auto found = index_.find(name);
        std::size_t at;
        if (found != index_.end()) {
            at = found->second;
        } else {
            at = sections_.size();
            sections_.emplace_back(std::string(name));
            index_.emplace(std::string(name), at);
        }
        // A section with an empty name counts as a section, but no key lands in it.
        current_ = name.empty() ? NONE : at;
    }

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::vector<IniSection> sections_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
    std::size_t current_ = NONE;
    bool saw_section_ = false;
};

std::string without_end_quotes(const std::string* value) {
    if (value == nullptr) return {};
    std::string_view text = *value;
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return std::string(text);
}

std::string path_text(const std::filesystem::path& path) {
    return text::path_to_utf8(path);
}

}  // namespace

// The whole file, read in pieces so that a device or a file that grows cannot run away with memory.
std::string read_definition_bytes(const std::filesystem::path& path) {
    return read_file_limited(path, MAX_DEFINITION_BYTES, TOO_LARGE_MESSAGE);
}

const std::string* IniSection::find(std::string_view key) const {
    const auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].value;
}

void IniSection::set(std::string_view key, std::string_view value) {
    const auto found = index_.find(key);
    if (found != index_.end()) {
        entries_[found->second].value.assign(value);
        return;
    }
    index_.emplace(std::string(key), entries_.size());
    entries_.push_back({std::string(key), std::string(value)});
}

const IniSection* EcuDefinition::find_section(std::string_view name) const {
    for (const IniSection& section : sections)
        if (section.name() == name) return &section;
    return nullptr;
}

std::string EcuDefinition::signature() const {
    const IniSection* megatune = find_section("MegaTune");
    return without_end_quotes(megatune ? megatune->find("signature") : nullptr);
}

std::string EcuDefinition::version() const {
    const IniSection* megatune = find_section("MegaTune");
    if (megatune == nullptr) return {};
    if (const std::string* info = megatune->find("versionInfo")) return without_end_quotes(info);
    return without_end_quotes(megatune->find("MTversion"));
}

std::string EcuDefinition::ini_spec_version() const {
    const IniSection* format_section = find_section("TunerStudio");
    return without_end_quotes(format_section ? format_section->find("iniSpecVersion") : nullptr);
}

EcuDefinition parse_definition(std::string_view bytes, std::string path) {
    // Windows editors often start a UTF-8 file with a byte-order mark: it belongs to no line, and
    // left in place it would hide a section line at the top of the file.
    if (bytes.starts_with(UTF8_BOM)) bytes.remove_prefix(UTF8_BOM.size());
    const std::string text = text::utf8_replace_invalid(bytes);
    const std::string_view view = text;

    DefinitionBuilder builder;
    std::size_t line_start = 0;
    std::size_t pos = 0;
    while (pos < view.size()) {
        if (!LINE_END_START[static_cast<unsigned char>(view[pos])]) {
            ++pos;
            continue;
        }
        const std::size_t end_length = line_end_length(view, pos);
        if (end_length == 0) {
            ++pos;
            continue;
        }
        builder.line(view.substr(line_start, pos - line_start));
        pos += end_length;
        line_start = pos;
    }
    if (line_start < view.size()) builder.line(view.substr(line_start));

    if (!builder.saw_section()) throw DataError(NO_SECTIONS_MESSAGE);
    return EcuDefinition{std::move(path), builder.take()};
}

EcuDefinition load_definition(const std::filesystem::path& path) {
    return parse_definition(read_definition_bytes(path), path_text(path));
}

}  // namespace qz

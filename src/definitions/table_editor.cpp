/*
 * Reads the table entries of a definition's TableEditor section, either from raw file bytes or
 * from an already preprocessed definition. Both routes reduce their input to a list of lines and
 * end in the same line reader, which splits each value with split_definition_list. That reader
 * depends on line order: a "table" line opens an entry and the keys after it fill that entry until
 * the next one. The lines are views, so the text behind them must outlive the reading.
 */
#include "definitions/table_editor.h"

#include <algorithm>

#include "definitions/ini_loader.h"
#include "definitions/ini_text.h"

namespace qz {

namespace {

bool is_key_character(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

// "key = value" with a plain key (letters, digits, "_"), its comment left out; nothing for any
// other line.
bool plain_key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    // Works on local views so that the caller's key and value change only when the line is
    // accepted.
    std::string_view k, v;
    if (!split_key_line(without_comment(line), k, v)) return false;
    if (!std::all_of(k.begin(), k.end(), is_key_character)) return false;
    key = k;
    value = v;
    return true;
}

// A list shorter than expected gives empty text for the absent places, so callers need no length
// checks.
std::string part(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Runs one step past the end so the last line is added even without a line break. CR, LF and
    // CRLF each end one line, and text that ends in a break yields a final empty line.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace

// Commas inside quotes do not split: a, "b, c" gives two parts, a and b, c. An empty value still
// gives one empty part, and after an unclosed quote the rest stays in one piece.
std::vector<std::string> split_definition_list(std::string_view value) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    const auto finish = [&] {
        // Blanks are trimmed before the quotes come off, so blanks inside the quotes survive. The
        // piece is a view into current and must be copied into parts before current is cleared.
        std::string_view piece = trim_blanks(current);
        if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"')
            piece = piece.substr(1, piece.size() - 2);
        parts.emplace_back(piece);
        current.clear();
    };
    for (char ch : value) {
        if (ch == '"') quoted = !quoted;
        if (ch == ',' && !quoted) {
            finish();
            continue;
        }
        current += ch;
    }
    finish();
    return parts;
}

std::vector<TableEditorEntry> read_table_editor(const std::vector<std::string_view>& lines) {
    std::vector<TableEditorEntry> entries;
    for (std::string_view raw : lines) {
        const std::string_view line = trim_blanks(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::string_view key;
        std::string_view value;
        if (!plain_key_line(line, key, value)) continue;
        const std::vector<std::string> parts = split_definition_list(value);
        if (key == "table") {
            TableEditorEntry entry;
            entry.table_id = part(parts, 0);
            entry.map_id = part(parts, 1);
            entry.title = part(parts, 2);
            entry.page = small_integer(part(parts, 3));
            entries.push_back(std::move(entry));
            continue;
        }
        // Keys before the first table belong to no table.
        if (entries.empty()) continue;
        // Taken afresh for each line, because adding an entry can move the vector's storage. A
        // repeated key replaces what the earlier one set, even with empty text.
        TableEditorEntry& entry = entries.back();
        if (key == "xBins") {
            entry.x_bins = part(parts, 0);
            entry.x_channel = part(parts, 1);
        } else if (key == "yBins") {
            entry.y_bins = part(parts, 0);
            entry.y_channel = part(parts, 1);
        } else if (key == "zBins") {
            entry.z_bins = part(parts, 0);
        } else if (key == "xyLabels") {
            // Trimmed again since splitting keeps the blanks that stood inside the quotes.
            entry.x_label = std::string(trim_blanks(part(parts, 0)));
            entry.y_label = std::string(trim_blanks(part(parts, 1)));
        }
    }
    return entries;
}

// The collected lines point into the converted text, so that string has to live until the line
// reader returns.
std::vector<TableEditorEntry> read_table_editor_text(std::string_view file_bytes) {
    const std::string text = definition_text_as_utf8(file_bytes);
    std::vector<std::string_view> section;
    bool inside = false;
    for (std::string_view raw : split_lines(text)) {
        const std::string_view line = trim_blanks(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without its closing bracket ends the section, as does any other name. If
            // the section appears twice, the lines of both are read as one list.
            inside = close != std::string_view::npos &&
                     trim_blanks(line.substr(1, close - 1)) == "TableEditor";
            continue;
        }
        // Lines starting with "#" are dropped without being evaluated, so the keys between them
        // are all gathered; the preprocessed overload takes its lines as they were left by that
        // earlier step.
        if (inside && !(line.starts_with("#"))) section.push_back(line);
    }
    return read_table_editor(section);
}

// A definition without the section is not an error and gives an empty list.
std::vector<TableEditorEntry> read_table_editor(const PreprocessedDefinition& definition) {
    const PreprocessedSection* section = definition.find_section("TableEditor");
    if (section == nullptr) return {};
    std::vector<std::string_view> lines;
    lines.reserve(section->lines.size());
    for (const PreprocessedLine& line : section->lines) lines.push_back(line.text);
    return read_table_editor(lines);
}

std::vector<TableEditorEntry> load_table_editor(const std::filesystem::path& path) {
    return read_table_editor_text(read_definition_bytes(path));
}

// The first entry wins when several share the same z bins, and an empty name finds nothing even
// though entries may lack z bins. The pointer refers into the caller's vector and is valid only
// while that vector is unchanged.
const TableEditorEntry* find_table_editor_entry(const std::vector<TableEditorEntry>& entries,
                                                std::string_view constant) {
    for (const TableEditorEntry& entry : entries)
        if (!constant.empty() && entry.z_bins == constant) return &entry;
    return nullptr;
}

}  // namespace qz

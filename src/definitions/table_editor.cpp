#include "definitions/table_editor.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "definitions/ini_loader.h"
#include "definitions/ini_preprocessor.h"
#include "platform/atomic_file.h"
#include "platform/file_input.h"
#include "text/errors.h"

namespace qz {

namespace {

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// The line up to its first ";" that stands outside double quotes.
std::string_view without_comment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) return line.substr(0, i);
    }
    return line;
}

bool is_key_character(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

// "key = value" with a plain key; nothing for any other line.
bool split_key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    line = trim(without_comment(line));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return false;
    key = trim(line.substr(0, equals));
    if (key.empty()) return false;
    for (char ch : key)
        if (!is_key_character(ch)) return false;
    value = trim(line.substr(equals + 1));
    return true;
}

std::optional<int> small_integer(std::string_view text) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

std::string part(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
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

std::vector<std::string> split_definition_list(std::string_view value) {
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    const auto finish = [&] {
        std::string_view piece = trim(current);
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
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        std::string_view key;
        std::string_view value;
        if (!split_key_line(line, key, value)) continue;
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
            entry.x_label = std::string(trim(part(parts, 0)));
            entry.y_label = std::string(trim(part(parts, 1)));
        }
    }
    return entries;
}

std::vector<TableEditorEntry> read_table_editor_text(std::string_view file_bytes) {
    const std::string text = definition_text_as_utf8(file_bytes);
    std::vector<std::string_view> section;
    bool inside = false;
    for (std::string_view raw : split_lines(text)) {
        const std::string_view line = trim(raw);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            inside =
                close != std::string_view::npos && trim(line.substr(1, close - 1)) == "TableEditor";
            continue;
        }
        if (inside && !(line.starts_with("#"))) section.push_back(line);
    }
    return read_table_editor(section);
}

std::vector<TableEditorEntry> load_table_editor(const std::filesystem::path& path) {
    return read_table_editor_text(read_file_limited(
        path, MAX_DEFINITION_BYTES, "El archivo no parece una definición ECU: ocupa más de 16 MB"));
}

const TableEditorEntry* find_table_editor_entry(const std::vector<TableEditorEntry>& entries,
                                                std::string_view constant) {
    for (const TableEditorEntry& entry : entries)
        if (!constant.empty() && entry.z_bins == constant) return &entry;
    return nullptr;
}

}  // namespace qz

/*
 * Turns the raw bytes of a definition into the active lines of each section, with conditions
 * worked out and list names replaced. The bytes first become UTF-8 text; the preprocessor then
 * scans that text once for setting group defaults and once more, line by line, for everything
 * else. Directives change a symbol set, a table of lists and a stack of open conditions, so what a
 * line yields depends on the lines before it. At the end the results are moved out and the last
 * line is examined for signs of a cut file. Small helpers look up keys and split values.
 */
#include "definitions/ini_preprocessor.h"

#include <algorithm>
#include <map>

#include "definitions/ini_text.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/unicode.h"

namespace qz {

namespace {

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// A name at the start of `text`, or empty.
std::string_view leading_name(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && is_name_char(text[n])) ++n;
    // The scan above also accepts digits in front, so the first character is checked here: "2nd"
    // gives an empty name.
    return n > 0 && is_name_start(text[0]) ? text.substr(0, n) : std::string_view{};
}

// A line that stops where no complete line of a definition can: inside quotes, braces or
// brackets, or right after a separator.
bool looks_cut(std::string_view line) {
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return false;
    bool quoted = false;
    int braces = 0;
    int brackets = 0;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        // Closers lower the count, so only an excess of openers marks the line; in `a = "{"` the
        // brace is quoted and counts for nothing.
        braces += c == '{' ? 1 : c == '}' ? -1 : 0;
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
    }
    // A line without "=" counts as cut too: a final `baudRa` does, `baudRate = 115200` does not.
    return quoted || braces > 0 || brackets > 0 || line.back() == ',' || line.back() == '=' ||
           line.find('=') == std::string_view::npos;
}

// Holds the state of one pass over one text. Feed it every line in file order, ask for
// current_section, and call take last, because take moves the results out.
class Preprocessor {
public:
    Preprocessor(const DefinitionSettings& settings, std::string_view text) {
        // The order sets the precedence: group defaults, then the caller's unset, then its set,
        // then the program flags. If a group without DEFAULT lists LAMBDA first, LAMBDA is
        // inserted here and erased again by the default settings.
        apply_setting_group_defaults(text);
        for (const std::string& name : settings.unset) symbols_.erase(name);
        for (const std::string& name : settings.set) symbols_.insert(name);
        for (std::string_view name : PROGRAM_FLAGS) symbols_.insert(std::string(name));
    }

    void line(std::string_view raw, std::size_t number) {
        const std::string_view text = trim_blanks(raw);
        // Directives come before the test for an active branch: a skipped block must still count
        // its nested #if and #endif lines to find its own end.
        if (!text.empty() && text.front() == '#') {
            directive(trim_blanks(text.substr(1)), number);
            return;
        }
        if (!active()) return;
        if (text.empty() || text.front() == ';') return;
        if (text.front() == '[') {
            const std::size_t close = text.find(']');
            // "[]" has its closing bracket at index 1 and is no header; like a "[" without "]", it
            // falls through and is kept as content of the current section.
            if (close != std::string_view::npos && close > 1) {
                open_section(trim_blanks(text.substr(1, close - 1)));
                return;
            }
        }
        // Lines before the first header are dropped, though directives there have already taken
        // effect.
        if (current_ == NONE) return;
        const std::string_view content = trim_blanks(without_comment(text));
        if (content.empty()) return;
        PreprocessedLine out;
        // Expanded with the lists as they stand at this line; a later #define does not change
        // lines already stored.
        out.text = expand(content);
        out.number = number;
        sections_[current_].lines.push_back(std::move(out));
    }

    PreprocessedDefinition take() {
        PreprocessedDefinition result;
        // Frames still on the stack belong to conditions without an #endif; they are reported from
        // the outermost inwards.
        for (const Frame& frame : frames_) {
            result.warnings.push_back("El #if de la línea " +
                                      text::integer(static_cast<std::int64_t>(frame.line)) +
                                      " no se cierra con #endif: la definición parece cortada.");
        }
        result.sections = std::move(sections_);
        result.symbols = std::move(symbols_);
        return result;
    }

    // The section the last line fell in, or "" before any.
    std::string current_section() const {
        return current_ == NONE ? std::string() : sections_[current_].name;
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    // One open condition. `active` also requires the parent to be active, so nothing inside a
    // skipped block can switch itself on, while `taken` follows the conditions alone.
    struct Frame {
        bool parent_active;
        bool active;
        bool taken;  // some branch of this #if has been chosen already
        std::size_t line;
    };

    // Looking at the innermost frame is enough, since each frame already includes the state of its
    // parent.
    bool active() const { return frames_.empty() || frames_.back().active; }

    bool is_set(std::string_view name) const { return symbols_.find(name) != symbols_.end(); }

    // NAME, !NAME, and chains of them joined by && and || (&& binds closer); brackets are
    // ignored. An empty condition is false.
    bool condition(std::string_view text) const {
        bool any = false;
        std::size_t pos = 0;
        // The `<=` lets a trailing operator yield an empty last part, which counts as false: "A
        // ||" is tested as A and then as nothing.
        while (pos <= text.size()) {
            std::size_t bar = text.find("||", pos);
            const std::string_view alternative = text.substr(
                pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
            bool all = true;
            bool saw_term = false;
            std::size_t at = 0;
            while (at <= alternative.size()) {
                const std::size_t amp = alternative.find("&&", at);
                std::string_view term = trim_blanks(alternative.substr(
                    at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
                bool negate = false;
                // Peels brackets and "!" in whatever order they come: "!(A)" flips `negate`, loses
                // both brackets and leaves A, and "!!A" flips it twice.
                for (;;) {
                    if (!term.empty() && (term.front() == '(' || term.front() == ')')) {
                        term = trim_blanks(term.substr(1));
                    } else if (!term.empty() && term.back() == ')') {
                        term = trim_blanks(term.substr(0, term.size() - 1));
                    } else if (!term.empty() && term.front() == '!') {
                        negate = !negate;
                        term = trim_blanks(term.substr(1));
                    } else {
                        break;
                    }
                }
                const std::string_view name = leading_name(term);
                saw_term |= !name.empty();
                // A term holds when its membership differs from `negate`: with CELSIUS set,
                // "!CELSIUS" compares true with true and fails. A term without a name fails its
                // whole alternative.
                if (is_set(name) == negate || name.empty()) all = false;
                if (amp == std::string_view::npos) break;
                at = amp + 2;
            }
            any |= all && saw_term;
            if (bar == std::string_view::npos) break;
            pos = bar + 2;
        }
        return any;
    }

    void directive(std::string_view text, std::size_t number) {
        const std::string_view keyword = leading_name(text);
        const std::string_view rest = trim_blanks(text.substr(keyword.size()));
        if (keyword == "if" || keyword == "ifdef" || keyword == "ifndef") {
            // Checked before the push and in skipped blocks too: 64 open conditions are accepted,
            // the next one throws.
            if (frames_.size() >= MAX_CONDITION_DEPTH) {
                throw DataError("La definición anida más de " +
                                text::integer(static_cast<std::int64_t>(MAX_CONDITION_DEPTH)) +
                                " condiciones #if (línea " +
                                text::integer(static_cast<std::int64_t>(number)) + ")");
            }
            bool value = condition(trim_blanks(without_comment(rest)));
            if (keyword == "ifndef") value = !value;
            const bool parent = active();
            frames_.push_back({parent, parent && value, value, number});
        } else if (keyword == "elif") {
            if (frames_.empty()) return;
            Frame& frame = frames_.back();
            // Once a branch is taken, later conditions are not even evaluated. With A unset and B
            // set, `#if A`, `#elif B`, `#else` activates only the middle part.
            const bool value = !frame.taken && condition(trim_blanks(without_comment(rest)));
            frame.active = frame.parent_active && value;
            frame.taken |= value;
        } else if (keyword == "else") {
            if (frames_.empty()) return;
            Frame& frame = frames_.back();
            frame.active = frame.parent_active && !frame.taken;
            // Closes the chain: a further #elif or #else of the same #if stays inactive.
            frame.taken = true;
        } else if (keyword == "endif") {
            // An #endif with no open condition is ignored.
            if (!frames_.empty()) frames_.pop_back();
        } else if (!active()) {
            // The directives below have lasting effects, so they are dropped in a skipped branch;
            // an #error there does not stop the reading.
            return;
        } else if (keyword == "set" || keyword == "unset") {
            // Only the leading name is used, so a comment after it does no harm. Program flags are
            // left alone by both #set and #unset.
            const std::string name(leading_name(rest));
            if (name.empty() || is_program_flag(name)) return;
            if (keyword == "set") {
                symbols_.insert(name);
            } else {
                symbols_.erase(name);
            }
        } else if (keyword == "define") {
            const std::string_view name = leading_name(rest);
            if (name.empty()) return;
            std::string_view value = trim_blanks(rest.substr(name.size()));
            // The equals sign is optional: `#define list = a, b` and `#define list a, b` both
            // store "a, b".
            if (!value.empty() && value.front() == '=') value = trim_blanks(value.substr(1));
            // Expanding before storing means a stored list is never scanned again, so references
            // cannot recurse; a list that names itself picks up its previous value.
            defines_[std::string(name)] = expand(trim_blanks(without_comment(value)));
        } else if (keyword == "error") {
            std::string message(trim_blanks(rest));
            // A cut at 200 bytes can split a multi-byte character; utf8_replace_invalid below
            // keeps the message valid UTF-8.
            if (message.size() > 200) message.resize(200);
            throw DataError("La definición se detiene en la línea " +
                            text::integer(static_cast<std::int64_t>(number)) +
                            " con #error: " + text::utf8_replace_invalid(message));
        }
        // Anything else after "#" is a comment.
    }

    static bool is_program_flag(std::string_view name) {
        return std::find(std::begin(PROGRAM_FLAGS), std::end(PROGRAM_FLAGS), name) !=
               std::end(PROGRAM_FLAGS);
    }

    // "$name" of a #define replaced by its list; "\$name" (a command's variable) and unknown
    // names stay as written.
    std::string expand(std::string_view text) {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '$' && (i == 0 || text[i - 1] != '\\')) {
                // Takes the longest name: "$abc" looks up abc and stays as written when only a
                // list called a exists.
                const std::string_view name = leading_name(text.substr(i + 1));
                const auto found = name.empty() ? defines_.end() : defines_.find(name);
                if (found != defines_.end()) {
                    // Charged before the append, so an oversized expansion throws before it is
                    // copied.
                    charge(found->second.size());
                    out += found->second;
                    // Moves to the last character of the name, and the loop's own step passes it:
                    // for "$ab," i goes from 0 to 2, then to 3, the comma.
                    i += name.size();
                    continue;
                }
            }
            out += c;
        }
        charge(text.size());
        return out;
    }

    // The total runs over the whole file, not one line. Lists that each name the previous one
    // twice double in size at every step, and this is what stops them.
    void charge(std::size_t bytes) {
        expanded_ += bytes;
        if (expanded_ > MAX_EXPANDED_BYTES) {
            throw DataError("La definición crece demasiado al expandir sus listas #define");
        }
    }

    void open_section(std::string_view name) {
        // emplace leaves an existing entry untouched, so `found` gives the old position for a
        // repeated name and the position about to be filled for a new one.
        const auto [found, added] = section_index_.emplace(std::string(name), sections_.size());
        if (added) sections_.push_back({std::string(name), {}});
        current_ = found->second;
    }

    // Each settingGroup starts at its DEFAULT option, or at its first option when it has no
    // DEFAULT; a group without options is a flag that starts unset.
    void apply_setting_group_defaults(std::string_view text) {
        // This pass runs before any directive is worked out, so options inside a conditional block
        // count whatever its condition.
        bool in_groups = false;
        std::vector<std::string> options;
        bool has_default = false;
        const auto close_group = [&] {
            // A group offering mph and then kph without DEFAULT sets mph; with DEFAULT among its
            // options it sets nothing.
            if (!options.empty() && !has_default) symbols_.insert(options.front());
            options.clear();
            has_default = false;
        };
        for_each_line(text, [&](std::string_view raw, std::size_t) {
            const std::string_view line = trim_blanks(raw);
            if (!line.empty() && line.front() == '[') {
                // A header ends the group being collected, since no further settingGroup line may
                // follow to close it.
                close_group();
                in_groups = line.starts_with("[SettingGroups]");
                return;
            }
            if (!in_groups) return;
            std::string_view key, value;
            if (!split_key_line(trim_blanks(without_comment(line)), key, value)) return;
            if (key == "settingGroup") {
                close_group();
            } else if (key == "settingOption") {
                // Stops at the first character that cannot be in a name, which drops the label:
                // `mph, "Miles"` gives mph.
                const std::string_view option = leading_name(value);
                if (option == "DEFAULT") {
                    has_default = true;
                } else if (!option.empty()) {
                    options.emplace_back(option);
                }
            }
        });
        // Closes the last group when the section runs to the end of the text.
        close_group();
    }

public:
    template <class F>
    static void for_each_line(std::string_view text, F&& f) {
        std::size_t start = 0;
        std::size_t number = 1;
        while (start <= text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) {
                // Text after the last line end is still a line, but a text that ends with a line
                // end gives no extra empty one. Empty lines in between are passed on, which keeps
                // the numbers true to the file.
                if (start < text.size()) f(text.substr(start), number);
                break;
            }
            f(text.substr(start, end - start), number);
            // CR LF counts as one line end; a lone CR or LF counts as one as well.
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            start = end + 1;
            ++number;
        }
    }

private:
    std::vector<PreprocessedSection> sections_;
    std::map<std::string, std::size_t, std::less<>> section_index_;
    // An index rather than a pointer, because sections_ may move its elements as it grows.
    std::size_t current_ = NONE;
    std::vector<Frame> frames_;
    std::set<std::string, std::less<>> symbols_;
    std::map<std::string, std::string, std::less<>> defines_;
    std::size_t expanded_ = 0;
};

}  // namespace

std::optional<std::string> PreprocessedSection::value_of(std::string_view key) const {
    // Scanned from the end: the last line for a key wins.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string_view k, v;
        if (split_key_line(it->text, k, v) && k == key) return std::string(v);
    }
    return std::nullopt;
}

const PreprocessedSection* PreprocessedDefinition::find_section(std::string_view name) const {
    for (const PreprocessedSection& section : sections)
        if (section.name == name) return &section;
    return nullptr;
}

std::optional<std::string> PreprocessedDefinition::value_of(
    std::initializer_list<std::string_view> names, std::string_view key) const {
    for (std::string_view name : names) {
        if (const PreprocessedSection* section = find_section(name)) {
            // A section that exists but lacks the key does not end the search; the next name is
            // tried.
            if (auto value = section->value_of(key)) return value;
        }
    }
    return std::nullopt;
}

std::string definition_text_as_utf8(std::string_view bytes) {
    bool valid = true;
    for (std::size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const text::Utf8Step step = text::decode_utf8_at(bytes, pos);
        if (!step.valid) {
            // One invalid sequence decides for the whole text: characters that decoded well before
            // it are then read as Latin-1 too.
            valid = false;
            break;
        }
        pos += step.length;
    }
    if (valid) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    // Latin-1 byte values equal their code points: B0 becomes U+00B0, written as the two bytes C2
    // B0.
    for (char c : bytes) text::append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

PreprocessedDefinition preprocess_definition(std::string_view bytes,
                                             const DefinitionSettings& settings) {
    const std::string text = definition_text_as_utf8(bytes);
    Preprocessor preprocessor(settings, text);
    // A view into `text`, which must outlive it.
    std::string_view last_line;
    std::size_t last_number = 0;
    Preprocessor::for_each_line(text, [&](std::string_view line, std::size_t number) {
        preprocessor.line(line, number);
        last_line = line;
        last_number = number;
    });
    // Must come before take, which empties the sections this name is read from.
    const std::string section = preprocessor.current_section();
    PreprocessedDefinition result = preprocessor.take();
    // A file copied or downloaded only in part stops inside a line: no line end after it, and
    // a quote, brace or bracket left open or a field left empty.
    const bool ends_line = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    const std::string_view content = trim_blanks(without_comment(trim_blanks(last_line)));
    if (!ends_line && !section.empty() && !content.empty() && content.front() != '#') {
        // Recorded even when nothing looks open: `rpm = 12` may be the start of a longer number,
        // so it is kept with `warned` false. The text is the raw content, its $name references not
        // expanded.
        PreprocessedDefinition::UnfinishedLine cut{section, std::string(content), last_number,
                                                   looks_cut(content)};
        if (cut.warned) result.warnings.push_back(cut_line_warning(section, last_number));
        result.unfinished = std::move(cut);
    }
    return result;
}

std::string cut_line_warning(std::string_view section, std::size_t line) {
    return "La sección [" + std::string(section) + "] termina a mitad de la línea " +
           text::integer(static_cast<std::int64_t>(line)) + ": la definición parece cortada.";
}

// The fields are views into `text`, so the caller must keep that text alive while using them.
std::vector<std::string_view> split_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    bool quoted = false;
    int braces = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '{') {
            ++braces;
        } else if (!quoted && c == '}' && braces > 0) {
            // A stray "}" is ignored; a negative depth would stop later commas from splitting.
            --braces;
        } else if (!quoted && braces == 0 && c == ',') {
            fields.push_back(trim_blanks(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last field is added even when empty: an empty text gives one empty field, and "1,,2"
    // gives three.
    fields.push_back(trim_blanks(text.substr(start)));
    return fields;
}

std::string_view unquoted(std::string_view text) {
    text = trim_blanks(text);
    // The size test keeps a lone quote from serving as both ends. One pair is removed, and blanks
    // inside it stay.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

}  // namespace qz

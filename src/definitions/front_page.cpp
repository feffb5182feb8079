#include "definitions/front_page.h"

#include <map>

#include "definitions/definition_file.h"
#include "definitions/ini_text.h"
#include "text/errors.h"

namespace qz {

namespace {

// A front page is a handful of gauges and a few dozen indicators; more is cut, not read on.
constexpr std::size_t MAX_GAUGE_SLOTS = 64;
constexpr std::size_t MAX_INDICATORS = 256;

// "{ running }" → "running"; a text without braces is taken as it is.
std::string_view without_braces(std::string_view text) {
    text = trim_blanks(text);
    if (text.size() >= 2 && text.front() == '{' && text.back() == '}')
        text = trim_blanks(text.substr(1, text.size() - 2));
    return text;
}

// The slot number of "gauge3"; nothing for another key or a number out of range.
std::optional<std::size_t> gauge_slot(std::string_view key) {
    constexpr std::string_view PREFIX = "gauge";
    if (key.size() <= PREFIX.size() || key.substr(0, PREFIX.size()) != PREFIX) return {};
    std::size_t slot = 0;
    for (char c : key.substr(PREFIX.size())) {
        if (c < '0' || c > '9') return {};
        slot = slot * 10 + static_cast<std::size_t>(c - '0');
        if (slot > MAX_GAUGE_SLOTS) return {};
    }
    if (slot == 0) return {};
    return slot;
}

}  // namespace

FrontPage read_front_page(const PreprocessedDefinition& definition) {
    FrontPage page;
    std::map<std::size_t, std::string> slots;  // the last line for a slot wins
    for (const PreprocessedSection& section : definition.sections) {
        if (section.name != "FrontPage") continue;
        for (const PreprocessedLine& line : section.lines) {
            std::string_view key, value;
            if (!split_key_line(line.text, key, value)) continue;
            if (const auto slot = gauge_slot(key)) {
                if (!value.empty()) slots[*slot] = std::string(value);
                continue;
            }
            if (key != "indicator" || page.indicators.size() >= MAX_INDICATORS) continue;
            const std::vector<std::string_view> fields = split_fields(value);
            if (fields.size() < 3) continue;
            FrontPageIndicator indicator;
            indicator.expression = std::string(without_braces(fields[0]));
            if (indicator.expression.empty()) continue;
            indicator.off_text = std::string(unquoted(fields[1]));
            indicator.on_text = std::string(unquoted(fields[2]));
            std::string* colors[] = {&indicator.off_background, &indicator.off_foreground,
                                     &indicator.on_background, &indicator.on_foreground};
            for (std::size_t i = 0; i < 4 && 3 + i < fields.size(); ++i)
                *colors[i] = std::string(fields[3 + i]);
            page.indicators.push_back(std::move(indicator));
        }
    }
    for (auto& [slot, name] : slots) page.gauges.push_back(std::move(name));
    return page;
}

FrontPage load_front_page(const std::filesystem::path& path) {
    try {
        return read_front_page(DefinitionFile::read(path).preprocessed());
    } catch (const Error&) {
        return {};
    }
}

}  // namespace qz

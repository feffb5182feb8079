/*
 * Builds the bytes that the simulated ECU holds and gives them to the responder. The definition's
 * page layout comes first, since it sets how many pages there are and how long each one is. The
 * pages are then filled from the tune or with the pattern, and handed over together with the
 * layout.
 */
#include "tune_pages_source.h"

#include <cstdio>

#include "definitions/ini_loader.h"
#include "definitions/tune_pages.h"
#include "maps/tune/ecu_tune.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "text/utf8_path.h"

namespace qz::sim {

std::string serve_tune_pages(DefinitionResponder& responder, const std::string& definition_file,
                             const std::string& tune_file) {
    const PreprocessedDefinition definition =
        preprocess_definition(read_definition_bytes(text::path_from_utf8(definition_file)));
    TunePageLayout layout;
    try {
        layout = read_tune_page_layout(definition);
    } catch (const DataError&) {
        // Without a tune, a definition whose layout can't be read just means no pages, and the
        // responder is left as it was. With a tune the error goes on to the caller.
        if (!tune_file.empty()) throw;
        return {};
    }
    std::vector<std::string> pages;
    std::string source = "con un patrón fijo";
    if (tune_file.empty()) {
        for (std::size_t p = 0; p < layout.pages.size(); ++p) {
            std::string bytes(layout.pages[p].size, '\0');
            for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = filler_byte(p, i);
            pages.push_back(std::move(bytes));
        }
    } else {
        const TuneModel tune = TuneModel::read_file(text::path_from_utf8(tune_file));
        std::vector<std::string> warnings;
        pages = pages_from_tune(tune, read_constants(definition), layout, &warnings);
        for (const std::string& warning : warnings)
            std::fprintf(stderr, "qz-ecu-sim: aviso: %s\n", warning.c_str());
        source = "del tune " + text::path_to_utf8(text::path_from_utf8(tune_file).filename());
    }
    // The size and the text are worked out before the hand-over, because the moves below leave
    // `layout` and `pages` unusable here.
    const std::size_t total = layout.total_bytes();
    const std::string told = text::integer(std::int64_t(layout.pages.size())) + " páginas, " +
                             text::integer(std::int64_t(total)) + " bytes, " + source;
    responder.serve_pages(std::move(layout), std::move(pages));
    return told;
}

}  // namespace qz::sim

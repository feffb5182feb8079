// The [TableEditor] entries of a definition file: any bytes give a list of entries, never a crash,
// and every text that comes out is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "definitions/table_editor.h"
#include "text/unicode.h"

namespace {

void check_text(const std::string& text) {
    if (qz::text::utf8_replace_invalid(text) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto entries = qz::read_table_editor_text(bytes);
    for (const auto& entry : entries) {
        for (const std::string* text :
             {&entry.table_id, &entry.map_id, &entry.title, &entry.x_bins, &entry.x_channel,
              &entry.y_bins, &entry.y_channel, &entry.z_bins, &entry.x_label, &entry.y_label})
            check_text(*text);
        if (entry.page && *entry.page < 0) std::abort();
        if (!entry.z_bins.empty() && qz::find_table_editor_entry(entries, entry.z_bins) == nullptr)
            std::abort();
    }
    return 0;
}

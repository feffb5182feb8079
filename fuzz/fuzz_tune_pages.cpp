// A definition's page layout and constants come from a file of anywhere, and the page bytes from
// the ECU: any definition must give a layout or the data error, and every constant it places on
// a page must decode from any bytes and write back into a page without reaching outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "definitions/page_values.h"
#include "definitions/tune_pages.h"
#include "text/errors.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Pages beyond this many bytes in all are not decoded: the layout's own limits are what is tested.
constexpr std::size_t MAX_DECODED = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qz::PreprocessedDefinition definition = qz::preprocess_definition(bytes);
        const qz::TunePageLayout layout = qz::read_tune_page_layout(definition);
        check(!layout.pages.empty() && layout.pages.size() <= qz::MAX_PAGES);
        check(layout.blocking_factor >= 1);
        const qz::ConstantTable constants = qz::read_constants(definition);
        std::size_t decoded = 0;
        for (const qz::TunePage& page : layout.pages) {
            check(page.size <= qz::MAX_PAGE_SIZE);
            decoded += page.size;
            if (decoded > MAX_DECODED) break;
            std::string page_bytes(page.size, '\0');
            for (std::size_t i = 0; i < page.size && size > 0; ++i)
                page_bytes[i] = static_cast<char>(data[i % size]);
            for (const qz::ConstantDefinition& constant : constants.constants) {
                if (constant.page != page.number || qz::page_value_problem(constant, page.size))
                    continue;
                const qz::PageValue value =
                    qz::decode_page_value(constant, page_bytes, layout.endianness);
                std::string rebuilt(page.size, '\0');
                try {
                    qz::encode_page_value(constant, value, rebuilt, layout.endianness);
                } catch (const qz::DataError&) {
                }
                check(rebuilt.size() == page.size);
            }
        }
    } catch (const qz::DataError&) {
    }
    return 0;
}

// The tune parts of a definition ([Constants], [PcVariables], [CurveEditor], [Menu],
// [UserDefined]): any bytes give a definition or a DataError, never a crash, and what comes out
// holds together: shapes are positive, bits are in order, every name is found where it is listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "definitions/tune_definition.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qz::TuneDefinition definition;
    try {
        definition = qz::read_tune_definition(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    for (const auto& constant : definition.constants.constants) {
        if (constant.shape_columns < 1 || constant.shape_rows < 1) std::abort();
        if (constant.bit_low > constant.bit_high) std::abort();
        if (constant.tune_rows() < 1 || constant.tune_cols() < 1) std::abort();
        if (definition.constants.find(constant.name) == nullptr) std::abort();
        if (constant.pc_variable && constant.offset) std::abort();
    }
    for (const auto& menu : definition.menus)
        for (const auto& item : menu.items)
            if (item.kind != qz::MenuItem::Kind::group && !item.children.empty()) std::abort();
    for (const auto& dialog : definition.dialogs)
        if (definition.find_dialog(dialog.name) == nullptr) std::abort();
    return 0;
}

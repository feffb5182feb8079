// The whole-tune reader and writer: any bytes give a tune or a DataError. A tune written back
// without edits is the file byte for byte; a tune with an edited value is still a tune that reads
// back with that value and every other value unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "maps/tune/tune_model.h"
#include "text/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    qz::TuneModel model;
    try {
        model = qz::TuneModel::parse(bytes);
    } catch (const qz::DataError&) {
        return 0;
    }
    if (model.write() != bytes) std::abort();
    for (const auto& value : model.values()) {
        if (value.cells.empty()) std::abort();
        if (value.is_numeric() && value.numbers.size() != value.cells.size()) std::abort();
        if (value.text_begin > value.text_end || value.text_end > bytes.size()) std::abort();
    }
    const qz::TuneValue* target = nullptr;
    for (const auto& value : model.values())
        if (value.editable && (value.is_numeric() || value.quoted)) {
            target = &value;
            break;
        }
    if (!target) return 0;
    const std::string name = target->name;
    std::string copy;
    try {
        if (target->is_numeric())
            model.set_number(name, target->cells.size() - 1, 7.25);
        else
            model.set_string(name, "qz");
        copy = model.write();
    } catch (const qz::DataError&) {
        return 0;
    }
    const qz::TuneModel back = qz::TuneModel::parse(copy);  // a DataError here is a finding
    if (back.values().size() != model.values().size()) std::abort();
    for (std::size_t i = 0; i < back.values().size(); ++i)
        if (back.values()[i].cells != model.values()[i].cells) std::abort();
    return 0;
}

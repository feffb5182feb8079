/*
 * Gathers what the separate section readers find in one preprocessed definition into a single
 * TuneDefinition, and looks up its parts by name. The overload taking bytes preprocesses them
 * first and then follows the same path. Lookups are linear, return the first match or nullptr, and
 * point into the TuneDefinition's own vectors.
 */
#include "definitions/tune_definition.h"

#include "definitions/firmware_signature.h"
#include "definitions/ini_loader.h"

namespace qz {

const CurveDefinition* TuneDefinition::find_curve(std::string_view name) const {
    for (const auto& curve : curves)
        if (curve.name == name) return &curve;
    return nullptr;
}

const DialogDefinition* TuneDefinition::find_dialog(std::string_view name) const {
    for (const auto& dialog : dialogs)
        if (dialog.name == name) return &dialog;
    return nullptr;
}

const TableEditorEntry* TuneDefinition::find_table(std::string_view table_id) const {
    for (const auto& table : tables)
        if (table.table_id == table_id) return &table;
    return nullptr;
}

TuneDefinition read_tune_definition(const PreprocessedDefinition& definition) {
    TuneDefinition tune;
    if (auto signature = definition.value_of({"MegaTune", "TunerStudio"}, "signature"))
        tune.signature = trimmed_signature(unquoted(*signature));
    tune.constants = read_constants(definition);
    // Only the constants reader reports warnings; they are copied, so tune.constants keeps its own
    // list as well.
    tune.warnings = tune.constants.warnings;
    tune.tables = read_table_editor(definition);
    tune.curves = read_curve_editor(definition);
    tune.menus = read_menus(definition);
    tune.dialogs = read_dialogs(definition);
    return tune;
}

TuneDefinition read_tune_definition(std::string_view bytes, const DefinitionSettings& settings) {
    return read_tune_definition(preprocess_definition(bytes, settings));
}

}  // namespace qz

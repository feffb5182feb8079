#pragma once
// Everything a definition says about a tune, read in one pass over the preprocessed file: the
// constants and pc variables, the table editors, the curves, the menus and the dialogs. The
// preprocessor's symbols decide which branch of each condition counts, so a tune saved in
// Fahrenheit is read with the definition's Fahrenheit units, scales and limits.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ini_loader.h"  // read_definition_bytes
#include "definitions/ini_preprocessor.h"
#include "definitions/table_editor.h"
#include "definitions/tune_constants.h"
#include "definitions/tune_interface.h"

namespace qz {

struct TuneDefinition {
    std::optional<std::string> signature;
    ConstantTable constants;
    std::vector<TableEditorEntry> tables;
    std::vector<CurveDefinition> curves;
    std::vector<Menu> menus;
    std::vector<DialogDefinition> dialogs;
    std::vector<std::string> warnings;

    const CurveDefinition* find_curve(std::string_view name) const;
    const DialogDefinition* find_dialog(std::string_view name) const;
    const TableEditorEntry* find_table(std::string_view table_id) const;
};

// What a preprocessed definition says about a tune (the symbols it was preprocessed with chose
// the branches).
TuneDefinition read_tune_definition(const PreprocessedDefinition& definition);

// Preprocesses the definition's bytes with the given symbols and reads them as above. DataError
// as preprocess_definition gives.
TuneDefinition read_tune_definition(std::string_view bytes,
                                    const DefinitionSettings& settings = {});

}  // namespace qz

/*
 * Turns a file picked in a dialog, or one the caller names, into a map ready for use. Files
 * recognised as definitions or logs are turned away first; the rest are read as an XML tune, from
 * which one table is taken, or as a plain map file. A tune whose signature differs from the loaded
 * definition's still opens, after a notice. An empty result covers both a cancelled question and a
 * failed read, and the message for a failure has been shown by then, so a caller just stops.
 */
#include "workspace/map_file_chooser.h"

#include <QFileInfo>

#include "maps/map_files.h"
#include "maps/tune/tune_axes.h"
#include "maps/tune/tune_import.h"
#include "text/errors.h"
#include "workspace/dialogs.h"
#include "workspace/file_kind.h"
#include "workspace/qt_path.h"

namespace qz {

namespace {

const std::vector<FileType> MAP_OPEN_TYPES = {{"Mapas MSQ/BIN", "*.msq *.MSQ *.bin *.BIN"},
                                              {"Todos", "*.*"}};

}  // namespace

std::optional<ChosenMap> ask_map_file(Dialogs& dialogs,
                                      const std::vector<TableEditorEntry>& editors,
                                      const std::string& definition_signature) {
    const std::optional<QString> chosen = dialogs.open_file(MAP_OPEN_TYPES);
    if (!chosen) return std::nullopt;
    return read_map_file(dialogs, *chosen, editors, definition_signature);
}

// An empty string means there is nothing to warn about: the signatures match, or either one is
// missing and no comparison is possible. Both are trimmed first, so "abc " and "abc" match, while
// "abc" and "ABC" differ because the comparison is case-sensitive.
QString signature_warning(const std::optional<std::string>& tune_signature,
                          const std::string& definition_signature) {
    const QString tune = QString::fromStdString(tune_signature.value_or("")).trimmed();
    const QString definition = QString::fromStdString(definition_signature).trimmed();
    if (tune.isEmpty() || definition.isEmpty() || tune == definition) return {};
    return "El tune es de «" + tune + "» y la definición cargada es de «" + definition +
           "»: los títulos y ejes de la definición pueden no corresponder a este tune.";
}

std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file,
                                       const std::vector<TableEditorEntry>& editors,
                                       const std::string& definition_signature) {
    const std::filesystem::path path = to_fs_path(file);
    // A definition or a log is no map: say what it is and where it opens, not why it fails to
    // read as JSON.
    const QString name = QFileInfo(file).fileName();
    switch (file_kind(file)) {
        case FileKind::definition:
            dialogs.show_error("Mapa no válido",
                               "«" + name +
                                   "» es una definición de ECU, no un mapa: ábrela con "
                                   "«Archivo → Cargar definición ECU (.ini)…».");
            return std::nullopt;
        case FileKind::log:
            dialogs.show_error("Mapa no válido",
                               "«" + name +
                                   "» es un registro, no un mapa: ábrelo con «Abrir registro…» "
                                   "en la pestaña de registro.");
            return std::nullopt;
        default:
            break;
    }
    try {
        // The content decides, not the extension: a tune saved as ".msq" is XML, ours is JSON.
        if (!is_xml_tune_file(path)) return ChosenMap{load_map(path), {}, std::nullopt};
        const TuneDocument tune = read_tune_file(path);
        if (tune.tables.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
        const QString warning = signature_warning(tune.signature, definition_signature);
        if (!warning.isEmpty()) dialogs.show_info("Firma distinta", warning);
        // A tune with a single table is taken at index 0 without a question.
        std::size_t index = 0;
        if (tune.tables.size() > 1) {
            QStringList items, groups;
            // Items and groups are filled in the order of tune.tables, so the position the dialog
            // returns is also the index into the tables. Sorting or filtering the items here would
            // open the wrong table.
            for (const TuneTable& table : tune.tables) {
                items << QString::fromStdString(tune_table_label(table, editors));
                groups << (table.is_two_dimensional() ? "Tablas" : "Curvas");
            }
            // The fuel (VE) table first, by its name in any firmware family.
            const int preselected = static_cast<int>(preferred_tune_table(tune, editors));
            const std::optional<int> answer =
                dialogs.choose_grouped("Elige la tabla del tune", items, groups, preselected);
            // A cancelled choice ends quietly, without an error box. The range check keeps an
            // out-of-range answer from indexing past the tables.
            if (!answer || *answer < 0 || *answer >= items.size()) return std::nullopt;
            index = static_cast<std::size_t>(*answer);
        }
        const TuneTable& table = tune.tables[index];
        // The origin keeps the tune's path and the table's name, which a later save needs to put
        // the edited table into a copy of that tune. A plain map carries no origin.
        return ChosenMap{tune_table_map(tune, table, path, editors),
                         QString::fromStdString(tune_import_status(tune, table)),
                         TuneOrigin{path, table.name}};
    } catch (const Error& e) {  // a file that cannot be read or does not hold a map
        dialogs.show_error("Mapa no válido", QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace qz

#include "workspace/map_file_chooser.h"

#include "maps/map_files.h"
#include "maps/tune/tune_axes.h"
#include "maps/tune/tune_import.h"
#include "text/errors.h"
#include "workspace/dialogs.h"
#include "workspace/qt_path.h"

namespace qz {

namespace {

const std::vector<FileType> MAP_OPEN_TYPES = {{"Mapas MSQ/BIN", "*.msq *.MSQ *.bin *.BIN"},
                                              {"Todos", "*.*"}};

}  // namespace

std::optional<ChosenMap> ask_map_file(Dialogs& dialogs,
                                      const std::vector<TableEditorEntry>& editors) {
    const std::optional<QString> chosen = dialogs.open_file(MAP_OPEN_TYPES);
    if (!chosen) return std::nullopt;
    return read_map_file(dialogs, *chosen, editors);
}

std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file,
                                       const std::vector<TableEditorEntry>& editors) {
    const std::filesystem::path path = to_fs_path(file);
    try {
        // The content decides, not the extension: a tune saved as ".msq" is XML, ours is JSON.
        if (!is_xml_tune_file(path)) return ChosenMap{load_map(path), {}, std::nullopt};
        const TuneDocument tune = read_tune_file(path);
        if (tune.tables.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
        std::size_t index = 0;
        if (tune.tables.size() > 1) {
            QStringList items;
            for (const TuneTable& table : tune.tables)
                items << QString::fromStdString(tune_table_label(table, editors));
            // The main fuel table first: the definition's first table, else a VE table.
            const int preselected = static_cast<int>(preferred_tune_table(tune, editors));
            const std::optional<int> answer =
                dialogs.choose("Elige la tabla del tune", items, preselected);
            if (!answer || *answer < 0 || *answer >= items.size()) return std::nullopt;
            index = static_cast<std::size_t>(*answer);
        }
        const TuneTable& table = tune.tables[index];
        return ChosenMap{tune_table_map(tune, table, path, editors),
                         QString::fromStdString(tune_import_status(tune, table)),
                         TuneOrigin{path, table.name}};
    } catch (const Error& e) {  // a file that cannot be read or does not hold a map
        dialogs.show_error("Mapa no válido", QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace qz

#include "workspace/map_file_chooser.h"

#include "maps/map_files.h"
#include "maps/tune/tune_import.h"
#include "text/errors.h"
#include "workspace/dialogs.h"
#include "workspace/qt_path.h"

namespace qz {

namespace {

const std::vector<FileType> MAP_OPEN_TYPES = {{"Mapas MSQ/BIN", "*.msq *.MSQ *.bin *.BIN"},
                                              {"Todos", "*.*"}};

}  // namespace

std::optional<ChosenMap> ask_map_file(Dialogs& dialogs) {
    const std::optional<QString> chosen = dialogs.open_file(MAP_OPEN_TYPES);
    if (!chosen) return std::nullopt;
    return read_map_file(dialogs, *chosen);
}

std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file) {
    const std::filesystem::path path = to_fs_path(file);
    try {
        // The content decides, not the extension: a tune saved as ".msq" is XML, ours is JSON.
        if (!is_xml_tune_file(path)) return ChosenMap{load_map(path), {}};
        const TuneDocument tune = read_tune_file(path);
        if (tune.tables.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
        std::size_t index = 0;
        if (tune.tables.size() > 1) {
            QStringList items;
            int preselected = -1;
            for (const TuneTable& table : tune.tables) {
                if (preselected < 0 && table.is_two_dimensional()) preselected = items.size();
                items << QString::fromStdString(tune_table_label(table));
            }
            const std::optional<int> answer =
                dialogs.choose("Elige la tabla del tune", items, preselected < 0 ? 0 : preselected);
            if (!answer || *answer < 0 || *answer >= items.size()) return std::nullopt;
            index = static_cast<std::size_t>(*answer);
        }
        return ChosenMap{tune_table_map(tune.tables[index], path),
                         QString::fromStdString(tune_import_status(tune, tune.tables[index]))};
    } catch (const DataError& e) {
        dialogs.show_error("Mapa no válido", QString::fromUtf8(e.what()));
    } catch (const FileError& e) {
        dialogs.show_error("Mapa no válido", QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

}  // namespace qz

/*
 * Turns a file picked or named by the user into a map, talking to the user through Dialogs along
 * the way. ask_map_file() only obtains the path and hands over to read_map_file(), which first
 * turns away definitions and logs, then loads a plain map directly or takes one table out of an
 * XML tune. For a tune, the signature check comes before the table question, because it decides
 * whether the definition's entries may label the tables and supply their axes.
 */
#include "workspace/common/map_file_chooser.h"

#include <QFileInfo>

#include "definitions/firmware_signature.h"
#include "maps/map_files.h"
#include "maps/tune/tune_axes.h"
#include "maps/tune/tune_import.h"
#include "text/errors.h"
#include "text/qt/qt_path.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/file_kind.h"

namespace qz {

namespace {

// Both letter cases are listed for platforms whose file names are case-sensitive. The first label
// is also the key under which QtDialogs remembers the folder, so rewording it loses the stored
// one.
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

QString signature_warning(const std::optional<std::string>& tune_signature,
                          const std::string& definition_signature) {
    // An empty definition signature means none is known, so it is passed as nullopt rather than as
    // a signature to compare.
    const SignatureCheck check =
        check_signatures(tune_signature, definition_signature.empty()
                                             ? std::nullopt
                                             : std::optional<std::string>(definition_signature));
    return QString::fromStdString(check.message());
}

std::optional<ChosenMap> read_map_file(Dialogs& dialogs, const QString& file,
                                       const std::vector<TableEditorEntry>& editors,
                                       const std::string& definition_signature) {
    const std::filesystem::path path = to_fs_path(file);
    // A definition or a log is no map: say what it is and where it opens, not why it fails to
    // read as JSON.
    const QString name = QFileInfo(file).fileName();
    // Only these two kinds are refused here. The others, `unknown` included, go on to the readers
    // below, whose own error text then explains the failure.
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
        if (!is_xml_tune_file(path)) return ChosenMap{load_map(path), {}, std::nullopt, {}};
        const TuneDocument tune = read_tune_file(path);
        // The table index below starts at 0 without asking, so an empty list has to stop here.
        if (tune.tables.empty()) throw DataError(TUNE_NO_TABLES_MESSAGE);
        // The definition gives the tables their titles and axes only when it is of this
        // firmware: another version at the tuner's word (a lasting strip says so), another
        // firmware never.
        const SignatureCheck check = check_signatures(
            tune.signature, definition_signature.empty()
                                ? std::nullopt
                                : std::optional<std::string>(definition_signature));
        static const std::vector<TableEditorEntry> NONE;
        // Points at the caller's entries or at the empty list; labels, preselection and the final
        // map must all go through it, or a rejected definition would still shape the result.
        const std::vector<TableEditorEntry>* used = &editors;
        // Filled only when the user accepts a definition of another version. With another
        // firmware, or after a refusal, the definition isn't used and the text stays empty.
        QString warning;
        if (check.agreement == SignatureAgreement::other_firmware) {
            dialogs.show_info("Firma distinta",
                              QString::fromStdString(check.message()) +
                                  " Las tablas se abren sin los títulos ni los ejes de la "
                                  "definición.");
            used = &NONE;
        } else if (check.agreement == SignatureAgreement::other_version) {
            if (dialogs.confirm("Otra versión del firmware",
                                QString::fromStdString(check.message()) +
                                    " Sus títulos y ejes pueden no corresponder a este tune.",
                                "Usar esta definición de todos modos"))
                warning = QString::fromStdString(check.message());
            else
                used = &NONE;
        }
        std::size_t index = 0;
        // A tune with a single table is opened without a question.
        if (tune.tables.size() > 1) {
            QStringList items, groups;
            for (const TuneTable& table : tune.tables) {
                items << QString::fromStdString(tune_table_label(table, *used));
                groups << (table.is_two_dimensional() ? "Tablas" : "Curvas");
            }
            // The fuel (VE) table first, by its name in any firmware family.
            const int preselected = static_cast<int>(preferred_tune_table(tune, *used));
            // An index into tune.tables, which fits the list shown because items were added in
            // that same order.
            const std::optional<int> answer =
                dialogs.choose_grouped("Elige la tabla del tune", items, groups, preselected);
            // The answer comes from whichever Dialogs is in use, so its range is checked before
            // indexing: with 3 tables 0 to 2 pass, and -1 or 3 is treated like a cancel, with no
            // error box.
            if (!answer || *answer < 0 || *answer >= items.size()) return std::nullopt;
            index = static_cast<std::size_t>(*answer);
        }
        const TuneTable& table = tune.tables[index];
        // The path and table name travel with the map so that an edited copy of the tune can be
        // written later.
        return ChosenMap{tune_table_map(tune, table, path, *used),
                         QString::fromStdString(tune_import_status(tune, table)),
                         TuneOrigin{path, table.name}, warning};
    } catch (const Error& e) {  // a file that cannot be read or does not hold a map
        dialogs.show_error("Mapa no válido", QString::fromUtf8(e.what()));
    }
    // Reached only after the error box above, since every path through the try block returns or
    // throws.
    return std::nullopt;
}

}  // namespace qz

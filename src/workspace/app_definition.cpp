// The definition command: reads an ECU definition file and says which firmware it describes.
#include "definitions/ini_loader.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "workspace/app.h"
#include "workspace/qt_path.h"

namespace qz {

namespace {

// A field counts as absent when it is empty, so the messages say what is lacking instead of
// showing a blank.
QString or_else(const std::string& text, const char* absent) {
    return text.empty() ? QString::fromUtf8(absent) : QString::fromStdString(text);
}

}  // namespace

// Reads into a local first and replaces the held definition only once the load has succeeded; a
// cancelled dialog or a file that cannot be read or parsed leaves the earlier one in use.
void App::load_definition() {
    const std::optional<QString> chosen =
        dialogs_->open_file({{"Definición TunerStudio", "*.ini"}, {"Todos", "*.*"}});
    if (!chosen) return;
    EcuDefinition loaded;
    try {
        // The qz:: is needed: inside this member the bare name finds App::load_definition, which
        // takes no arguments.
        loaded = qz::load_definition(to_fs_path(*chosen));
    } catch (const FileError& e) {
        dialogs_->show_error("Definición no válida", QString::fromUtf8(e.what()));
        return;
    } catch (const DataError& e) {
        dialogs_->show_error("Definición no válida", QString::fromUtf8(e.what()));
        return;
    }
    definition = std::move(loaded);

    // These texts are read from the stored definition, since loaded has just been moved from.
    const QString signature = or_else(definition->signature(), "firma no declarada");
    const QString version = or_else(definition->version(), "versión no declarada");
    const QString ini_version = or_else(definition->ini_spec_version(), "n/d");
    const QString sections = QString::fromStdString(
        text::integer(static_cast<std::int64_t>(definition->sections.size())));
    status_var->set("DEFINICIÓN CARGADA · " + signature);
    hover_var->set("Firmware: " + signature + " · versión: " + version + " · INI spec " +
                   ini_version);
    _set_quick("Definición ECU cargada.\n\nFirma: " + signature + "\nVersión: " + version +
               "\nSecciones: " + sections +
               "\n\nLa definición se usa para identificar el firmware; el transporte continúa en "
               "modo lectura.");
}

}  // namespace qz

// qz-tune: the whole tune on the command line. `show` lists every value, one per line and in file
// order (a textconv driver makes `git diff` of tunes readable); `diff` compares two tunes with the
// exit codes of diff(1); `set` writes a copy with some values changed, every other byte as it was;
// `read` takes the whole tune out of an ECU, as its definition describes, without changing it.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "definitions/firmware_signature.h"
#include "definitions/tune_definition.h"
#include "maps/tune/tune_compare.h"
#include "maps/tune/tune_model.h"
#include "maps/tune/tune_store.h"
#include "telemetry/transport/port_errors.h"
#include "text/errors.h"
#include "text/utf8_path.h"
#include "tool_command_line.h"
#include "tune_commands.h"
#include "tune_read_command.h"

namespace {

// Every failure shares this status, so 1 stays free for results that are not errors, such as two
// tunes that differ.
constexpr int EXIT_ERROR = 2;
// Returned under --strict once load has flagged a definition of another version, before the
// command prints or saves anything.
constexpr int EXIT_STRICT = 1;

// Repeats in words the exit statuses and option rules that main enforces below, so a change to
// either side has to be made in both.
constexpr char HELP[] =
    "Uso:\n"
    "  qz-tune show TUNE.msq [--definition DEF.ini] [--json]\n"
    "  qz-tune diff A.msq B.msq [--definition DEF.ini] [--json]\n"
    "  qz-tune set TUNE.msq NOMBRE=VALOR [NOMBRE[F][C]=VALOR …] --out COPIA.msq [--definition "
    "DEF.ini]\n"
    "  qz-tune read --definition DEF.ini --port PUERTO [--baud N] --out TUNE.msq [--json]\n"
    "\n"
    "Órdenes:\n"
    "  show   Cada constante y variable del tune, una por línea y en el orden del archivo:\n"
    "         «nombre = valor», las tablas fila a fila «nombre[f] = v v v …» (desde 0), las\n"
    "         opciones por su texto y las unidades tras «#».\n"
    "  diff   Las constantes que difieren en valor, forma, unidades o decimales\n"
    "         («nombre[f][c]: antes → después») y las que solo tiene uno de los dos tunes.\n"
    "         Sale con 0 si son iguales, 1 si difieren y 2 si hay un error.\n"
    "  set    Escribe una copia con esos valores (índices desde 0; una opción por su texto). El\n"
    "         resto del archivo queda byte a byte, en su propia codificación. Un nombre\n"
    "         desconocido o un valor fuera de límites no escribe nada y sale con 2.\n"
    "  read   Lee de la ECU todas las páginas del tune, comprobadas por CRC, y las escribe\n"
    "         como tune XML. Solo lee: no cambia nada en la ECU. Sale con 0 si el tune queda\n"
    "         escrito, 1 si no se pudo leer (no deja archivo) y 2 si la orden está mal.\n"
    "\n"
    "Opciones:\n"
    "  --definition DEF.ini  Definición de la ECU: clase, límites y opciones de cada constante.\n"
    "                        Una definición de otra versión del mismo firmware se usa con un\n"
    "                        aviso en la salida de errores (los valores que no coinciden quedan\n"
    "                        de solo lectura); una de otro firmware se rechaza.\n"
    "  --strict              (con --definition) Sale con 1, sin hacer nada, si la definición es\n"
    "                        de otra versión del firmware.\n"
    "  --json                Salida en JSON.\n"
    "  --port PUERTO         (read) El puerto serie de la ECU.\n"
    "  --baud N              (read) Velocidad del puerto (115200 si no se da).\n"
    "  --out COPIA.msq       (set) El archivo que se escribe. Si ya existe, se guarda antes como\n"
    "                        punto de restauración en la carpeta «puntos_restauracion» junto a "
    "él.\n"
    "  -h, --help            Muestra esta ayuda.\n";

const qz::cli::ToolVoice voice("qz-tune", "las órdenes");

void say(const std::string& text) {
    voice.say(text);
}

// Hands back a status so that main can report a bad command line and leave in a single return
// statement.
int usage_failure(const std::string& message) {
    return voice.usage_failure(message, EXIT_ERROR);
}

// Results go to stdout through here, while warnings and errors go through say, so redirected text
// or JSON holds nothing else. Writing by size means that no character of a tune is taken as a
// format.
void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Goes through UTF-8 explicitly, because a path built from a plain narrow string is read in the
// system's own encoding on Windows and accented names would break.
std::filesystem::path path_of(const QString& text) {
    return qz::text::path_from_utf8(text.toStdString());
}

// Set when a definition of another version of the tune's firmware was used.
bool other_version_used = false;

// Reads a tune and, when a definition is named, ties the two together; without one the model comes
// back just as read. A definition of another firmware throws, while one of another version is used
// with a warning and sets other_version_used. The flag is not cleared here, so after two loads it
// tells whether either of them met another version.
qz::TuneModel load(const QString& file, const QString& definition) {
    qz::TuneModel model = qz::TuneModel::read_file(path_of(file));
    if (definition.isEmpty()) return model;
    // The tune has to be read first, since its own settings are an input to reading the
    // definition.
    const qz::TuneDefinition read = qz::read_tune_definition(
        qz::read_definition_bytes(path_of(definition)), model.definition_settings());
    // The signatures are compared before the definition is applied, so one of another firmware is
    // refused without having touched the model.
    const qz::SignatureCheck check = qz::check_signatures(model.signature(), read.signature);
    if (check.agreement == qz::SignatureAgreement::other_firmware)
        throw qz::DataError(check.message());
    model.apply_definition(read);
    if (check.agreement == qz::SignatureAgreement::other_version) {
        other_version_used = true;
        // Must follow apply_definition: what does not match is only known once the definition is
        // in the model. The names returned are listed in the warning, so the user learns which
        // constants have become read-only.
        const std::vector<std::string> locked = model.lock_unmatched();
        std::string text = "aviso: " + check.message();
        if (!locked.empty()) {
            text += " Quedan de solo lectura porque no coinciden:";
            // Two locked names x and y end the warning with « x, y.»: a space before the first, a
            // comma before the others.
            for (std::size_t i = 0; i < locked.size(); ++i)
                text += (i == 0 ? " " : ", ") + locked[i];
            text += ".";
        }
        say(text);
    }
    return model;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // Declared by hand instead of with Qt's addHelpOption, so that -h prints HELP and not a text
    // generated by Qt.
    const QCommandLineOption help_option(QStringList{"h", "help"});
    const QCommandLineOption definition_option("definition", QString(), "DEF");
    const QCommandLineOption json_option("json");
    const QCommandLineOption out_option("out", QString(), "COPIA");
    const QCommandLineOption port_option("port", QString(), "PUERTO");
    const QCommandLineOption baud_option("baud", QString(), "N");
    const QCommandLineOption strict_option("strict");
    parser.addOptions({help_option, definition_option, json_option, out_option, port_option,
                       baud_option, strict_option});
    // parse only reports failure, whereas process would print Qt's own message and exit with 1, a
    // status that here means a difference or a strict stop.
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usage_failure("opción desconocida: " + unknown.first().toStdString());
        return usage_failure("falta el valor de una opción");
    }
    // Looked at before the command and its operands, so «qz-tune set --help» works with no tune
    // given.
    if (parser.isSet(help_option)) {
        print(HELP);
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty()) return usage_failure("falta la orden: show, diff, set o read");
    // The command itself is argument 0, so operands start at 1 and the size checks below count one
    // more than the operands: «diff A B» has size 3.
    const QString command = arguments.first();
    const QString definition = parser.value(definition_option);
    const bool json = parser.isSet(json_option);
    const bool strict = parser.isSet(strict_option);
    // Without a definition no signatures are compared, so --strict would have nothing to act on.
    if (strict && definition.isEmpty()) return usage_failure("--strict necesita --definition");
    if (command != u"read" && (parser.isSet(port_option) || parser.isSet(baud_option)))
        return usage_failure("--port y --baud son solo para read");
    // Handled ahead of the other commands because it starts from an ECU and not from a tune file:
    // its input comes from options alone, and run_read decides the exit status.
    if (command == u"read") {
        if (arguments.size() != 1) return usage_failure("read no lleva más argumentos");
        if (definition.isEmpty()) return usage_failure("read necesita --definition DEF.ini");
        if (!parser.isSet(port_option)) return usage_failure("read necesita --port PUERTO");
        if (!parser.isSet(out_option)) return usage_failure("read necesita --out TUNE.msq");
        qz::tool::ReadOptions options;
        options.definition = definition.toStdString();
        options.port = parser.value(port_option).toStdString();
        options.out = parser.value(out_option).toStdString();
        options.json = json;
        // Without --baud the field is left alone and keeps the default that ReadOptions gives it.
        if (parser.isSet(baud_option)) {
            bool number = false;
            options.baud = parser.value(baud_option).toInt(&number);
            // Both ends are accepted, 300 and 4000000. Text such as «abc» converts to 0 with
            // number false, and is refused by the first test.
            if (!number || options.baud < 300 || options.baud > 4000000)
                return usage_failure("--baud no es una velocidad válida");
        }
        return qz::tool::run_read(options);
    }
    // The commands below let failures escape as exceptions, and each handler at the end turns one
    // into a message and status 2. A usage mistake returns directly instead.
    try {
        if (command == u"show") {
            if (arguments.size() != 2) return usage_failure("show necesita un tune");
            if (parser.isSet(out_option)) return usage_failure("show no usa --out");
            const qz::TuneModel model = load(arguments[1], definition);
            if (strict && other_version_used) return EXIT_STRICT;
            // Said apart from the printed result, so that --json output can still be parsed when
            // the tune has warnings.
            for (const std::string& warning : model.warnings()) say(warning);
            print(json ? qz::tool::show_json(model) : qz::tool::show_text(model));
            return 0;
        }
        if (command == u"diff") {
            if (arguments.size() != 3) return usage_failure("diff necesita dos tunes");
            if (parser.isSet(out_option)) return usage_failure("diff no usa --out");
            const qz::TuneModel a = load(arguments[1], definition);
            const qz::TuneModel b = load(arguments[2], definition);
            // One test after both loads is enough, as either of them may have set the flag. It
            // must come before the comparison is printed.
            if (strict && other_version_used) return EXIT_STRICT;
            const qz::TuneComparison comparison = qz::compare_tunes(a, b);
            print(json ? qz::tool::diff_json(comparison, a, b) : qz::tool::diff_text(comparison));
            return comparison.equal() ? 0 : 1;
        }
        if (command == u"set") {
            if (arguments.size() < 3)
                return usage_failure("set necesita un tune y al menos una asignación");
            if (!parser.isSet(out_option)) return usage_failure("set necesita --out COPIA.msq");
            if (json) return usage_failure("set no usa --json");
            qz::TuneModel model = load(arguments[1], definition);
            if (strict && other_version_used) return EXIT_STRICT;
            // Assignments change only the model in memory, in the order given. If the third one
            // throws, the loop is left before save_tune and no file is written, although the first
            // two were already applied.
            for (qsizetype i = 2; i < arguments.size(); ++i)
                qz::tool::apply_assignment(model,
                                           qz::tool::read_assignment(arguments[i].toStdString()));
            const auto point = qz::save_tune(model, path_of(parser.value(out_option)));
            // Empty when no restore point was made, in which case the command succeeds silently.
            if (point) {
                // u8string gives char8_t characters, which do not convert to std::string by
                // themselves; the bytes are copied one by one and remain UTF-8.
                const std::u8string name = point->u8string();
                say("el archivo anterior queda como punto de restauración: " +
                    std::string(name.begin(), name.end()));
            }
            return 0;
        }
        // Each known command returns inside its own branch, so only an unmatched word gets here.
        // The comparison is exact: «Show» is unknown.
        return usage_failure("orden desconocida: " + command.toStdString());
    } catch (const qz::FileError& error) {
        say(qz::file_error_text(error.what()));
        return EXIT_ERROR;
    } catch (const qz::Error& error) {
        say(error.what());
        return EXIT_ERROR;
    } catch (const std::exception& error) {
        // Handlers are tried from top to bottom, so the general one stays last: placed earlier it
        // would take any exception derived from std::exception and call it an internal error.
        say(std::string("error interno: ") + error.what());
        return EXIT_ERROR;
    }
}

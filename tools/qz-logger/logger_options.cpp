/*
 * Turns the arguments of qz-logger into a LoggerOptions and holds its help text. One pass over the
 * arguments checks each value alone, so the options may come in any order. The rules that join
 * several options are checked after that pass, when it is known which ones were given. Whatever
 * breaks a rule leaves as a UsageError with a text for the user.
 */
#include "logger_options.h"

#include <charconv>
#include <cmath>

#include "telemetry/protocols.h"
#include "telemetry/transport/definition_poller.h"
#include "text/number_format.h"

namespace qz::logger {

// A repeated option simply overwrites its earlier value. Help does not end the pass, so `--help
// --port ""` still throws for the empty port.
LoggerOptions parse_options(const std::vector<std::string>& args) {
    LoggerOptions options;
    // `rate_hz` starts at 20, so its value can't tell whether --rate was given. This flag can, and
    // `--profile X --rate 20` is refused like any other rate.
    bool rate = false;
    cli::ArgumentReader reader(args);
    while (reader.next()) {
        const std::string& option = reader.option();
        auto value = [&] { return reader.value(); };
        if (option == "-h" || option == "--help") {
            reader.no_value();
            options.help = true;
        } else if (option == "--definition") {
            options.definition_file = value();
            if (options.definition_file.empty())
                throw UsageError("--definition espera un fichero de definición (.ini)");
        } else if (option == "--profile") {
            options.profile = value();
            if (!find_protocol(options.profile)) {
                std::string known;
                for (const auto& entry : PROTOCOLS) {
                    // The separator goes before each key except the first, while `known` is still
                    // empty. Two keys A and B give A, B with no comma left over at the end.
                    known += (known.empty() ? "" : ", ") + cli::quoted(std::string(entry.key));
                }
                throw UsageError("perfil desconocido: " + cli::quoted(options.profile) +
                                 "; los perfiles de línea son " + known);
            }
        } else if (option == "--port") {
            options.port = value();
            if (options.port.empty())
                throw UsageError("--port espera el nombre de un puerto serie");
        } else if (option == "--rate") {
            // The upper limit comes from MAX_POLL_RATE_HZ, but the 1000 in this message and in the
            // help text is written by hand. Change all three together.
            options.rate_hz = cli::decimal_in(option, value(), 0.1, MAX_POLL_RATE_HZ, true,
                                              "los bloques por segundo, de 0.1 a 1000");
            rate = true;
        } else if (option == "--count") {
            options.count = cli::whole_at_least(option, value(), 1,
                                                "el número de filas, un entero mayor que 0");
        } else if (option == "--duration") {
            options.duration_seconds = cli::decimal_in(option, value(), 0.0, 1e9, false,
                                                       "los segundos, un número mayor que 0");
        } else if (option == "--out") {
            options.out_file = value();
            if (options.out_file.empty()) throw UsageError("--out espera el fichero CSV de salida");
        } else {
            reader.refuse();
        }
    }
    // Help leaves before the checks below, so that `--help` alone works without a port, a source
    // or an output file.
    if (options.help) return options;
    // An empty string stands for "not given". The two tests are equal both when neither option was
    // given (true, true) and when both were (false, false), so this one comparison refuses both
    // cases. This is also why an empty --definition is refused above.
    if (options.definition_file.empty() == options.profile.empty()) {
        throw UsageError("indica --definition DEF.ini o --profile PERFIL (uno de los dos)");
    }
    if (!options.profile.empty() && rate) {
        throw UsageError(
            "--rate solo sirve con --definition: los perfiles de línea leen lo que llega");
    }
    if (options.port.empty()) throw UsageError("indica el puerto con --port");
    if (options.out_file.empty()) throw UsageError("indica el fichero CSV con --out");
    // Either limit may be left out, and without both the log runs until it is stopped or fails.
    if (options.count && options.duration_seconds) {
        throw UsageError("elige --count o --duration, no los dos");
    }
    return options;
}

// The raw string prints just as it stands: it opens on the same line as the text so that no blank
// line comes first, and the backslash in the example is shown to the user instead of joining two
// lines. The default rate and its range are repeated here by hand and must follow LoggerOptions
// and parse_options.
std::string help_text() {
    return R"(qz-logger — registro de datos en vivo de QZ Motor Garage, sin ventana

Se conecta a la ECU por un puerto serie, como el taller, y escribe cada lectura
en un fichero CSV. Pensado para un ordenador pequeño en el coche. Nunca cambia
nada en la ECU: con una definición solo envía su consulta de firma y su comando
de datos en tiempo real; con un perfil de línea no envía nada.

Uso:
  qz-logger --definition DEF.ini --port PUERTO [--rate HZ]
            [--count N | --duration SEG] --out REGISTRO.csv
  qz-logger --profile PERFIL --port PUERTO [--count N | --duration SEG]
            --out REGISTRO.csv

Opciones:
  --definition DEF.ini  la definición ECU del firmware (con [OutputChannels]):
                        comprueba la firma y pide el bloque de datos
  --profile PERFIL      un perfil de línea en lugar de una definición:
                        «Speeduino», «MegaSquirt / Microsquirt» o «ELM327»
  --port PUERTO         el puerto serie (/dev/ttyUSB0, COM5…)
  --rate HZ             bloques por segundo como mucho (20 si no se dice;
                        de 0.1 a 1000)
  --count N             para tras N filas
  --duration SEG        para tras SEG segundos
  --out REGISTRO.csv    el fichero que escribe (lo reemplaza si existe)
  -h, --help            muestra esta ayuda

Sin --count ni --duration sigue hasta Ctrl+C, que lo termina limpio: el
fichero queda completo.

El CSV:
  Primera línea: «Time» y los nombres de los canales de salida tal como los
  escribe la definición, en su orden (con un perfil de línea: rpm, map, tps,
  clt, afr, battery). Después, una fila por bloque recibido: los segundos
  desde el primer bloque y cada valor en su forma más corta, con punto
  decimal; una celda vacía si el valor no está disponible. Se vuelca al disco
  al menos una vez por segundo: un corte de corriente pierde como mucho un
  segundo.

Salida:
  0  terminó bien (N filas, SEG segundos o Ctrl+C)
  1  fallo del enlace: el puerto no abre, la firma no coincide o la ECU deja
     de responder
  2  argumentos incorrectos, definición no válida o fichero de salida que no
     se puede crear

Ejemplo con el simulador:
  qz-ecu-sim --pty --definition assets/definitions/speeduino.ini
  qz-logger --definition assets/definitions/speeduino.ini \
            --port /dev/pts/4 --duration 60 --out prueba.csv
)";
}

}  // namespace qz::logger

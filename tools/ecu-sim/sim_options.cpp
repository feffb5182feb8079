/*
 * Turns the command line into a SimOptions and holds the help text that main prints. Parsing has
 * two stages: a loop takes the options in whatever order they come and checks each value by
 * itself, then the checks after the loop refuse combinations that contradict each other or would
 * have no effect. main picks the mode from the result: the ELM327 adapter first, then a definition
 * file, and otherwise the stream or replay. The checks here throw UsageError, which main catches
 * and reports before it opens a line, so the run functions can rely on what was accepted.
 */
#include "sim_options.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "simulator/sim_elm327.h"
#include "text/number_format.h"

namespace qz::sim {

// A repeated option overwrites its earlier value, so `--rate 20 --rate 50` gives 50. Rules that
// involve two options belong after the loop, because inside it the second one may not have been
// read yet.
SimOptions parse_options(const std::vector<std::string>& args) {
    SimOptions options;
    // These flags record that an option was typed, which the value in `options` cannot show once
    // it has a default. Typing `--rate` with the very number that is the default must still be
    // refused next to --replay or --definition.
    bool pty = false;
    bool port = false;
    bool rate = false;
    bool speed = false;
    bool obd_protocol = false;
    bool car_quirks = false;
    // Kept as raw text because its meaning depends on --elm327, which may come later on the
    // command line. Being optional, it also tells an absent --faults from one given an empty
    // value.
    std::optional<std::string> faults_text;
    cli::ArgumentReader reader(args);
    while (reader.next()) {
        const std::string& option = reader.option();
        // Wrapped so that the reader is asked for a value only inside the branch that wants one;
        // whether an option takes a value is known only there.
        auto value = [&] { return reader.value(); };
        auto no_value = [&] { reader.no_value(); };

        if (option == "-h" || option == "--help") {
            no_value();
            options.help = true;
        } else if (option == "--pty") {
            no_value();
            pty = true;
        } else if (option == "--port") {
            options.port = value();
            // An empty name is refused here because the `port` flag alone later decides against
            // the pseudo-terminal, and the serial port would then be opened with no name.
            if (options.port.empty())
                throw UsageError("--port espera el nombre de un puerto serie");
            port = true;
        } else if (option == "--rate") {
            // The `false` leaves the lower bound itself out, so 0 is refused; --faults passes
            // `true` because there 0 is a legal share. The upper limit in the message comes from
            // the same constant as the check.
            options.rate_hz =
                cli::decimal_in(option, value(), 0.0, MAX_RATE_HZ, false,
                                "las líneas por segundo, un número mayor que 0 y hasta " +
                                    text::integer(static_cast<std::int64_t>(MAX_RATE_HZ)));
            rate = true;
        } else if (option == "--seed") {
            // 0 is a valid seed. Leaving the option out is a different case: main then draws a
            // fresh seed and prints it, so that the session can be repeated.
            options.seed = cli::whole_at_least(option, value(), 0, "un número entero sin signo");
        } else if (option == "--replay") {
            options.replay_file = value();
            if (options.replay_file.empty()) throw UsageError("--replay espera un fichero CSV");
        } else if (option == "--definition") {
            options.definition_file = value();
            // An empty file name means "not given" in the checks below and in main, so accepting
            // one would silently start the plain stream instead of the definition mode.
            if (options.definition_file.empty())
                throw UsageError("--definition espera un fichero de definición (.ini)");
        } else if (option == "--tune") {
            options.tune_file = value();
            if (options.tune_file.empty()) throw UsageError("--tune espera un tune (.msq)");
        } else if (option == "--speed") {
            options.speed =
                cli::decimal_in(option, value(), 0.0, 1000.0, false,
                                "un factor mayor que 0 y hasta 1000 (2 = el doble de rápido)");
            speed = true;
        } else if (option == "--loop") {
            no_value();
            options.loop = true;
        } else if (option == "--faults") {
            faults_text = value();
        } else if (option == "--status-byte") {
            // Decimal or 0x-prefixed hexadecimal, as the firmware's notes write it.
            const std::string given = value();
            // std::from_chars does not accept a 0x prefix, even in base 16, so the prefix only
            // selects the base and is then skipped.
            const bool hex = given.starts_with("0x") || given.starts_with("0X");
            // Starts outside the byte range, so a text that yields no number can never pass for a
            // valid byte.
            std::uint64_t number = 256;
            const char* first = given.data() + (hex ? 2 : 0);
            const char* end = given.data() + given.size();
            const auto [ptr, ec] = std::from_chars(first, end, number, hex ? 16 : 10);
            // The whole text must be one number from 0 to 255. "0x1F" gives 31; "0x" has no digits
            // left after the prefix, "12z" stops before the end, "-1" does not parse as unsigned,
            // and "300" parses but is too large. The range check must come before the cast to a
            // byte, which would turn 300 into 44.
            if (first == end || ec != std::errc() || ptr != end || number > 255) {
                throw UsageError(option +
                                 " espera un byte, de 0 a 255 (o de 0x00 a 0xFF); se dio " +
                                 cli::quoted(given));
            }
            options.status_byte = static_cast<std::uint8_t>(number);
        } else if (option == "--elm327") {
            no_value();
            options.elm327 = true;
        } else if (option == "--obd-protocol") {
            options.obd_protocol = value();
            // run_elm327 looks the name up again and dereferences the result unchecked, so an
            // unknown name must not get past this point. The list in the message is written by
            // hand and has to follow the names the lookup knows.
            if (!obd_protocol_by_name(options.obd_protocol))
                throw UsageError(
                    "--obd-protocol espera can11, can29, iso9141, kwp, j1850pwm o "
                    "j1850vpw");
            obd_protocol = true;
        } else if (option == "--car-quirks") {
            options.car_quirks = value();
            // Same contract as the protocol name: run_elm327 dereferences the lookup of this text
            // without testing it.
            if (!elm327_quirks_by_list(options.car_quirks))
                throw UsageError(
                    "--car-quirks espera una lista de no-multi-pid, partial-multi-pid, "
                    "no-vehicle, slow-search, clone-v15 y busy separada por comas; se dio " +
                    cli::quoted(options.car_quirks));
            car_quirks = true;
        } else if (option == "--duration") {
            options.duration_seconds = cli::decimal_in(
                option, value(), 0.0, 1e9, false, "los segundos que dura, un número mayor que 0");
        } else if (option == "--count") {
            // What is counted depends on the mode: lines sent when streaming, blocks answered with
            // --definition, OBD requests with --elm327. The minimum is 1 because main compares
            // before it sends, so 0 would end the run at once.
            options.count = cli::whole_at_least(option, value(), 1,
                                                "el número de líneas, un entero mayor que 0");
        } else if (option == "--lf") {
            no_value();
            options.line_end = LineEnd::Lf;
        } else {
            // A new option needs its own branch above, or it ends up here.
            reader.refuse();
        }
    }
    // Help skips the checks on combinations, so `--help --tune x.msq` still shows the text. Values
    // are checked inside the loop, though, so an empty --port is refused even next to --help.
    if (options.help) return options;
    if (faults_text) {
        // Only the first character tells a list from a number: with --elm327, "nodata,slow" is
        // read as a list and "0.1" as a share. Without --elm327 every text is read as a share. The
        // cast is needed because std::isalpha is undefined for negative values, which a char from
        // UTF-8 text can hold.
        if (options.elm327 && !faults_text->empty() &&
            std::isalpha(static_cast<unsigned char>((*faults_text)[0]))) {
            if (!elm327_faults_by_list(*faults_text))
                throw UsageError(
                    "--faults con --elm327 espera una lista de nodata, slow, unknown y "
                    "drop separada por comas, o la parte de respuestas con fallos");
            // A non-empty list takes precedence in run_elm327. When it is empty, a share above 0
            // turns on all four kinds of fault at that rate.
            options.elm327_faults = *faults_text;
        } else {
            options.fault_share =
                cli::decimal_in("--faults", *faults_text, 0.0, 1.0, true,
                                "la parte de líneas dañadas, de 0 a 1 (0.05 = una de cada veinte)");
        }
    }
    if (obd_protocol && !options.elm327) throw UsageError("--obd-protocol solo sirve con --elm327");
    if (car_quirks && !options.elm327) throw UsageError("--car-quirks solo sirve con --elm327");
    // main tests `elm327` before anything else, so without this check the definition or the log
    // would be ignored without a word.
    if (options.elm327 && (!options.definition_file.empty() || !options.replay_file.empty()))
        throw UsageError(
            "--elm327 responde con el motor simulado: no se combina con --definition "
            "ni con --replay");

    if (pty && port) throw UsageError("elige --pty o --port, no los dos");
#ifdef _WIN32
    if (pty) {
        throw UsageError(
            "--pty no existe en Windows: usa --port con uno de los puertos de un par COM virtual");
    }
    // open_line creates no sink for a pseudo-terminal on Windows, and its callers use the sink
    // straight away. Demanding --port here keeps `use_pty` false on that platform.
    if (!port) throw UsageError("indica el puerto con --port (por ejemplo --port COM5)");
#endif
    // Derived from `port` rather than `pty`, so that giving neither option selects the
    // pseudo-terminal. `pty` itself serves only the checks above.
    options.use_pty = !port;
    if (!options.tune_file.empty() && options.definition_file.empty())
        throw UsageError("--tune solo sirve con --definition");
    if (!options.definition_file.empty()) {
        if (!options.replay_file.empty()) {
            throw UsageError(
                "--definition responde con el motor simulado: no se combina con --replay");
        }
        if (rate) {
            throw UsageError(
                "con --definition el ritmo lo marcan las peticiones del taller, no --rate");
        }
    } else if (options.status_byte) {
        throw UsageError("--status-byte solo sirve con --definition");
    }
    // Speed and looping act on a recorded log, whose own times set the pace; --rate belongs to the
    // simulated engine. So each is refused in the other's mode: `--speed 2` without a log, or
    // `--rate 50` with one.
    if (options.replay_file.empty()) {
        if (speed || options.loop) throw UsageError("--speed y --loop solo sirven con --replay");
    } else if (rate) {
        throw UsageError(
            "--replay envía el log a su ritmo grabado: para cambiarlo usa --speed, no --rate");
    }
    return options;
}

// main prints this as it stands and adds no newline, so the text must end with its own. The
// limits, defaults and name lists in it are typed by hand: changing MAX_RATE_HZ, for one, updates
// the error message for --rate but not this text.
std::string help_text() {
    // A raw literal ends at the first closing parenthesis followed directly by a double quote, so
    // that pair must not appear in the text. Line breaks and leading spaces are printed exactly as
    // written.
    return R"(qz-ecu-sim — la ECU de banco de QZ Motor Garage

Hace de ECU en un puerto serie: envía, línea a línea, las lecturas que QZ Motor
Garage sabe leer (rpm, presión de admisión, acelerador, refrigerante, mezcla
aire-combustible y batería). Sirve para probar el taller sin un motor en el
banco. Sin --definition solo escribe en el puerto: nunca lee ni espera
órdenes.

Uso:
  qz-ecu-sim [--pty | --port PUERTO] [opciones]

Dónde escribe:
  --pty              crea un pseudoterminal e imprime la ruta del dispositivo
                     (Linux y macOS; es lo que hace si no se indica nada).
                     Mientras siga en marcha, QZ Motor Garage lo lista entre
                     sus puertos.
  --port PUERTO      escribe en un puerto serie real a 115200 baudios: un
                     adaptador USB-serie cableado a otro, o en Windows uno de
                     los puertos de un par COM virtual (--port COM5).

Qué envía:
  --rate HZ          líneas por segundo del motor simulado (20 si no se dice;
                     hasta 10000)
  --seed N           semilla del motor simulado: la misma semilla repite la
                     misma sesión, línea a línea
  --replay LOG.csv   reproduce un log exportado con «Exportar CSV» a su ritmo
                     grabado (las pausas de más de 2 s se acortan a 2 s)
  --speed X          con --replay: X veces más rápido (0.5 = a medio ritmo)
  --loop             con --replay: vuelve a empezar al llegar al final
  --faults PARTE     daña esa parte de las líneas (de 0 a 1; 0.05 = una de
                     cada veinte) como las daña un enlace real: una línea
                     partida en dos, bytes que no son UTF-8, un campo de
                     menos, coma decimal, o el texto «CONNECTED» de un módulo
                     Bluetooth. El taller debe descartarlas y quedarse con
                     las demás.
  --lf               termina cada línea con LF (si no, con CR LF)

Como ECU que responde:
  --definition DEF.ini
                     en lugar de enviar líneas, responde como la ECU que
                     describe esa definición: a su consulta de firma con su
                     firma, y a su comando de datos en tiempo real con el
                     bloque que describe su [OutputChannels], lleno con el
                     motor simulado; en la forma legada o en la enmarcada
                     (longitud, datos y CRC32), según llegue la petición.
                     Con --faults daña esa parte de las respuestas: CRC
                     erróneo, respuesta cortada o ninguna respuesta.
                     Contesta también a las lecturas de páginas del tune y a
                     las consultas de su CRC32, con las páginas que describe
                     la definición (un patrón fijo si no se da --tune).
  --tune TUNE.msq    con --definition: las páginas guardan los valores de
                     ese tune donde la definición los sitúa.
  --status-byte N    con --definition: el byte de estado con que empiezan
                     las respuestas enmarcadas de datos en tiempo real (0 a
                     255, o 0x00 a 0xFF). Si no se dice, el del firmware:
                     0x01 si la firma es de una MegaSquirt 3, 0x00 si no.
                     Para probarlo: perfil «Definición ECU (solo lectura)»
                     con la misma definición cargada, o qz-logger.

Como adaptador ELM327 en un coche:
  --elm327           responde como un adaptador ELM327 conectado a un coche
                     OBD-II: órdenes AT y peticiones de los modos 01, 02, 03,
                     07, 09 y 0A, con el motor simulado detrás, dos ECU en CAN
                     (7E8 motor, 7E9 cambio), tres códigos memorizados, uno
                     pendiente, un VIN y una imagen congelada; contesta al
                     ritmo de una línea a 38400 baudios.
  --obd-protocol P   con --elm327: can11 (si no se dice), can29, iso9141, kwp,
                     j1850pwm o j1850vpw.
  --faults LISTA     con --elm327: nodata, slow, unknown, drop (separados por
                     comas) en una de cada diez respuestas; o un número de 0
                     a 1, la parte de respuestas con uno de ellos.
  --car-quirks LISTA con --elm327: costumbres de adaptadores y coches reales,
                     separadas por comas:
                       no-multi-pid       NO DATA a las peticiones de varios PID
                       partial-multi-pid  solo contesta los tres primeros PID
                       no-vehicle         el adaptador responde, el coche no
                                          (contacto quitado)
                       slow-search        la búsqueda del protocolo tarda 4 s
                                          (slow-search=SEG: SEG segundos)
                       clone-v15          «?» a las órdenes AT que un clon
                                          v1.5 no tiene (ATCAF, ATCRA, ATMA,
                                          ATSH de 29 bits, ATAT)
                       busy               BUS BUSY o CAN ERROR en una de cada
                                          cinco respuestas

Cuándo para:
  --duration SEG     tras SEG segundos
  --count N          tras N líneas (con --definition, tras N bloques)
  Sin ellas sigue hasta Ctrl+C. Al parar dice cuántas líneas envió y en
  cuántas inyectó fallos.

  -h, --help         muestra esta ayuda

El motor simulado arranca en frío y se calienta en unos minutos hasta unos
90 °C, ralentí a unas 850 rpm, golpes de acelerador, tirones hasta 6000-7000
rpm con mezcla rica en carga y pobre al soltar, batería cerca de 14 V.

Ejemplo:
  qz-ecu-sim --pty --rate 50
  imprime la ruta, por ejemplo /dev/pts/4. En QZ Motor Garage pulsa
  «Actualizar», elige ese puerto y pulsa «Conectar».
)";
}

}  // namespace qz::sim

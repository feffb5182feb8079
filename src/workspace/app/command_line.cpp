/*
 * Reads the program's arguments into a request and answers those that end the program before its
 * window starts. read_command_line() picks the action and fills either a message or the start-up
 * settings; finish_early() prints the message and turns the action into an exit status.
 * answer_without_display() runs the same reading earlier but acts on help and version alone, so
 * other arguments have to be read again once QApplication exists. The small helpers above them
 * word the refusals and lay out the help.
 */
#include "workspace/app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>

#include "workspace/app/program_info.h"

namespace qz {

namespace {

const QString PROGRAM = QStringLiteral("qz-motor-garage");

struct OptionRow {
    QStringList names;
    QString description;
};

// One table for the parser and for the help, so that the two never drift apart.
const OptionRow HELP{{"h", "?", "help"}, "muestra esta ayuda y termina"};
const OptionRow VERSION_OPTION{{"v", "version"}, "muestra la versión y termina"};
const OptionRow RESET{{"reset-settings"}, "olvida los ajustes guardados y empieza de cero"};

// One letter takes one dash and longer names take two: "h" gives "-h", "help" gives "--help".
QString dashed(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + name;
}

// The argument as the user typed it for an option name the parser did not know.
QString as_typed(const QString& name, const QStringList& arguments) {
    // Starts at 1 because entry 0 is the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After a bare "--" everything is a file name, even if it starts with a dash.
        if (argument == "--") break;
        if (!argument.startsWith('-')) continue;
        QString bare = argument.mid(argument.startsWith("--") ? 2 : 1);
        // Cuts a glued value: "--foo=3" becomes "foo=3" and then "foo". Without "=", indexOf()
        // gives -1 and left(-1) keeps the whole text.
        bare = bare.left(bare.indexOf('='));
        if (bare == name) return argument;
    }
    // Reached when no argument matches the name; the dashes are then put back by rule.
    return dashed(name);
}

QString quoted(const QString& text) {
    return "«" + text + "»";
}

// The option as the user typed it with a value glued on ("--version=2"), for the refusal.
QString option_given_a_value(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--") break;
        // Called once the parser has reported no unknown names, so an option found here is one of
        // the table's, and none of those takes a value.
        if (argument.startsWith("--") && argument.contains('=')) return argument;
    }
    return {};
}

QString refusal(const QCommandLineParser& parser, const QStringList& arguments) {
    QString reason;
    // Unknown names are looked at first, and only the first is quoted: "--foo --bar" is refused
    // because of "--foo".
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        reason = "opción desconocida: " + quoted(as_typed(unknown.front(), arguments));
    } else if (const QString glued = option_given_a_value(arguments); !glued.isEmpty()) {
        reason = quoted(glued) + ": esta opción no lleva valor";
    } else {
        reason = "línea de órdenes no válida";
    }
    return PROGRAM + ": " + reason + "\nPrueba " + quoted(PROGRAM + " --help") +
           " para ver las opciones.\n";
}

}  // namespace

QString version_line() {
    return PROGRAM + " " + VERSION;
}

QString command_line_help() {
    QString text = "Uso: " + PROGRAM + " [OPCIÓN…] [ARCHIVO…]\n" +
                   "Taller para ajustar centralitas de motor (ECU): telemetría en vivo, mapas y\n"
                   "definiciones de ECU. Nunca escribe en la ECU.\n\nOpciones:\n";
    for (const OptionRow* row : {&HELP, &VERSION_OPTION, &RESET}) {
        QStringList names;
        for (const QString& name : row->names) names << dashed(name);
        // Pads the names to 20 characters so that the descriptions line up: "-v, --version" has 13
        // and gets 7 spaces. Longer names are not cut; they would push their description to the
        // right.
        text += "  " + names.join(", ").leftJustified(20) + "  " + row->description + "\n";
    }
    text +=
        "\nArgumentos:\n"
        "  ARCHIVO…              mapas (.msq, .bin), tunes XML o definiciones de ECU\n"
        "                        (.ini) que se abren al empezar, cada uno según lo que\n"
        "                        contiene\n";
    return text;
}

CommandLineRequest read_command_line(const QStringList& arguments, const QString& current_dir) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -reverse, -stylesheet): read as letters
    // they would spell -h or -v before QApplication has taken them off the list.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(HELP.names, HELP.description);
    const QCommandLineOption version(VERSION_OPTION.names, VERSION_OPTION.description);
    const QCommandLineOption reset(RESET.names, RESET.description);
    parser.addOptions({help, version, reset});
    parser.addPositionalArgument("ARCHIVO", "mapas, tunes o definiciones", "[ARCHIVO…]");

    CommandLineRequest request;
    // The parser goes through every argument even when one is wrong, so --help and --version
    // still win over an option it does not know.
    const bool parsed = parser.parse(arguments);
    // The order of the branches is the priority: "--version --help" shows the help, and either one
    // hides a bad option. Files and the reset flag are filled in the last branch alone, so any
    // other request carries an empty line.
    if (parser.isSet(help)) {
        request.action = CommandLineRequest::Action::ShowHelp;
        request.message = command_line_help();
    } else if (parser.isSet(version)) {
        request.action = CommandLineRequest::Action::ShowVersion;
        request.message = version_line() + "\n";
    } else if (!parsed) {
        request.action = CommandLineRequest::Action::Refuse;
        request.message = refusal(parser, arguments);
    } else {
        request.line.reset_settings = parser.isSet(reset);
        const QDir base(current_dir);
        for (const QString& name : parser.positionalArguments()) {
            // An empty name would resolve to the directory itself, so it is skipped. For the rest,
            // "../a.msq" read from "/home/u/maps" becomes "/home/u/a.msq"; nothing checks here
            // that the file exists.
            if (!name.isEmpty()) request.line.files << QDir::cleanPath(base.absoluteFilePath(name));
        }
    }
    return request;
}

// An empty result means carry on and build the window; a number is the exit status, 0 for an
// answered question and 2 for a refusal.
std::optional<int> finish_early(const CommandLineRequest& request, std::FILE* out, std::FILE* err) {
    switch (request.action) {
        case CommandLineRequest::Action::Start:
            return std::nullopt;
        case CommandLineRequest::Action::ShowHelp:
        case CommandLineRequest::Action::ShowVersion:
            std::fputs(request.message.toUtf8().constData(), out);
            std::fflush(out);
            return 0;
        case CommandLineRequest::Action::Refuse:
            std::fputs(request.message.toUtf8().constData(), err);
            std::fflush(err);
            return 2;
    }
    // Every enumerator returns above; this line covers a value outside the enumeration.
    return std::nullopt;
}

std::optional<int> answer_without_display(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // The empty directory does not matter, because the files of this reading are thrown away.
    const CommandLineRequest request = read_command_line(arguments, QString());
    // A refusal is not reported here: with "-platform offscreen" the parser sees an unknown option
    // that QApplication has yet to remove, so the verdict at this point may be wrong.
    if (request.action == CommandLineRequest::Action::ShowHelp ||
        request.action == CommandLineRequest::Action::ShowVersion) {
        return finish_early(request);
    }
    return std::nullopt;
}

}  // namespace qz

/*
 * Feeds argument lists to the command line reader and checks what comes back: a start with its
 * files, a help or version text, or a refusal. Most tests are tables whose rows pass through one
 * helper that fixes the program name and the working folder, so the expected paths can be written
 * out in full. The last test carries the same request one step further, into the function that
 * prints its message and picks the exit status, with temporary files in place of the two streams.
 */
#include "workspace/app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qz {
namespace {

using Action = CommandLineRequest::Action;

// The program name goes first, as in argv, and must not turn up among the files. Relative names
// are resolved against the fixed folder, so the expected paths don't depend on where the tests
// run.
CommandLineRequest read(const QStringList& arguments) {
    return read_command_line(QStringList{"qz-motor-garage"} + arguments, "/home/ana/mapas");
}

// Names come out absolute and tidied: "../defs/./speeduino.ini" climbs one folder and loses its
// "./". After "--" even "--help" is a file, an empty argument is dropped, and an option between
// two files leaves their order alone.
TEST(CommandLine, FilesAndResetSettingsStartTheWindow) {
    struct Case {
        QStringList arguments;
        QStringList files;
        bool reset;
    };
    const Case cases[] = {
        {{}, {}, false},
        {{"base.msq", "/tmp/tune.bin"}, {"/home/ana/mapas/base.msq", "/tmp/tune.bin"}, false},
        {{"../defs/./speeduino.ini"}, {"/home/ana/defs/speeduino.ini"}, false},
        {{"a.msq", "--reset-settings", "b.msq"},
         {"/home/ana/mapas/a.msq", "/home/ana/mapas/b.msq"},
         true},
        {{"--", "--help", "-v"}, {"/home/ana/mapas/--help", "/home/ana/mapas/-v"}, false},
        {{"", "mapa con espacios ñ.msq"}, {"/home/ana/mapas/mapa con espacios ñ.msq"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineRequest request = read(c.arguments);
        // An ASSERT leaves the whole test, so the rows after a failing one don't run; the message
        // tells why the line was not accepted.
        ASSERT_EQ(request.action, Action::Start) << request.message.toStdString();
        EXPECT_EQ(request.line.files, c.files);
        EXPECT_EQ(request.line.reset_settings, c.reset);
    }
}

// Help and version win even when an unknown option stands before them, which on its own would be
// refused.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    struct Case {
        QStringList arguments;
        Action action;
    };
    const Case cases[] = {
        {{"--help"}, Action::ShowHelp},
        {{"-h"}, Action::ShowHelp},
        {{"-?"}, Action::ShowHelp},
        {{"--version"}, Action::ShowVersion},
        {{"-v"}, Action::ShowVersion},
        {{"map.msq", "--version"}, Action::ShowVersion},
        {{"--no-such-thing", "--version"}, Action::ShowVersion},
        {{"-platform", "offscreen", "--help"}, Action::ShowHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineRequest request = read(c.arguments);
        EXPECT_EQ(request.action, c.action);
        // version_line() carries no line end, so the message must add one; the help text is
        // compared whole and brings its own.
        EXPECT_EQ(request.message,
                  c.action == Action::ShowHelp ? command_line_help() : version_line() + "\n");
    }
    EXPECT_EQ(version_line(), "qz-motor-garage 0.1.0");
}

// The message quotes the argument as it was typed and ends with a hint to --help. A refusal
// carries no files, even for "map.msq -x", where a good name came first.
TEST(CommandLine, BadUseIsRefusedNamingTheArgument) {
    struct Case {
        QStringList arguments;
        QString reason;
    };
    // Qt's own single-dash options reach here only when Qt did not take them; read letter by
    // letter they would spell -v (-reverse) or -h (-stylesheet).
    const Case cases[] = {
        {{"--bogus"}, "opción desconocida: «--bogus»"},
        {{"map.msq", "-x"}, "opción desconocida: «-x»"},
        {{"-reverse"}, "opción desconocida: «-reverse»"},
        {{"-stylesheet", "a.qss"}, "opción desconocida: «-stylesheet»"},
        {{"--reset-settings=sí"}, "«--reset-settings=sí»: esta opción no lleva valor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLineRequest request = read(c.arguments);
        ASSERT_EQ(request.action, Action::Refuse);
        EXPECT_EQ(request.message,
                  "qz-motor-garage: " + c.reason +
                      "\nPrueba «qz-motor-garage --help» para ver las opciones.\n");
        EXPECT_TRUE(request.line.files.isEmpty());
    }
}

TEST(CommandLine, HelpListsEveryOptionInSpanishWithinEightyColumns) {
    const QString help = command_line_help();
    EXPECT_TRUE(help.startsWith("Uso: qz-motor-garage [OPCIÓN…] [ARCHIVO…]\n"));
    for (const char* name : {"-h, -?, --help", "-v, --version", "--reset-settings", "ARCHIVO…"}) {
        EXPECT_TRUE(help.contains(name)) << name;
    }
    EXPECT_TRUE(help.endsWith('\n'));
    // QString::size() counts UTF-16 units, so "Ó" or "…" takes one column here, not the two or
    // three bytes it has in UTF-8.
    for (const QString& line : help.split('\n')) EXPECT_LE(line.size(), 80) << line.toStdString();
}

// Reads back what was written through the same handle. The rewind is needed twice over: the
// position stands after the last write, and C wants a positioning call between writing and
// reading. The loop ends when fread returns 0, and a short last block adds only its n bytes.
std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[256];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
}

TEST(CommandLine, FinishEarlyPrintsOnTheRightStreamWithTheExitStatus) {
    struct Case {
        QStringList arguments;
        // Empty when the program should go on and open its window; otherwise the exit status.
        std::optional<int> status;
        bool on_out;
        bool on_err;
    };
    const Case cases[] = {
        {{"map.msq"}, std::nullopt, false, false},
        {{"--version"}, 0, true, false},
        {{"--help"}, 0, true, false},
        {{"--bogus"}, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Each row gets a fresh pair, so text from one row can't be found in the next.
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const CommandLineRequest request = read(c.arguments);
        EXPECT_EQ(finish_early(request, out, err), c.status);
        const std::string message = request.message.toStdString();
        // Both streams are compared, so a message on the wrong one fails as surely as a missing
        // one; with "map.msq" both must stay empty.
        EXPECT_EQ(contents(out), c.on_out ? message : "");
        EXPECT_EQ(contents(err), c.on_err ? message : "");
        std::fclose(out);
        std::fclose(err);
    }
}

}  // namespace
}  // namespace qz

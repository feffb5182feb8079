#pragma once
// The program's command line: FILE… to open at start, --reset-settings, and --help / --version,
// which are answered before any window exists.

#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace qz {

struct CommandLine {
    QStringList files;  // absolute and clean, in the order given
    bool reset_settings = false;
};

struct CommandLineRequest {
    enum class Action { Start, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Start;
    CommandLine line;  // what the window starts with
    QString message;   // the help or the version line, or why the command line was refused
};

// Reads `arguments`, the program's name first (as QCoreApplication::arguments() gives them).
// Relative file names are made absolute against `current_dir`.
CommandLineRequest read_command_line(const QStringList& arguments, const QString& current_dir);

// "qz-motor-garage 0.1.0".
QString version_line();
// The text of --help, in Spanish.
QString command_line_help();

// Prints what `request` has to say (help and version on `out`, a refusal on `err`) and returns the
// exit status, or returns nothing when the window should start.
std::optional<int> finish_early(const CommandLineRequest& request, std::FILE* out = stdout,
                                std::FILE* err = stderr);

// For main() before QApplication exists: --help and --version need no display, so they are
// answered here. Anything else (Qt's own options among them) waits for the full reading.
std::optional<int> answer_without_display(int argc, char** argv);

}  // namespace qz

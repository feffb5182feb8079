#pragma once
// Runs an installed command-line tool (pdftotext, pdftoppm) as a child process and collects what
// it prints, so that tests can look at written files the way another program reads them.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace qz::test {

// The full path of `name` on PATH, or nothing when it is not installed.
inline std::optional<std::filesystem::path> find_tool(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

struct ToolRun {
    int exit_code = -1;  // -1 when the tool could not be started or did not exit normally
    std::string out;     // everything it wrote to standard output
};

// Runs `args` (args[0] is the tool's path) with this process's environment plus `extra_env`
// ("NAME=value", later entries win over inherited ones of the same name) and waits for it.
inline ToolRun run_tool(const std::vector<std::string>& args,
                        const std::vector<std::string>& extra_env = {}) {
    ToolRun run;
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& extra : extra_env)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) ==
                                       std::string_view(extra).substr(0, extra.find('=') + 1);
        if (!replaced) env_text.emplace_back(entry);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text(args);
    std::vector<char*> argv;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    pid_t child = 0;
    const int started = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (started == 0) {
        char chunk[65536];
        for (ssize_t got; (got = ::read(pipe_ends[0], chunk, sizeof chunk)) != 0;) {
            if (got > 0)
                run.out.append(chunk, static_cast<std::size_t>(got));
            else if (errno != EINTR)
                break;
        }
    }
    ::close(pipe_ends[0]);
    if (started != 0) return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

}  // namespace qz::test

#pragma once
// Runs the built qz-ecu-sim as a child process, the way a user runs it, and reads what it says.
// The tool sits in the top build folder, one level above the test executable.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace qz::test {

inline std::filesystem::path simulator_executable() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
           "qz-ecu-sim";
}

// Points the user's runtime folder (where simulators register their devices) at `folder` while
// it lives, so a test's simulators are the only ones the tools see.
class RuntimeFolderOverride {
public:
    explicit RuntimeFolderOverride(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolderOverride() {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolderOverride(const RuntimeFolderOverride&) = delete;
    RuntimeFolderOverride& operator=(const RuntimeFolderOverride&) = delete;

private:
    std::optional<std::string> saved_;
};

class SimProcess {
public:
    // `env` adds to (or replaces in) this process's environment.
    explicit SimProcess(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {})
        : SimProcess(simulator_executable(), args, env) {}

    // Another of the built tools, found the same way.
    SimProcess(const std::filesystem::path& executable, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
        const std::string program = executable.string();
        if (::access(program.c_str(), X_OK) != 0) {
            throw std::runtime_error(program + " is missing: build the tools");
        }
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const auto& [name, value] : env) replaced |= entry.starts_with(name + "=");
            if (!replaced) env_text.push_back(entry);
        }
        for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
        // Everything the child needs is built before fork: only async-signal-safe calls after.
        std::vector<char*> argv, envp;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        ::fcntl(out_, F_SETFL, O_NONBLOCK);
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }

    ~SimProcess() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The first line on standard output (the device path with --pty), or "" after `timeout`.
    std::string first_line(std::chrono::milliseconds timeout) {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        while (out_text_.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < give_up) {
            pump(20);
        }
        const auto end = out_text_.find('\n');
        return end == std::string::npos ? std::string() : out_text_.substr(0, end);
    }

    void send(int signal) { ::kill(pid_, signal); }

    // The exit status once the process has ended, or -1 if it is still running after `timeout`.
    int wait(std::chrono::milliseconds timeout) {
        const auto give_up = std::chrono::steady_clock::now() + timeout;
        while (status_ < 0) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            if (std::chrono::steady_clock::now() >= give_up) return -1;
            pump(10);
        }
        while (pump(0)) {
        }
        return status_;
    }

    const std::string& out_text() const { return out_text_; }
    const std::string& err_text() const { return err_text_; }

private:
    // Reads what is there; true if anything came.
    bool pump(int wait_ms) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) <= 0) return false;
        bool any = false;
        char buffer[4096];
        for (auto [fd, text] : {std::pair{out_, &out_text_}, std::pair{err_, &err_text_}}) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, static_cast<std::size_t>(n));
                any = true;
            }
        }
        return any;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    int status_ = -1;
    std::string out_text_;
    std::string err_text_;
};

}  // namespace qz::test

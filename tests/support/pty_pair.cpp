/*
 * Opens a pseudo-terminal and keeps its master descriptor for writing and draining, while the
 * slave is left to be opened by path. The constructor must finish raw mode before that path is
 * used. Closing the master marks it as -1, which draining and the destructor both check.
 */
#include "support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace qz::test {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal available");
    const char* name = ptsname(master_);
    if (!name) throw std::runtime_error("ptsname failed");
    // Copied because ptsname returns a static buffer that a later call may overwrite.
    slave_path_ = name;
    // Raw mode on the line so bytes pass unchanged and nothing is echoed back to the master.
    slave_keepalive_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_keepalive_ >= 0) {
        termios attrs{};
        tcgetattr(slave_keepalive_, &attrs);
        cfmakeraw(&attrs);
        tcsetattr(slave_keepalive_, TCSANOW, &attrs);
        ::close(slave_keepalive_);
        slave_keepalive_ = -1;
    }
}

PtyPair::~PtyPair() {
    close_master();
}

void PtyPair::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            throw std::runtime_error("write to pty master failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string PtyPair::drain_master(std::chrono::milliseconds wait) {
    std::string out;
    if (master_ < 0) return out;
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, static_cast<int>(wait.count())) > 0 && (fd.revents & POLLIN)) {
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Only the first poll waits the full time; later ones take what is already there, so a
        // steady writer does not add a new wait per chunk.
        wait = std::chrono::milliseconds(0);
    }
    return out;
}

void PtyPair::close_master() {
    if (master_ >= 0) {
        ::close(master_);
        // Makes a second close, such as the destructor's after a test's unplug, do nothing.
        master_ = -1;
    }
}

}  // namespace qz::test

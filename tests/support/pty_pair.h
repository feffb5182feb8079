#pragma once
// A real pseudo-terminal pair: the test plays the device on the master side, the program opens
// the slave side's path as its serial port.

#include <chrono>
#include <string>
#include <string_view>

namespace qz::test {

class PtyPair {
public:
    PtyPair();  // raw mode, no echo; throws std::runtime_error when no pty can be had
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slave_path() const { return slave_path_; }
    int master_fd() const { return master_; }

    // Writes all of `bytes` to the master side.
    void write(std::string_view bytes);
    // Bytes that came out of the master side (anything the program wrote to its port), waiting
    // up to `wait` for them.
    std::string drain_master(std::chrono::milliseconds wait);
    // Closes the master side: to the program this is an unplugged device.
    void close_master();

private:
    int master_ = -1;
    int slave_keepalive_ = -1;
    std::string slave_path_;
};

}  // namespace qz::test

#pragma once
// Running bench simulators (qz-ecu-sim --pty) make pseudo-terminals that no port enumeration
// lists. Each one notes its device in a small file in the user's runtime folder, and the port
// list adds those devices after the real ports. Only what the current user owns and what still
// exists is believed: a stale or foreign note is ignored. Windows has no such notes (a virtual
// COM pair is listed as real ports).

#include <filesystem>
#include <string>
#include <vector>

namespace qz {

// The folder of the notes: "qz-ecu-sim-<uid>" in $XDG_RUNTIME_DIR, else in $TMPDIR, else in
// /tmp. Empty on Windows.
std::filesystem::path simulator_registry_folder();

// The devices of the running simulators, sorted, each once. A note counts only when the folder
// is a real folder of the current user with mode 0700, the note a regular file of the current
// user that no one else may read or write, its process is alive, and its device exists, is a
// character device and belongs to the current user. Never fails: anything else is skipped.
std::vector<std::string> registered_simulator_ports();

// One simulator's note, removed when this object goes. Created with mode 0600 in the folder,
// which is made with mode 0700 when missing; FileError when the folder belongs to someone else or
// cannot be made private, or the note cannot be written.
class SimulatorRegistration {
public:
    explicit SimulatorRegistration(const std::string& device_path);
    ~SimulatorRegistration();
    SimulatorRegistration(const SimulatorRegistration&) = delete;
    SimulatorRegistration& operator=(const SimulatorRegistration&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // Removes the note now (also done by the destructor). Never fails.
    void remove() noexcept;

private:
    std::filesystem::path file_;
};

}  // namespace qz

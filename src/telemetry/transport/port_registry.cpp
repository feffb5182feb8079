/*
 * Lets running simulators announce their devices through small files in a per-user folder, and
 * lists the devices whose notes still hold true. Constructing a SimulatorRegistration prepares the
 * folder, sweeps out notes of dead processes and publishes its own; the listing rereads everything
 * on each call. The folder is the only state the two sides share, so both go through the same path
 * function and the same note reader. On Windows the functions do nothing and the list is empty.
 */
#include "telemetry/transport/port_registry.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/system_error.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace fs = std::filesystem;

namespace qz {

#ifdef _WIN32

fs::path simulator_registry_folder() {
    return {};
}
std::vector<std::string> registered_simulator_ports() {
    return {};
}
SimulatorRegistration::SimulatorRegistration(const std::string&) {}
SimulatorRegistration::~SimulatorRegistration() = default;
void SimulatorRegistration::remove() noexcept {}

#else

namespace {

constexpr std::string_view NOTE_PREFIX = "ecu-sim-";
// The temporary file ends in ".tmp" instead, so is_note_name passes over a note still being
// written.
constexpr std::string_view NOTE_SUFFIX = ".port";
// Bounds on what a listing reads: a folder stuffed with files cannot slow the port list down.
constexpr std::size_t MAX_NOTES = 64;
constexpr long MAX_NOTE_BYTES = 4096;

struct Note {
    std::string device;
    pid_t pid = 0;
};

// Null, a relative path or anything but a folder is refused, and the caller moves on to its next
// candidate. stat follows links, so a link to a folder is accepted here.
bool usable_base(const char* value) {
    if (!value || value[0] != '/') return false;
    struct stat st {};
    return ::stat(value, &st) == 0 && S_ISDIR(st.st_mode);
}

// A real folder (not a link) of this user that no one else can enter.
bool private_folder(const fs::path& folder) {
    // lstat does not follow a link, so a link to a folder fails the S_ISDIR test. The mask keeps
    // the group and other bits: mode 0750 leaves 050 and is refused.
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool process_alive(pid_t pid) {
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists under
    // another user. The pid > 0 test matters because kill treats zero and negative values as
    // groups of processes.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Takes the "device=" and "pid=" lines in either order and ignores other lines; a repeated key
// overwrites the earlier value. Both must be present, and the device must be an absolute path.
std::optional<Note> parse_note(std::string_view text) {
    Note note;
    bool have_pid = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with("device=")) {
            note.device = std::string(line.substr(7));
        } else if (line.starts_with("pid=")) {
            const std::string_view digits = line.substr(4);
            long long pid = 0;
            const auto [ptr, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), pid);
            // The ptr test refuses trailing characters, as in "12x", and the upper bound keeps the
            // cast within a 32-bit signed pid_t.
            if (ec != std::errc() || ptr != digits.data() + digits.size() || pid <= 0 ||
                pid > 0x7FFFFFFF) {
                return std::nullopt;
            }
            note.pid = static_cast<pid_t>(pid);
            have_pid = true;
        }
    }
    if (!have_pid || note.device.empty() || note.device.front() != '/') return std::nullopt;
    return note;
}

// The note at `path` if it is a regular file of this user that no one else may read or write.
std::optional<Note> read_note(const fs::path& path) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO with that name from
    // blocking the open. The checks then use fstat on the descriptor, so they describe the very
    // file that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 077) == 0 && st.st_size <= MAX_NOTE_BYTES) {
        char buffer[MAX_NOTE_BYTES];
        ssize_t n = 0;
        // The size is limited again while reading, because the file may grow after fstat.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 &&
               text.size() <= static_cast<std::size_t>(MAX_NOTE_BYTES)) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (text.empty() || text.size() > static_cast<std::size_t>(MAX_NOTE_BYTES)) return std::nullopt;
    return parse_note(text);
}

bool is_note_name(const std::string& name) {
    return name.starts_with(NOTE_PREFIX) && name.ends_with(NOTE_SUFFIX);
}

// The notes in the folder, at most MAX_NOTES of them looked at.
std::vector<std::pair<fs::path, Note> > read_notes(const fs::path& folder) {
    std::vector<std::pair<fs::path, Note> > notes;
    std::error_code error;
    std::size_t seen = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (!is_note_name(path.filename().string())) continue;
        // Counted before the note is read, so malformed notes use up the limit too, while files
        // with other names do not.
        if (++seen > MAX_NOTES) break;
        if (auto note = read_note(path)) notes.emplace_back(path, std::move(*note));
    }
    return notes;
}

// Always throws, so callers go on after it as if the failed condition could not hold.
void fail(const std::string& message) {
    throw FileError("No se pudo registrar el simulador: " + message);
}

}  // namespace

fs::path simulator_registry_folder() {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (!usable_base(base)) base = std::getenv("TMPDIR");
    if (!usable_base(base)) base = "/tmp";
    return fs::path(base) / ("qz-ecu-sim-" + text::integer(::geteuid()));
}

std::vector<std::string> registered_simulator_ports() {
    std::vector<std::string> ports;
    const fs::path folder = simulator_registry_folder();
    if (!private_folder(folder)) return ports;
    for (const auto& [path, note] : read_notes(folder)) {
        if (!process_alive(note.pid)) continue;
        struct stat st {};
        // A live pid alone proves little, since the system may reuse the number after a simulator
        // ends; the device itself must still be there and belong to this user.
        if (::stat(note.device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) ||
            st.st_uid != ::getuid()) {
            continue;
        }
        ports.push_back(note.device);
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

SimulatorRegistration::SimulatorRegistration(const std::string& device_path) {
    // A newline would split the "device=" line and a NUL would cut the text short as a C path. The
    // explicit length 2 keeps the NUL in the searched set, which a plain literal would drop.
    if (device_path.empty() || device_path.front() != '/' ||
        device_path.find_first_of(std::string_view("\n\0", 2)) != std::string::npos) {
        fail("la ruta del dispositivo no es válida");
    }
    const fs::path folder = simulator_registry_folder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        fail(system_error_text(errno, folder));
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) fail(system_error_text(errno, folder));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        fail("«" + folder.string() + "» no es una carpeta propia");
    }
    // An own folder with wider permissions is narrowed rather than refused; left as it was,
    // private_folder would reject it and the listing would stay empty.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        fail(system_error_text(errno, folder));
    }

    // Notes left by simulators that were killed outright: their process is gone.
    for (const auto& [path, note] : read_notes(folder)) {
        if (!process_alive(note.pid)) ::unlink(path.c_str());
    }

    const std::string pid = text::integer(::getpid());
    const std::string content = "device=" + device_path + "\npid=" + pid + "\n";
    const fs::path temporary = folder / (std::string(NOTE_PREFIX) + pid + ".tmp");
    const fs::path note = folder / (std::string(NOTE_PREFIX) + pid + std::string(NOTE_SUFFIX));
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(system_error_text(errno, temporary));
    std::string_view rest = content;
    // The mode given to open applies only to a new file, so one left over from before would keep
    // its old bits, and read_note refuses any group or other access.
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    while (error == 0 && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in for the reason.
            error = n < 0 ? errno : EIO;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // close can report a delayed write error; an earlier error is kept because it is nearer the
    // cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    // The note appears whole or not at all: a listing never reads half of it.
    if (error == 0 && ::rename(temporary.c_str(), note.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(system_error_text(error, note));
    }
    // Set only once the note is in place. When the constructor throws, the destructor does not
    // run, which is why the failure path unlinks the temporary file itself.
    file_ = note;
}

SimulatorRegistration::~SimulatorRegistration() {
    remove();
}

void SimulatorRegistration::remove() noexcept {
    // Clearing the path makes a second call, such as the destructor's after an explicit remove, do
    // nothing.
    if (!file_.empty()) ::unlink(file_.c_str());
    file_.clear();
}

#endif

}  // namespace qz

/*
 * Exercises the notes through which running simulators announce their pseudo-terminals, both as a
 * registration writes them and as the listing filters them. The fixture points XDG_RUNTIME_DIR at
 * a temporary folder before a test body runs, so the registry folder asked for afterwards lies
 * inside it. Tests put notes there by hand or through a registration object, then compare what
 * registered_simulator_ports returns. The refusal tests spoil one property at a time, after
 * showing that a sound note in the same place is listed.
 */
#include "telemetry/transport/port_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "telemetry/transport/ecu_transport.h"
#include "text/errors.h"

namespace qz {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Uses lstat so that a symbolic link is reported as a link: a linked folder or note would fail the
// S_ISDIR and S_ISREG checks instead of passing for its target. If the call fails, the test is
// marked failed and the zeroed mode comes back.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

uid_t owner_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_uid;
}

// A process id that certainly belongs to no running process: a child that has ended and been
// reaped.
pid_t gone_pid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed a second time in the child.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The id is free once the child is reaped. Without the wait it would remain as a zombie, which
    // still counts as existing for a signal probe.
    return child;
}

// Points the user's runtime folder at a fresh temporary folder for the test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string because the setenv below may invalidate the pointer getenv
        // returned. An unset variable leaves saved_ empty, which lets TearDown tell "unset" from
        // "set to an empty value".
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // Writes a note by hand, as a simulator (or someone else) might have left it.
    static fs::path write_note(const std::string& name, const std::string& content,
                               mode_t mode = 0600) {
        // Folder and note both get an explicit chmod because creation modes pass through the
        // umask: with umask 022, a requested 0666 would end up as 0644 and the loose-note case
        // would test something else.
        const fs::path folder = simulator_registry_folder();
        fs::create_directories(folder);
        ::chmod(folder.c_str(), 0700);
        const fs::path path = folder / name;
        test::write_file_bytes(path, content);
        ::chmod(path.c_str(), mode);
        return path;
    }

    // For example, note_for("/dev/pts/4", 123) gives "device=/dev/pts/4\npid=123\n". The default
    // pid is the test's own, so such a note names a living process.
    static std::string note_for(const std::string& device, pid_t pid = ::getpid()) {
        return "device=" + device + "\npid=" + std::to_string(pid) + "\n";
    }

    test::TempDir runtime_;
    std::optional<std::string> saved_;
};

TEST_F(RegistryTest, NoteIsPrivateListedAfterTheRealPortsAndGoneWithItsOwner) {
    test::PtyPair pty;
    // The device here is real and open; only the ended process makes this note stale. It is
    // written before the registration so that constructing the registration has something to
    // clear.
    const fs::path stale = write_note("ecu-sim-1.port", note_for(pty.slave_path(), gone_pid()));
    fs::path note;
    {
        // The inner block bounds the registration's lifetime: its destructor has run by the time
        // the note is checked for absence below.
        SimulatorRegistration registration(pty.slave_path());
        note = registration.file();
        const fs::path folder = simulator_registry_folder();
        EXPECT_EQ(folder.parent_path(), runtime_.path());
        EXPECT_EQ(note.parent_path(), folder);

        EXPECT_TRUE(S_ISDIR(mode_of(folder)));
        // The 07777 mask keeps setuid, setgid and sticky bits along with the permissions, so the
        // match with 0700 is exact.
        EXPECT_EQ(mode_of(folder) & 07777, 0700u);
        EXPECT_EQ(owner_of(folder), ::geteuid());
        EXPECT_TRUE(S_ISREG(mode_of(note)));
        EXPECT_EQ(mode_of(note) & 07777, 0600u);
        EXPECT_EQ(owner_of(note), ::geteuid());
        EXPECT_FALSE(fs::exists(stale)) << "a dead simulator's note is cleared away";

        // A second note for the same device (a restarted simulator, say) lists it once.
        write_note("ecu-sim-" + std::to_string(::getppid()) + ".port",
                   note_for(pty.slave_path(), ::getppid()));
        // The handwritten note names the parent process, which is still running, so it cannot be
        // dropped as stale. A single entry therefore has to come from merging notes by device.
        EXPECT_THAT(registered_simulator_ports(), ElementsAre(pty.slave_path()));

        const EcuTransport transport([](const Sample&) {});
        const std::vector<std::string> ports = transport.available_ports();
        // Must stop the test when empty, since back() on an empty vector is undefined.
        ASSERT_FALSE(ports.empty());
        EXPECT_EQ(ports.back(), pty.slave_path());
        EXPECT_EQ(std::count(ports.begin(), ports.end(), pty.slave_path()), 1);
    }
    EXPECT_FALSE(fs::exists(note));
    // The registration does not own this note, so it has to be removed by hand. The parent process
    // and the pty are both still alive, and the device would otherwise stay listed.
    fs::remove(simulator_registry_folder() / ("ecu-sim-" + std::to_string(::getppid()) + ".port"));
    EXPECT_TRUE(registered_simulator_ports().empty());
}

TEST_F(RegistryTest, StaleForeignOrLooseNotesAreNotListed) {
    test::PtyPair pty;
    const std::string device = pty.slave_path();
    // A character device that belongs to another user.
    test::PtyPair other;
    // Without root a file cannot be given to another user, so /dev/null, normally root's, serves
    // as the foreign device. For root it would not be foreign, so a second pty is handed to a
    // different id instead.
    std::string foreign_device = "/dev/null";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(other.slave_path().c_str(), 65534, 65534), 0);
        foreign_device = other.slave_path();
    }
    const fs::path plain_file = runtime_.file("not-a-device");
    test::write_file_bytes(plain_file, "x");
    // Sound in content and mode, so that being reached through a link is the only thing wrong with
    // it in the link case.
    const fs::path elsewhere = runtime_.file("elsewhere.port");
    test::write_file_bytes(elsewhere, note_for(device));
    ::chmod(elsewhere.c_str(), 0600);

    // The setups are stored as callables because each must run inside the loop, after the registry
    // folder has been emptied. They capture locals by reference, which outlive the loop.
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"the device no longer exists",
         [&] { write_note("ecu-sim-2.port", note_for("/dev/pts/999999")); }},
        {"the device is a plain file",
         [&] { write_note("ecu-sim-2.port", note_for(plain_file.string())); }},
        {"the device belongs to another user",
         [&] { write_note("ecu-sim-2.port", note_for(foreign_device)); }},
        {"the simulator's process has ended",
         [&] { write_note("ecu-sim-2.port", note_for(device, gone_pid())); }},
        {"the note can be read and written by others",
         [&] { write_note("ecu-sim-2.port", note_for(device), 0666); }},
        {"the note is a link to a note elsewhere",
         [&] {
             // Writing and deleting this note is only a way to create the registry folder with
             // mode 0700, leaving the link as its sole entry.
             write_note("ecu-sim-3.port", "");
             fs::remove(simulator_registry_folder() / "ecu-sim-3.port");
             fs::create_symlink(elsewhere, simulator_registry_folder() / "ecu-sim-2.port");
         }},
        {"the device path is relative", [&] { write_note("ecu-sim-2.port", note_for("pts/1")); }},
        {"the note has no process id",
         [&] { write_note("ecu-sim-2.port", "device=" + device + "\n"); }},
        {"the folder is open to others",
         [&] {
             // The order matters: write_note sets the folder back to 0700, so the folder can be
             // opened up only afterwards.
             write_note("ecu-sim-2.port", note_for(device));
             ::chmod(simulator_registry_folder().c_str(), 0755);
         }},
        {"the folder is a link to a private folder",
         [&] {
             const fs::path real = runtime_.file("real-folder");
             fs::create_directory(real);
             ::chmod(real.c_str(), 0700);
             test::write_file_bytes(real / "ecu-sim-2.port", note_for(device));
             ::chmod((real / "ecu-sim-2.port").c_str(), 0600);
             // Works only because the loop has just removed the registry folder; creating a link
             // over an existing path throws.
             fs::create_directory_symlink(real, simulator_registry_folder());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all on a link deletes the link and not its target, so the real folder is removed
        // separately.
        fs::remove_all(simulator_registry_folder());
        fs::remove_all(runtime_.file("real-folder"));
        // The same folder with a sound note lists the device: the case alone makes the difference.
        write_note("ecu-sim-2.port", note_for(device));
        ASSERT_THAT(registered_simulator_ports(), ElementsAre(device));
        fs::remove_all(simulator_registry_folder());

        c.make();
        EXPECT_TRUE(registered_simulator_ports().empty());
    }
}

TEST_F(RegistryTest, RegistrationRefusesAFolderItDoesNotOwn) {
    const fs::path real = runtime_.file("someone-elses");
    fs::create_directory(real);
    fs::create_directory_symlink(real, simulator_registry_folder());
    test::PtyPair pty;
    // The registry path is a link to a directory, and the constructor must throw instead of
    // following it. The emptiness check below confirms that no note is left behind it.
    EXPECT_THROW(SimulatorRegistration registration(pty.slave_path()), FileError);
    EXPECT_TRUE(fs::is_empty(real));
}

}  // namespace
}  // namespace qz

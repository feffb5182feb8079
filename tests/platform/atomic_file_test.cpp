/*
 * Checks that write_file_atomically leaves either the whole new content or the untouched old
 * content, with no extra file in the folder. The tests work in temporary folders, write through
 * the function, then read the target back and, where litter matters, count the folder's entries.
 * Failures come from folder permissions under POSIX, from held or read-only files under Windows,
 * and from missing folders on both. The text of FileError and the mode or attributes that a
 * replaced file keeps are checked as well.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/utf8_path.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min, not the macro
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace qz {
namespace {

namespace fs = std::filesystem;

// Counts the direct entries of the folder, without descending. The {} becomes a default-made
// directory_iterator, which is the end iterator, so a leftover temporary file adds one.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(AtomicFile, CreatesAndReplacesWhole) {
    test::TempDir dir;
    const fs::path target = dir.file("log.csv");
    write_file_atomically(target, "first");
    EXPECT_EQ(test::read_file_bytes(target), "first");
    write_file_atomically(target, std::string(100000, 'x'));
    EXPECT_EQ(test::read_file_bytes(target), std::string(100000, 'x'));
    EXPECT_EQ(entries_in(dir.path()), 1u);  // no temporary file left behind
}

#ifndef _WIN32
TEST(AtomicFile, FailureLeavesTheOldFileAndNoLitter) {
    if (::geteuid() == 0) {
        // Root ignores folder permissions; a missing folder still shows the failure path.
        test::TempDir dir;
        // The missing parent must not be created on the way to the error either, hence the count
        // of 0.
        EXPECT_THROW(write_file_atomically(dir.file("missing/out.csv"), "x"), FileError);
        EXPECT_EQ(entries_in(dir.path()), 0u);
        return;
    }
    test::TempDir dir;
    const fs::path target = dir.file("map.msq");
    test::write_file_bytes(target, "old content");
    // Read and search rights stay, so the folder can still be listed and the target opened.
    // Without the write right no entry can be created or renamed in it, which is what makes the
    // write fail.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        write_file_atomically(target, "new");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("map.msq"), std::string::npos);
    }
    // The write right has to come back before entries of this folder can be deleted again.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::read_file_bytes(target), "old content");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}
#else
// Windows refuses to replace a file that another program holds open without sharing deletion
// (a spreadsheet or an editor keeping the map open), and a read-only file.
TEST(AtomicFile, FailureLeavesTheOldFileAndNoLitter) {
    test::TempDir dir;
    const fs::path target = dir.file("map.msq");
    test::write_file_bytes(target, "old content");
    {
        const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_THROW(write_file_atomically(target, std::string(70000, 'n')), FileError);
        CloseHandle(held);
    }
    EXPECT_EQ(test::read_file_bytes(target), "old content");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        write_file_atomically(target, "new");
        FAIL();
    } catch (const FileError& e) {
        // rfind with position 0 can only match at the very start, so this is a "starts with" test.
        // Number 13 is EACCES, the errno value, where Windows' own code for access denied is 5.
        EXPECT_EQ(std::string(e.what()).rfind("[Errno 13] ", 0), 0u) << e.what();
    }
    // The last write below expects success, so the read-only attribute must be gone by then, as
    // the handle already is.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::read_file_bytes(target), "old content");
    EXPECT_EQ(entries_in(dir.path()), 1u);

    // Once nothing holds it, the same write replaces it whole.
    write_file_atomically(target, std::string(70000, 'n'));
    EXPECT_EQ(test::read_file_bytes(target), std::string(70000, 'n'));
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicFile, AHiddenFileStaysHidden) {
    test::TempDir dir;
    const fs::path target = dir.file("tune.bin");
    test::write_file_bytes(target, "old");
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    write_file_atomically(target, "new");
    EXPECT_EQ(test::read_file_bytes(target), "new");
    EXPECT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}
#endif

// Any name: accents, the euro sign, a space and a character beyond the Basic Multilingual Plane,
// in the file's name and in the folder's.
TEST(AtomicFile, NamesOutsideAsciiAreKeptAsTheyAre) {
    test::TempDir dir;
    const std::string name = "Año ñ á € \xF0\x9F\x9A\x97.msq";
    const fs::path target = dir.file(name);
    write_file_atomically(target, "first");
    write_file_atomically(target, "second");
    // A fatal check, because the next line dereferences the first directory entry and an empty
    // folder has none.
    ASSERT_EQ(entries_in(dir.path()), 1u);
    const fs::path listed = fs::directory_iterator(dir.path())->path();
    EXPECT_EQ(text::path_to_utf8(listed.filename()), name);
    EXPECT_EQ(test::read_file_bytes(listed), "second");

    try {
        write_file_atomically(dir.file("carpeta ñ \xF0\x9F\x9A\x97/" + name), "x");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("carpeta ñ \xF0\x9F\x9A\x97"), std::string::npos)
            << e.what();
        // Folder and file name are looked for separately, so the separator between them is left
        // open. The added quote shows that the name ends the quoted path, with nothing cut off or
        // appended.
        EXPECT_NE(std::string(e.what()).find(name + "'"), std::string::npos) << e.what();
    }
}

TEST(AtomicFile, MessageNamesTheSystemReasonAndPath) {
    test::TempDir dir;
    try {
        write_file_atomically(dir.file("no/such/folder/x.pdf"), "x");
        FAIL();
    } catch (const FileError& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("[Errno ", 0), 0u) << message;
        EXPECT_NE(message.find("x.pdf'"), std::string::npos) << message;
    }
}

TEST(AtomicFile, ReplacingKeepsTheFileMode) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no POSIX mode; only the read-only attribute maps to one";
#endif
    test::TempDir dir;
    const fs::path target = dir.file("tune.bin");
    test::write_file_bytes(target, "old");
    // Mode 0640 differs from the 0644 a new file gets under the common umask 022, so it shows that
    // the old file's mode was carried over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file_atomically(target, "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace qz

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "text/errors.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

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

TEST(AtomicFile, FailureLeavesTheOldFileAndNoLitter) {
    if (::geteuid() == 0) {
        // Root ignores folder permissions; a missing folder still shows the failure path.
        test::TempDir dir;
        EXPECT_THROW(write_file_atomically(dir.file("missing/out.csv"), "x"), FileError);
        EXPECT_EQ(entries_in(dir.path()), 0u);
        return;
    }
    test::TempDir dir;
    const fs::path target = dir.file("map.msq");
    test::write_file_bytes(target, "old content");
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    try {
        write_file_atomically(target, "new");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("map.msq"), std::string::npos);
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(test::read_file_bytes(target), "old content");
    EXPECT_EQ(entries_in(dir.path()), 1u);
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
    test::TempDir dir;
    const fs::path target = dir.file("tune.bin");
    test::write_file_bytes(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file_atomically(target, "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace qz

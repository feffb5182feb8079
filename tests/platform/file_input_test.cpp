#include "platform/file_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

constexpr char TOO_LARGE[] = "demasiado grande";

// Up to the limit the file is read byte for byte, whatever its name; one byte more is refused
// with the reader's own words.
TEST(FileInput, ReadsWholeUpToTheLimit) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        std::uint64_t limit;
        bool refused;
    } cases[] = {
        {"empty.bin", "", 0, false},
        {"exact ñ.csv", std::string("a\0b\r\n\xFF", 6), 6, false},
        {"Año € \xF0\x9F\x9A\x97.ini", std::string(70000, 'x'), 70000, false},
        {"over.bin", std::string(70001, 'x'), 70000, true},
        {"one over.bin", "12345", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.file(c.name);
        test::write_file_bytes(path, c.bytes);
        if (c.refused) {
            try {
                read_file_limited(path, c.limit, TOO_LARGE);
                ADD_FAILURE() << "no error";
            } catch (const DataError& e) {
                EXPECT_EQ(std::string(e.what()), TOO_LARGE);
            }
        } else {
            EXPECT_EQ(read_file_limited(path, c.limit, TOO_LARGE), c.bytes);
        }
    }
}

// A sparse file far over the limit and an endless device are refused without being read whole.
TEST(FileInput, HugeFilesAndEndlessDevicesAreRefused) {
    test::TempDir dir;
    const fs::path huge = dir.file("huge.bin");
    test::write_file_bytes(huge, "x");
    fs::resize_file(huge, std::uint64_t{1} << 34);  // sparse: costs no disk
    EXPECT_THROW(read_file_limited(huge, 1 << 20, TOO_LARGE), DataError);
    if (fs::exists("/dev/zero")) {
        EXPECT_THROW(read_file_limited("/dev/zero", 1 << 20, TOO_LARGE), DataError);
    }
}

// A file that cannot be opened gives the system's words, its errno and the name.
TEST(FileInput, FailuresCarryTheSystemsMessage) {
    test::TempDir dir;
    const fs::path missing = dir.file("falta ñ.csv");
    try {
        read_file_limited(missing, 100, TOO_LARGE);
        ADD_FAILURE() << "no error";
    } catch (const FileInputError& e) {
        EXPECT_EQ(e.error_number(), ENOENT);
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("[Errno 2] ", 0), 0u) << message;
        EXPECT_NE(message.find("falta ñ.csv'"), std::string::npos) << message;
    }
    EXPECT_FALSE(try_open_for_reading(missing));
    EXPECT_THROW(open_for_reading(missing), FileError);
}

}  // namespace
}  // namespace qz

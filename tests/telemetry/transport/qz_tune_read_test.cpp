/*
 * Runs qz-tune read as a child process against a simulator on a pseudo-terminal and checks the
 * tune file it writes. The main test makes a round trip: it reads a tune, restarts the simulator
 * serving that file with faults on the line, reads again and compares the two. The other test
 * covers failed reads, which must exit with 1 and leave no output file, and an incomplete command
 * line, which exits with 2.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "maps/tune/tune_model.h"
#include "support/temp_dir.h"
#include "telemetry/transport/sim_process.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Ends in a slash, so a definition's file name can be appended directly.
const std::string PAGES = QZ_TEST_DATA_DIR "/tune_pages/";

std::filesystem::path tune_executable() {
    return test::simulator_executable().parent_path() / "qz-tune";
}

// `qz-tune read` against the bench simulator, as a user runs both.
class TuneReadTool : public ::testing::Test {
protected:
    // Takes its arguments by value because it inserts --pty at the front. The new process is
    // constructed before the assignment releases the old one, so tests reset sim_ first when two
    // simulators must not overlap.
    std::string start_simulator(std::vector<std::string> args) {
        args.insert(args.begin(), "--pty");
        sim_ = std::make_unique<test::SimProcess>(args);
        const std::string device = sim_->first_line(5s);
        EXPECT_THAT(device, ::testing::StartsWith("/dev/")) << sim_->err_text();
        return device;
    }
    // Runs the tool to its end, waiting up to 30 seconds, and returns its exit status. The two
    // pointers are optional: said receives standard error and printed receives the JSON report.
    int read(const std::string& definition, const std::string& device,
             const std::filesystem::path& out, std::string* said = nullptr,
             std::string* printed = nullptr) {
        test::SimProcess tool(tune_executable(), {"read", "--definition", definition, "--port",
                                                  device, "--out", out.string(), "--json"});
        const int status = tool.wait(30s);
        if (said) *said = tool.err_text();
        if (printed) *printed = tool.out_text();
        return status;
    }

    // runtime_ must precede runtime_folder_, which is built from its path. sim_ comes last so that
    // it is destroyed first.
    test::TempDir runtime_;
    test::TempDir out_;
    test::RuntimeFolderOverride runtime_folder_{runtime_.path()};
    std::unique_ptr<test::SimProcess> sim_;
};

// The tune the simulator holds comes out exactly, in each family's framing, even with damaged
// answers on the line.
TEST_F(TuneReadTool, EachFamilysTuneComesOutExactly) {
    for (const char* family : {"speeduino_pages.ini", "ms2_pages.ini", "ms3_pages.ini"}) {
        SCOPED_TRACE(family);
        const std::string definition = PAGES + family;
        const auto first = out_.file(std::string("first-") + family + ".msq");
        // The simulator is started while the arguments are evaluated, so its device is ready
        // before read launches the tool.
        ASSERT_EQ(read(definition, start_simulator({"--definition", definition}), first), 0);
        sim_.reset();
        // The simulator now serves the tune just read, with one answer in ten damaged. The seed
        // is fixed: a page gets three tries, and an unlucky draw could damage all three.
        const std::string device =
            start_simulator({"--definition", definition, "--tune", first.string(), "--seed", "11",
                             "--faults", "0.1"});
        const auto second = out_.file(std::string("second-") + family + ".msq");
        std::string printed;
        ASSERT_EQ(read(definition, device, second, nullptr, &printed), 0);
        EXPECT_THAT(printed, HasSubstr("\"ok\": true"));
        // A page that succeeds only on a later try must not leave a failure in the report.
        EXPECT_THAT(printed, ::testing::Not(HasSubstr("\"ok\": false")));
        const TuneModel a = TuneModel::read_file(first);
        const TuneModel b = TuneModel::read_file(second);
        // Has to stop on a mismatch, since the loop indexes both lists by the same position.
        // Comparing parsed cells rather than bytes means that differences elsewhere in the two
        // files do not matter.
        ASSERT_EQ(a.values().size(), b.values().size());
        for (std::size_t i = 0; i < a.values().size(); ++i)
            EXPECT_EQ(a.values()[i].cells, b.values()[i].cells) << a.values()[i].name;
        sim_.reset();
    }
}

TEST_F(TuneReadTool, FailuresExitOneAndLeaveNoFile) {
    // The three failing reads share this path, so the single existence check after them covers
    // them all.
    const auto out = out_.file("never.msq");
    std::string said;
    {
        SCOPED_TRACE("another firmware");
        const std::string device = start_simulator({"--definition", PAGES + "ms2_pages.ini"});
        // The simulator speaks for the MS2 definition while the tool expects the MS3 one. The
        // message must quote the identity actually received.
        EXPECT_EQ(read(PAGES + "ms3_pages.ini", device, out, &said), 1);
        EXPECT_THAT(said, HasSubstr("«MS2Extra qz-test»"));
        sim_.reset();
    }
    {
        SCOPED_TRACE("no such port");
        EXPECT_EQ(read(PAGES + "ms3_pages.ini", "/dev/qz-no-such-port", out, &said), 1);
        EXPECT_THAT(said, HasSubstr("No se pudo abrir /dev/qz-no-such-port"));
    }
    {
        SCOPED_TRACE("every page answer damaged, cut or missing");
        const std::string device =
            start_simulator({"--definition", PAGES + "ms3_pages.ini", "--faults", "1"});
        EXPECT_EQ(read(PAGES + "ms3_pages.ini", device, out, &said), 1);
        sim_.reset();
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    // Launched directly because the read helper always adds --definition, the option left out
    // here.
    test::SimProcess bad(tune_executable(), {"read", "--port", "/dev/null", "--out", "x.msq"});
    EXPECT_EQ(bad.wait(10s), 2);
    EXPECT_THAT(bad.err_text(), HasSubstr("--definition"));
}

}  // namespace
}  // namespace qz

// The command-line tools say a system error as the window does: the Spanish sentence of the one
// shared table first, the system's own words in brackets after it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_process.h"
#include "support/temp_dir.h"
#include "telemetry/transport/port_errors.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The built tools share one folder, so a tool is found by swapping the file name at the end of the
// simulator's path.
std::filesystem::path tool(const char* name) {
    return test::simulator_executable().parent_path() / name;
}

TEST(ToolSystemErrors, EachToolPutsTheSpanishSentenceBeforeTheSystemsWords) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string said;
        // Cases that leave this out expect 1; the missing tune file given to qz-tune sets 2.
        int exit_code = 1;
    };
    test::TempDir dir;
    const std::string csv = (dir.path() / "unused.csv").string();
    const std::string port = "/nonexistent/ttyUSB9";
    // The expected text stops at the opening bracket, so the test pins the Spanish sentence and
    // its place, but not the wording that follows.
    const std::string missing_port = "No se pudo abrir " + port + ": " +
                                     std::string(failure_sentence(SystemFailure::NotFound)) + " (";
    const Case cases[] = {
        {"qz-logger", {"--obd", "--port", port, "--diagnose"}, missing_port},
        {"qz-logger",
         {"--profile", "MegaSquirt / Microsquirt", "--port", port, "--out", csv},
         missing_port},
        {"qz-ecu-sim", {"--port", port, "--count", "1"}, missing_port},
        {"qz-tune",
         {"show", "/nonexistent/folder/a.msq"},
         std::string(failure_sentence(SystemFailure::NotFound, SystemSubject::File)) +
             " ([Errno 2] ",  // the system's words follow, in the system's language
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        test::SimProcess run(tool(c.tool), c.args);
        // wait gives -1 if the tool is still running after 20 s, which matches no case. It also
        // drains the pipes before it returns the status, so err_text is read only after this call.
        EXPECT_EQ(run.wait(20s), c.exit_code);
        EXPECT_THAT(run.err_text(), HasSubstr(c.said));
    }
}

TEST(ToolSystemErrors, AFileErrorGetsTheFileSentenceAndOtherTextsStayAsTheyAre) {
    // The number after Errno picks the sentence: 13 gives the permission one and 28 the full disk
    // one, with the whole original text kept in brackets.
    EXPECT_EQ(file_error_text("[Errno 13] Permission denied: 'x.msq'"),
              "No hay permiso para usar ese archivo o su carpeta ([Errno 13] Permission denied: "
              "'x.msq').");
    EXPECT_EQ(file_error_text("[Errno 28] No space left on device: 'x.msq'"),
              "No queda espacio en el disco ([Errno 28] No space left on device: 'x.msq').");
    EXPECT_EQ(file_error_text("El tune no es un XML válido"), "El tune no es un XML válido");
    // The prefix alone is not enough: without a number after Errno the text comes back unchanged.
    EXPECT_EQ(file_error_text("[Errno x] nada"), "[Errno x] nada");
}

}  // namespace
}  // namespace qz

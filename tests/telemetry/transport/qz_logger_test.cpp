/*
 * Runs the qz-logger executable as a child process and judges it by exit status, messages and the
 * CSV file it leaves. In the tests with a simulator, that process starts first and prints its
 * device path as its first line; the path goes to the logger's --port, and the file is read back
 * and split into lines and cells. The command-line test needs no simulator. Exit status 0 means a
 * completed run, 1 a failure on the link or port, and 2 arguments or a definition that could not
 * be used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "definitions/output_channels.h"
#include "sim_process.h"
#include "support/temp_dir.h"
#include "text/number_format.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The paths are built by joining adjacent literals, so QZ_TEST_DATA_DIR has to expand to a string
// literal.
const std::string SAMPLE_DEFINITION = QZ_TEST_DATA_DIR "/../../assets/definitions/speeduino.ini";
const std::string OTHER_DEFINITION = QZ_TEST_DATA_DIR "/definitions/squirt_big.ini";

// Looked up next to the simulator, so both executables must be built into the same folder.
std::filesystem::path logger_executable() {
    return test::simulator_executable().parent_path() / "qz-logger";
}

// Binary mode keeps "\r\n" as written, which the line-end checks depend on. A file that cannot be
// opened yields an empty string, so a missing log shows up as a failed comparison.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns one more piece than there are separators: "a\r\nb\r\n" gives "a", "b" and "", and empty
// text gives one empty piece. The separator must not be empty, because find would then match at
// start forever without advancing.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

class LoggerAgainstSimulator : public ::testing::Test {
protected:
    std::string start_simulator(const std::string& definition) {
        sim_ = std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--pty", "--definition", definition, "--seed", "2"},
            std::vector<std::pair<std::string, std::string>>{
                {"XDG_RUNTIME_DIR", runtime_.path().string()}});
        const std::string device = sim_->first_line(5s);
        // A gtest ASSERT can only be used in a function returning void, so a failure here is
        // recorded and the test carries on with whatever was read.
        EXPECT_THAT(device, ::testing::StartsWith("/dev/")) << sim_->err_text();
        return device;
    }

    // Declaration order matters: runtime_folder_ is built from runtime_'s path, and sim_, declared
    // last, is destroyed first, so the simulator object goes before the folders it was given.
    test::TempDir runtime_;
    test::TempDir out_;
    test::RuntimeFolderOverride runtime_folder_{runtime_.path()};
    std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(LoggerAgainstSimulator, WritesOneRowPerBlockUnderTheDefinitionsNames) {
    const std::string device = start_simulator(SAMPLE_DEFINITION);
    const auto csv = out_.file("log.csv");
    test::SimProcess logger(logger_executable(),
                            {"--definition", SAMPLE_DEFINITION, "--port", device, "--rate", "100",
                             "--count", "25", "--out", csv.string()});
    ASSERT_EQ(logger.wait(20s), 0) << logger.err_text();
    EXPECT_THAT(logger.err_text(), HasSubstr("25 filas en"));

    const OutputChannelDefinition d = load_output_channels(SAMPLE_DEFINITION);
    const std::vector<std::string> lines = split(read_file(csv), "\r\n");
    // An assertion rather than an expectation, because the loop below indexes rows 1 to 25
    // directly.
    ASSERT_EQ(lines.size(), 27u);  // header, 25 rows, nothing after the last line end
    EXPECT_EQ(lines.back(), "");
    std::string header = "Time";
    for (const OutputChannel& c : d.channels()) header += "," + c.name;
    EXPECT_EQ(lines[0], header);

    // Starts below zero so that the first row, at 0.000, passes the same comparison as the later
    // ones.
    double previous = -1.0;
    // Column 0 is Time, so a channel at index 0 sits in column 1. The result is dereferenced
    // unchecked, so the sample definition must keep a channel named rpm.
    const std::size_t rpm_column = 1 + *d.index_of("rpm");
    for (std::size_t row = 1; row <= 25; ++row) {
        const std::vector<std::string> cells = split(lines[row], ",");
        ASSERT_EQ(cells.size(), d.channels().size() + 1) << lines[row];
        const auto time = text::parse_decimal(cells[0]);
        ASSERT_TRUE(time) << cells[0];
        // Milliseconds: two blocks answered within one share it, but time never runs back.
        EXPECT_GE(*time, previous);
        previous = *time;
        const std::size_t point = cells[0].find('.');
        ASSERT_NE(point, std::string::npos) << cells[0];
        // Counts the digits after the point: "0.000" has size 5 and its point at 1, and 5 - 1 - 1
        // = 3.
        EXPECT_EQ(cells[0].size() - point - 1, 3u) << cells[0];
        EXPECT_TRUE(text::parse_decimal(cells[rpm_column])) << lines[row];
        EXPECT_EQ(cells[0].find(' '), std::string::npos);
    }
    EXPECT_EQ(split(lines[1], ",")[0], "0.000");
    EXPECT_GT(previous, 0.0);  // 25 blocks take time
}

TEST_F(LoggerAgainstSimulator, CtrlCEndsWithACompleteFile) {
    const std::string device = start_simulator(SAMPLE_DEFINITION);
    const auto csv = out_.file("run.csv");
    test::SimProcess logger(logger_executable(), {"--definition", SAMPLE_DEFINITION, "--port",
                                                  device, "--out", csv.string()});
    // No --count is given, so the logger runs until it is interrupted. The wait is longer than one
    // second so that at least one periodic flush falls inside it.
    std::this_thread::sleep_for(1500ms);
    // Flushed at least once a second: rows are on disk while it runs.
    EXPECT_GT(split(read_file(csv), "\r\n").size(), 3u);
    logger.send(SIGINT);
    ASSERT_EQ(logger.wait(10s), 0) << logger.err_text();
    const std::string text = read_file(csv);
    // A final line end shows that the interrupt did not cut the last row short.
    EXPECT_TRUE(text.ends_with("\r\n"));
    // Ten pieces are the header, eight rows and the empty tail. At 20 a second, 1.5 seconds would
    // give about 30 rows, so a slow machine still has room.
    EXPECT_GE(split(text, "\r\n").size(), 10u);  // 20 a second by default
}

TEST_F(LoggerAgainstSimulator, AnotherFirmwareIsALinkFailure) {
    // The simulator serves one definition while the logger is told to expect another. The logger
    // must compare identities and quote the one it received instead of decoding blocks with the
    // wrong layout.
    const std::string device = start_simulator(OTHER_DEFINITION);
    const auto csv = out_.file("never.csv");
    test::SimProcess logger(logger_executable(), {"--definition", SAMPLE_DEFINITION, "--port",
                                                  device, "--count", "5", "--out", csv.string()});
    EXPECT_EQ(logger.wait(20s), 1);
    EXPECT_THAT(logger.err_text(), HasSubstr("se identifica como «MSQ2 comms 3.4.2»"));
}

// An MS3 marks its realtime answers with status 0x01; an ECU that keeps refusing with an error
// status ends the run naming the reason, and the summary counts drops by reason.
TEST_F(LoggerAgainstSimulator, StatusBytesOfAnMs3ShapedEcu) {
    const std::string ms3 = QZ_TEST_DATA_DIR "/definitions/ms3_shaped.ini";
    struct Case {
        std::vector<std::string> sim_extra;
        int exit_code;
        std::string said;
    };
    // The first two cases differ only in the status byte, left at the simulator's default or
    // forced to 0x00, and both must log. With 0x85 no answer is accepted, so the run ends after 20
    // refusals in a row without reaching the 5 rows asked for.
    const Case cases[] = {
        {{}, 0, "5 filas en"},
        {{"--status-byte", "0x00"}, 0, "5 filas en"},
        {{"--status-byte", "0x85"},
         1,
         "Se descartaron 20 respuestas seguidas de la ECU por el mismo motivo: ECU ocupada "
         "(0x85)."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--pty", "--definition", ms3, "--seed", "2"};
        args.insert(args.end(), c.sim_extra.begin(), c.sim_extra.end());
        // Each case needs its own simulator arguments, so the fixture's helper is bypassed. Both
        // processes are local to the iteration; the logger, declared later, is destroyed before
        // the simulator it talks to.
        test::SimProcess sim(args, std::vector<std::pair<std::string, std::string>>{
                                       {"XDG_RUNTIME_DIR", runtime_.path().string()}});
        const std::string device = sim.first_line(5s);
        ASSERT_THAT(device, ::testing::StartsWith("/dev/")) << sim.err_text();
        const auto csv = out_.file("ms3.csv");
        test::SimProcess logger(logger_executable(),
                                {"--definition", ms3, "--port", device, "--rate", "50", "--count",
                                 "5", "--out", csv.string()});
        EXPECT_EQ(logger.wait(20s), c.exit_code) << logger.err_text();
        EXPECT_THAT(logger.err_text(), HasSubstr(c.said));
        // Only the refused run has drops to report: 0 rows written and 20 blocks discarded, all 20
        // under the same reason.
        if (c.exit_code == 1) {
            EXPECT_THAT(logger.err_text(),
                        HasSubstr("0 filas en «" + csv.string() +
                                  "», 20 bloques descartados (20 ECU ocupada (0x85))"));
        }
    }
}

TEST_F(LoggerAgainstSimulator, WarnsOfACutDefinitionAndStillLogs) {
    const std::string cut = QZ_TEST_DATA_DIR "/definitions/cut/channels_past_block.ini";
    const std::string device = start_simulator(cut);
    const auto csv = out_.file("cut.csv");
    test::SimProcess logger(logger_executable(), {"--definition", cut, "--port", device, "--count",
                                                  "3", "--out", csv.string()});
    // Channels beyond the block produce a warning, not a failure: the status stays 0 even though
    // three of them cannot be read from the 16 bytes.
    EXPECT_EQ(logger.wait(20s), 0) << logger.err_text();
    EXPECT_THAT(logger.err_text(),
                HasSubstr("qz-logger: aviso: 3 canales quedan fuera del bloque de 16 bytes"));
}

TEST_F(LoggerAgainstSimulator, ALineProfileLogsTheChannelsItDelivers) {
    // Started directly because start_simulator always passes --definition, and this test needs the
    // simulator without one.
    sim_ = std::make_unique<test::SimProcess>(
        std::vector<std::string>{"--pty", "--rate", "50", "--seed", "3"},
        std::vector<std::pair<std::string, std::string>>{
            {"XDG_RUNTIME_DIR", runtime_.path().string()}});
    const std::string device = sim_->first_line(5s);
    ASSERT_THAT(device, ::testing::StartsWith("/dev/")) << sim_->err_text();
    const auto csv = out_.file("lines.csv");
    test::SimProcess logger(logger_executable(), {"--profile", "MegaSquirt / Microsquirt", "--port",
                                                  device, "--count", "5", "--out", csv.string()});
    ASSERT_EQ(logger.wait(20s), 0) << logger.err_text();
    const std::vector<std::string> lines = split(read_file(csv), "\r\n");
    // Seven pieces: the header, five rows and the empty piece after the last line end.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Time,rpm,map,tps,clt,afr,battery");
    // Time plus the profile's six channels, checked on the third data row.
    EXPECT_EQ(split(lines[3], ",").size(), 7u);
}

TEST(LoggerCommandLine, BadUseFailsWithASpanishMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // The rows naming d.ini with an option missing or wrong expect a complaint about that option,
    // not about the file, so options have to be checked before the definition is loaded. The last
    // row has valid arguments and a port that does not exist, hence status 1 instead of 2.
    const Case cases[] = {
        {{"--port", "/dev/null", "--out", "x.csv"}, 2, "indica --definition DEF.ini o --profile"},
        {{"--profile", "Nada", "--port", "p", "--out", "x"}, 2, "perfil desconocido: «Nada»"},
        {{"--definition", "d.ini", "--out", "x"}, 2, "indica el puerto con --port"},
        {{"--definition", "d.ini", "--port", "p"}, 2, "indica el fichero CSV con --out"},
        {{"--definition", "d.ini", "--port", "p", "--out", "x", "--rate", "0"}, 2, "se dio «0»"},
        {{"--definition", "d.ini", "--port", "p", "--out", "x", "--count", "3", "--duration", "1"},
         2,
         "elige --count o --duration"},
        {{"--bogus"}, 2, "opción desconocida: «--bogus»"},
        {{"--definition", "/nonexistent/d.ini", "--port", "p", "--out", "x"},
         2,
         "no se pudo usar la definición"},
        {{"--profile", "Speeduino", "--port", "/nonexistent/ttyUSB9", "--out", "/dev/null"},
         1,
         "No se pudo abrir /nonexistent/ttyUSB9: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        test::SimProcess logger(logger_executable(), c.args);
        EXPECT_EQ(logger.wait(10s), c.status);
        EXPECT_THAT(logger.err_text(), HasSubstr(c.says));
        // Picks the rows whose message must also point to the help: the missing definition, the
        // unknown profile and the unknown option. Rows starting with --definition are left out,
        // and a new row needs at least one argument because args[0] is read here.
        if (c.status == 2 && c.args.size() < 7 && c.args[0] != "--definition") {
            EXPECT_THAT(logger.err_text(), HasSubstr("qz-logger --help"));
        }
    }
    test::SimProcess help(logger_executable(), {"--help"});
    EXPECT_EQ(help.wait(5s), 0);
    // Requested help goes to standard output with status 0, whereas the complaints above are
    // looked for on standard error.
    EXPECT_THAT(help.out_text(), HasSubstr("Uso:"));
}

}  // namespace
}  // namespace qz

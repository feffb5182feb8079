/*
 * Runs the built qz-logger as a separate process against a simulator process and judges it from
 * outside: by its exit code, its CSV file and its printed text. The fixture's start() launches the
 * simulator and returns the device path it prints, which the test then passes to the logger with
 * --port. The command-line test at the end needs no simulator. CSV files are read back as bytes
 * and split at CRLF, so the line ends are tested too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_process.h"
#include "support/external_tool.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The logger is looked for beside the simulator, so both programs must be built into the same
// directory.
std::string logger() {
    return (test::simulator_executable().parent_path() / "qz-logger").string();
}

// Binary mode keeps the CRs that lines_of splits at. A file that cannot be opened gives an empty
// string, which then fails the caller's count of lines.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only text closed by CRLF counts as a line: "a\r\nb" gives just "a". The size checks below
// therefore also prove that the last row was ended.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        out.push_back(text.substr(start, at - start));
    return out;
}

class ObdLoggerAgainstSimulator : public ::testing::Test {
protected:
    // Starts a simulator with a fixed seed, the extra arguments after the common ones. A second
    // call in one test replaces the first process; the new one is up before the old object is
    // destroyed, since the assignment comes last.
    std::string start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--elm327", "--seed", "4"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<test::SimProcess>(
            args, std::vector<std::pair<std::string, std::string>>{
                      {"XDG_RUNTIME_DIR", runtime_.path().string()}});
        // The simulator's first printed line is the device path. If it does not come within five
        // seconds, the check below shows the simulator's error text.
        const std::string device = sim_->first_line(5s);
        EXPECT_THAT(device, ::testing::StartsWith("/dev/")) << sim_->err_text();
        return device;
    }
    test::TempDir runtime_;
    test::TempDir out_;
    // Declared after the directories, so the process object is destroyed before the runtime
    // directory that its process was given.
    std::unique_ptr<test::SimProcess> sim_;
};

TEST_F(ObdLoggerAgainstSimulator, LogsTheNamedChannelsAtTheirResolution) {
    const std::string device = start();
    const std::string csv = (out_.path() / "obd.csv").string();
    const auto run = test::run_tool({logger(), "--obd", "--port", device, "--channels",
                                     "rpm,speed,PID_14,PID_24", "--count", "4", "--out", csv});
    ASSERT_EQ(run.exit_code, 0);
    const auto lines = lines_of(read_file(csv));
    // The header and the four rows asked for.
    ASSERT_EQ(lines.size(), 5u);
    // Four names give six value columns, because an oxygen sensor PID holds two quantities: PID_14
    // adds its trim and PID_24 its voltage.
    EXPECT_EQ(lines[0], "Time,rpm,speed,PID_14,PID_14_trim,PID_24,PID_24_V");
    // The pattern fixes the decimals of each column: none for rpm and speed, three for PID_14 and
    // both columns of PID_24, one for the trim, which may be negative. The first row's time is
    // zero.
    EXPECT_THAT(lines[1],
                ::testing::MatchesRegex("0\\.000,[0-9]+,[0-9]+,[0-9]\\.[0-9]{3},-?[0-9]+\\.[0-9],"
                                        "[012]\\.[0-9]{3},[0-9]\\.[0-9]{3}"));
}

TEST_F(ObdLoggerAgainstSimulator, EveryDecodedParameterByDefaultAndEmptyCellsForUnusedOnes) {
    const std::string device = start({"--obd-protocol", "kwp"});
    const std::string csv = (out_.path() / "all.csv").string();
    const auto run =
        test::run_tool({logger(), "--obd", "--port", device, "--count", "2", "--out", csv});
    ASSERT_EQ(run.exit_code, 0);
    const auto lines = lines_of(read_file(csv));
    ASSERT_EQ(lines.size(), 3u);
    // The columns follow the PID numbers, and a quantity with a channel name stands where its PID
    // would: clt is PID 05, so it comes between PID_04 and PID_06.
    EXPECT_THAT(lines[0],
                ::testing::StartsWith("Time,PID_03,PID_04,clt,PID_06,PID_07,map,rpm,speed,"
                                      "advance,iat,PID_10,tps,PID_14,PID_14_trim,PID_15,"
                                      "PID_15_trim,"));
    EXPECT_THAT(lines[0], HasSubstr(",PID_34,PID_34_mA,PID_3C,battery,"));
    // The second oxygen sensor is not used for trim: an empty cell.
    EXPECT_THAT(lines[1], ::testing::MatchesRegex("0\\.000,2,.*,[0-9]\\.[0-9]{3},,.*"));
}

TEST_F(ObdLoggerAgainstSimulator, DiagnoseGivesOneJsonObject) {
    const std::string device = start();
    const auto run = test::run_tool({logger(), "--obd", "--port", device, "--diagnose", "--json"});
    ASSERT_EQ(run.exit_code, 0);
    const std::string& j = run.out;
    EXPECT_THAT(j,
                ::testing::StartsWith("{\"adapter\": \"ELM327 v1.5\", \"protocol\": \"ISO "
                                      "15765-4 CAN (11 bits, 500 kbaud)\", \"vin\": "
                                      "\"VSSZZZ6JZ9R123456\", \"mil\": true, \"ecus\": [\"7E8\", "
                                      "\"7E9\"], \"supported_pids\": [\"01\", \"03\", "));
    EXPECT_THAT(j, HasSubstr("{\"code\": \"P0171\", \"kind\": \"stored\", \"ecu\": \"7E8\", "
                             "\"description\": \"Mezcla demasiado pobre · banco 1\"}"));
    EXPECT_THAT(j, HasSubstr("{\"code\": \"P0300\", \"kind\": \"pending\""));
    EXPECT_THAT(j, HasSubstr("{\"code\": \"P0420\", \"kind\": \"permanent\""));
    EXPECT_THAT(j, HasSubstr("\"freeze_frame\": {\"code\": \"P0171\", \"PID_04\": "));
    EXPECT_THAT(j, HasSubstr("\"rpm\": 2450, \"speed\": 72"));
    // One brace closes the last member, itself an object, and the other closes the whole. Exactly
    // one line end follows.
    EXPECT_TRUE(j.ends_with("}}\n"));

    // A second run on the same simulator, which also shows that the first one left the port
    // usable.
    const auto text = test::run_tool({logger(), "--obd", "--port", device, "--diagnose"});
    ASSERT_EQ(text.exit_code, 0);
    EXPECT_THAT(text.out, HasSubstr("Testigo de avería (MIL): encendido · 3 códigos según la ECU"));
    EXPECT_THAT(text.out, HasSubstr("  Sistema EVAP: incompleto\n"));
}

// The logger against each habit of real adapters and cars: the rows asked for, or exit 1 with
// the reason and no file of empty cells.
TEST_F(ObdLoggerAgainstSimulator, EachCarQuirkGivesItsRowsOrTheReason) {
    // The text in said is looked for in the logger's error output, not in the CSV. The two
    // multi-PID habits must be reported as the slower way of asking; the other successful ones
    // must report the ten rows.
    struct Case {
        const char* quirks;
        int exit_code;
        std::string said;
    };
    const Case cases[] = {
        {"no-multi-pid", 0, "una petición por PID"},
        {"partial-multi-pid", 0, "una petición por PID"},
        {"slow-search=0.5", 0, "10 filas en"},
        {"clone-v15", 0, "10 filas en"},
        {"busy", 0, "10 filas en"},
        {"no-vehicle", 1,
         "El adaptador ELM327 v1.5 responde, pero el vehículo no: ¿está el contacto puesto?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quirks);
        // Each habit gets a simulator of its own, so nothing learned about one car carries over to
        // the next.
        const std::string device = start({"--car-quirks", c.quirks});
        const std::filesystem::path csv = out_.path() / (std::string(c.quirks) + ".csv");
        // Run through SimProcess because this test needs the error text and a limit on the waiting
        // time.
        test::SimProcess run(logger(), {"--obd", "--port", device, "--channels", "rpm,speed,PID_10",
                                        "--count", "10", "--out", csv.string()});
        ASSERT_EQ(run.wait(30s), c.exit_code) << run.err_text();
        EXPECT_THAT(run.err_text(), HasSubstr(c.said));
        if (c.exit_code != 0) {
            // A refused car must leave no file behind, not even one with only a header.
            EXPECT_FALSE(std::filesystem::exists(csv));
            continue;
        }
        const auto lines = lines_of(read_file(csv));
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "Time,rpm,speed,PID_10");
        int with_rpm = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // The rpm cell is the one right after the time: "0.000,850,72" counts, while
            // "0.000,,72" does not, as the first comma is followed by another. The size check
            // keeps a line that ends at its comma from being read past its end.
            const std::size_t comma = lines[i].find(',');
            with_rpm += comma != std::string::npos && comma + 1 < lines[i].size() &&
                        lines[i][comma + 1] != ',';
        }
        // A busy bus may leave a cell empty now and then; never most of them.
        EXPECT_GE(with_rpm, 7);
    }
}

TEST(ObdLoggerCommandLine, BadUseIsTwoAndNoAdapterIsOne) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 is for arguments that cannot be used together or are incomplete, 1 for a port that
    // gives no adapter. The name "p" is no real port and still gives 2, so the arguments are
    // judged before the port is opened.
    const Case cases[] = {
        {{"--obd", "--out", "x.csv"}, 2},
        {{"--obd", "--port", "p"}, 2},
        {{"--obd", "--port", "p", "--out", "x", "--channels", "rpm,bogus"}, 2},
        {{"--obd", "--port", "p", "--out", "x", "--baud", "1200"}, 2},
        {{"--obd", "--port", "p", "--out", "x", "--count", "2", "--duration", "1"}, 2},
        {{"--obd", "--port", "p", "--json"}, 2},
        {{"--obd", "--port", "p", "--diagnose", "--out", "x"}, 2},
        {{"--obd", "--port", "/nonexistent/ttyUSB9", "--diagnose"}, 1},
        // A port where nothing answers.
        {{"--obd", "--port", "/dev/null", "--baud", "38400", "--diagnose"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{logger()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Only the last argument names a failing row.
        EXPECT_EQ(test::run_tool(args).exit_code, c.status) << c.args.back();
    }
}

}  // namespace
}  // namespace qz

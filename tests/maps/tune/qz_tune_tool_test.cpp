// The qz-tune program as a user runs it: its output, its JSON, its exit codes and the copies it
// writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "maps/tune/tune_model.h"
#include "support/external_tool.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// QZ_TEST_DATA_DIR has to be a string literal, as the compiler joins it to the path after it.
const std::string TUNE = QZ_TEST_DATA_DIR "/tunes/whole_tune.msq";
const std::string DEFINITION = QZ_TEST_DATA_DIR "/definitions/tune_little.ini";

// Finds the program from the running test's own path: the first parent_path drops the test's file
// name, the second its folder, so /b/tests/t gives /b/qz-tune. The build has to keep that layout,
// and /proc makes this Linux only.
std::string tool() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "qz-tune")
        .string();
}

test::ToolRun run(std::vector<std::string> args) {
    // The list was taken by value, so putting the program in front leaves the caller's arguments
    // as they were.
    args.insert(args.begin(), tool());
    return test::run_tool(args);
}

// What the tool writes to standard error, with its exit code.
test::ToolRun run_for_errors(std::vector<std::string> args) {
    // The shell takes the tool's path as $0 and the rest as "$@", quoted so that a path with
    // blanks stays one argument. The order of the redirections matters: standard error first joins
    // the captured output, then standard output alone is dropped. The other way round both would
    // be lost. The shell ends with the tool's exit code.
    args.insert(args.begin(), {"/bin/sh", "-c", "\"$0\" \"$@\" 2>&1 >/dev/null", tool()});
    return test::run_tool(args);
}

TEST(QzTuneTool, ShowListsEveryValueInFileOrder) {
    const test::ToolRun plain = run({"show", TUNE});
    ASSERT_EQ(plain.exit_code, 0);
    // One string spans several lines, so it checks the order of neighbours as well as their text.
    // Decimals stay as the file has them: 1.0000 is not shortened.
    EXPECT_THAT(plain.out, HasSubstr("reqFuel = 8.5 # ms\ninjOpen = 1.0000 # s\n"
                                     "fanOn = 95.0 # \u00b0C\nalgorithm = \"TPS\"\n"));
    // An array takes one line per row, with the row counted from 0.
    EXPECT_THAT(plain.out, HasSubstr("injAng[0] = 355.0 355.0 355.0 355.0 # deg\n"
                                     "injAng[1] = 0.0 0.0 0.0 0.0 # deg\n"));
    EXPECT_THAT(plain.out, HasSubstr("veTable[3] = 60.0 65.0 70.0 75.55 # %\n"));
    EXPECT_THAT(plain.out, HasSubstr("tsCanId = \"CAN ID 0\"\nrpmhigh = 8000 # rpm\n"));
    EXPECT_THAT(plain.out, Not(HasSubstr("CAN ID 2")));  // first wins

    const test::ToolRun defined = run({"show", TUNE, "--definition", DEFINITION});
    ASSERT_EQ(defined.exit_code, 0);
    // The remark after the units tells two cases apart: a name the definition lacks, and one it
    // describes in another way.
    EXPECT_THAT(defined.out, HasSubstr("oldTrim = 1.25 # % · sin definición\n"));
    EXPECT_THAT(defined.out, HasSubstr("aliasText = 12 # no coincide con la definición\n"));

    const test::ToolRun json = run({"show", TUNE, "--definition", DEFINITION, "--json"});
    ASSERT_EQ(json.exit_code, 0);
    // Shape is rows then columns, and the values nest in the same way: [2, 4] is two lists of
    // four. With a definition, the storage details follow in the same object.
    EXPECT_THAT(json.out,
                HasSubstr("{\"name\": \"injAng\", \"element\": \"constant\", \"kind\": \"array\", "
                          "\"shape\": [2, 4], \"units\": \"deg\", \"digits\": 0, \"values\": "
                          "[[355.0, 355.0, 355.0, 355.0], [0.0, 0.0, 0.0, 0.0]], \"definition\": "
                          "\"ok\", \"page\": 1, \"offset\": 14, \"type\": \"U16\", \"scale\": 1.0, "
                          "\"translate\": 0.0, \"low\": 0.0, \"high\": 720.0}"));
    // A single option gives its text bare instead of in nested lists, and what it lacks is null
    // instead of being left out.
    EXPECT_THAT(json.out, HasSubstr("{\"name\": \"algorithm\", \"element\": \"constant\", "
                                    "\"kind\": \"option\", \"shape\": [1, 1], \"units\": null, "
                                    "\"digits\": null, \"values\": \"TPS\""));
    EXPECT_THAT(json.out, HasSubstr("\"name\": \"hardRevLimit\""));
    // The upper limit is an expression worked out over the tune, where rpmhigh is 8000.
    EXPECT_THAT(json.out, HasSubstr("\"low\": 100.0, \"high\": 8000.0}"));  // {rpmhigh}
}

TEST(QzTuneTool, SetWritesACopyAndDiffShowsExactlyThoseChanges) {
    test::TempDir dir;
    const std::string copy = dir.file("copia.msq").string();
    // Two indices are row and column; a one-column array such as wueRates takes the row alone.
    // 9.26 has more decimals than reqFuel keeps, so it is stored as 9.3.
    const test::ToolRun set = run({"set", TUNE, "veTable[3][3]=80", "reqFuel=9.26", "algorithm=MAP",
                                   "wueRates[1]=155", "--out", copy, "--definition", DEFINITION});
    ASSERT_EQ(set.exit_code, 0);

    const test::ToolRun diff = run({"diff", TUNE, copy});
    EXPECT_EQ(diff.exit_code, 1);
    // The whole output is compared, so an extra change would fail here. The lines follow the file
    // and not the command: veTable was set first and comes last. The one-index edit of wueRates
    // comes back with both indices.
    EXPECT_EQ(diff.out,
              "reqFuel: 8.5 → 9.3\n"
              "algorithm: TPS → MAP\n"
              "wueRates[1][0]: 150.0 → 155\n"
              "veTable[3][3]: 75.55 → 80.0\n");
    const test::ToolRun json = run({"diff", TUNE, copy, "--json"});
    EXPECT_EQ(json.exit_code, 1);
    // A cell is row, column, before and after. The largest change is 80.0 - 75.55 = 4.45; the
    // expected text stops there, which leaves room for the further digits of a floating-point
    // difference.
    EXPECT_THAT(json.out, HasSubstr("{\"name\": \"veTable\", \"what\": \"value\", \"cells\": "
                                    "[[3, 3, 75.55, 80.0]], \"largest\": 4.45"));
    // A change of text has no size, so the object closes right after its cells.
    EXPECT_THAT(json.out, HasSubstr("{\"name\": \"algorithm\", \"what\": \"value\", \"cells\": "
                                    "[[0, 0, \"TPS\", \"MAP\"]]}"));
    EXPECT_THAT(json.out, HasSubstr("\"only_in_a\": [], \"only_in_b\": []}"));

    const test::ToolRun same = run({"diff", TUNE, TUNE});
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_THAT(same.out, Not(HasSubstr("versión")));
}

// A definition of another version of the tune's firmware is used with a warning naming both
// versions and the values left read-only; --strict makes that an exit 1; another firmware is
// refused.
TEST(QzTuneTool, AnotherVersionWarnsAndStrictRefusesIt) {
    test::TempDir dir;
    const std::string ini = test::read_file_bytes(DEFINITION);
    const auto variant = [&](const std::string& signature) {
        std::string bytes = ini;
        // The 13 characters are the 11 of the signature and its two quotes. If the definition
        // stopped holding exactly this text, find would give npos and replace would throw.
        bytes.replace(bytes.find("\"qz tune 1.0\""), 13, "\"" + signature + "\"");
        const std::string path = dir.file(signature + ".ini").string();
        test::write_file_bytes(path, bytes);
        return path;
    };
    const std::string nearby = variant("qz tune 1.1");
    const std::string padded = variant("qz tune 1.0 ");
    const std::string other = variant("otro 1.0");
    const std::string copy = dir.file("copia.msq").string();

    // Only standard error is captured here, so these checks also show that the warning stays out
    // of the listing.
    const test::ToolRun warned = run_for_errors({"show", TUNE, "--definition", nearby});
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_THAT(warned.out, HasSubstr("«qz tune 1.0»"));
    EXPECT_THAT(warned.out, HasSubstr("«qz tune 1.1»"));
    EXPECT_THAT(warned.out, HasSubstr("solo lectura"));
    EXPECT_THAT(warned.out, HasSubstr("oldTrim"));
    EXPECT_EQ(run({"show", TUNE, "--definition", nearby, "--strict"}).exit_code, 1);
    EXPECT_EQ(run({"set", TUNE, "reqFuel=9", "--out", copy, "--definition", nearby, "--strict"})
                  .exit_code,
              1);
    // The strict refusal has to come before any writing. This check must stay above the accepted
    // edit below, which creates the same file.
    EXPECT_FALSE(std::filesystem::exists(copy));
    // Unmatched values stay as they are; matched ones are written.
    EXPECT_EQ(run({"set", TUNE, "oldTrim=2", "--out", copy, "--definition", nearby}).exit_code, 2);
    // reqFuel is known to the definition, so the other version does not lock it; without --strict
    // the warning leaves the exit code at 0.
    EXPECT_EQ(run({"set", TUNE, "reqFuel=9", "--out", copy, "--definition", nearby}).exit_code, 0);

    // The same signature with a trailing blank is the same firmware: nothing to say.
    const test::ToolRun same = run_for_errors({"show", TUNE, "--definition", padded, "--strict"});
    // Under --strict a version difference would give 1, so 0 shows that the trailing blank does
    // not count.
    EXPECT_EQ(same.exit_code, 0);
    EXPECT_THAT(same.out, Not(HasSubstr("versión")));

    const test::ToolRun refused = run_for_errors({"show", TUNE, "--definition", other});
    // This is refused without --strict too, and with 2, the code for errors, instead of the 1 that
    // strictness gives.
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_THAT(refused.out, HasSubstr("firmwares distintos"));
}

// Without a definition each value keeps the kind the file gives it, and every refusal is a Spanish
// sentence with the system's or the XML reader's words after it.
TEST(QzTuneTool, WithoutADefinitionKindsHoldAndErrorsSpeakSpanish) {
    test::TempDir dir;
    const std::string copy = dir.file("copia.msq").string();
    // Each case pairs a command with a piece of the message it must put on standard error.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } refusals[] = {
        {{"set", TUNE, "algorithm=Banana", "--out", copy},
         "«Banana» no es un texto que el tune use"},
        {{"set", TUNE, "reqFuel=TPS", "--out", copy}, "no es un número para reqFuel"},
        // The tools' shared sentence first, the system's own words after it.
        {{"show", dir.file("falta.msq").string()},
         "qz-tune: El archivo o su carpeta no existe ([Errno 2]"},
        {{"show", dir.path().string()}, "([Errno"},
        {{"show", QZ_TEST_DATA_DIR "/tunes/broken.msq"}, "en la línea 7, columna"},
    };
    for (const auto& r : refusals) {
        const test::ToolRun run = run_for_errors(r.args);
        EXPECT_EQ(run.exit_code, 2) << r.args[1];
        EXPECT_THAT(run.out, HasSubstr(r.says)) << r.args[1];
        // The copy must not exist yet in any round, so the accepted edit that writes it has to
        // stay after the loop.
        EXPECT_FALSE(std::filesystem::exists(copy));
    }
    // A text the tune already holds is known to be one the firmware takes.
    EXPECT_EQ(run({"set", TUNE, "tuneName=TPS", "--out", copy}).exit_code, 0);
}

// Every refusal ends with exit code 2 and writes nothing.
TEST(QzTuneTool, RefusalsWriteNothing) {
    test::TempDir dir;
    const std::string copy = dir.file("copia.msq").string();
    // With the definition, 30 is over reqFuel's limit of 25.5. veTable has four rows, so row 9
    // does not exist, and without indices it is not a single value. The others cover a missing
    // --out, missing files, a definition given as a tune, and bad command lines.
    const std::vector<std::vector<std::string>> cases = {
        {"set", TUNE, "noSuchName=1", "--out", copy},
        {"set", TUNE, "reqFuel=30", "--out", copy, "--definition", DEFINITION},
        {"set", TUNE, "algorithm=Nope", "--out", copy, "--definition", DEFINITION},
        {"set", TUNE, "veTable[9][0]=1", "--out", copy},
        {"set", TUNE, "veTable=1", "--out", copy},
        {"set", TUNE, "reqFuel=abc", "--out", copy},
        {"set", TUNE, "reqFuel=1"},
        {"set", TUNE, "reqFuel=1", "--out", copy, "--definition", dir.file("none.ini").string()},
        {"diff", TUNE, dir.file("none.msq").string()},
        {"show", DEFINITION},
        {"show"},
        {"frobnicate", TUNE},
        {"show", TUNE, "--bogus"},
    };
    for (const auto& args : cases) {
        const test::ToolRun result = run(args);
        // Many cases share a command, so the last argument is printed too, to tell which one
        // failed.
        EXPECT_EQ(result.exit_code, 2) << args[0] << " " << args.back();
        EXPECT_FALSE(std::filesystem::exists(copy)) << args.back();
    }
    const test::ToolRun help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, HasSubstr("qz-tune diff A.msq B.msq"));
    // This sentence is the contract for scripts that the diff test checks: a difference gives 1,
    // which is not an error.
    EXPECT_THAT(help.out,
                HasSubstr("Sale con 0 si son iguales, 1 si difieren y 2 si hay un error."));
}

}  // namespace
}  // namespace qz

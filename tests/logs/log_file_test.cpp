#include "logs/log_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {
namespace {

const std::filesystem::path DATA = std::filesystem::path(QZ_TEST_DATA_DIR) / "logs";

// One column as the test expects it: name, unit and every row's value (NaN for no value).
struct ExpectedColumn {
    std::string name;
    std::string unit;
    std::vector<double> values;
};

struct FixtureCase {
    const char* file;
    std::string time_name;
    LogTimeKind time_kind;
    std::vector<double> time;
    std::vector<ExpectedColumn> columns;
    std::vector<std::string> notes;
    std::vector<std::pair<double, std::string>> markers;
};

const double NO = std::nan("");

void expect_log(const LogData& log, const FixtureCase& c) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(log.time_name, c.time_name);
    EXPECT_EQ(log.time_kind, c.time_kind);
    ASSERT_EQ(log.time.size(), c.time.size());
    for (std::size_t i = 0; i < c.time.size(); ++i) EXPECT_DOUBLE_EQ(log.time[i], c.time[i]);
    ASSERT_EQ(log.columns.size(), c.columns.size());
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        SCOPED_TRACE(c.columns[k].name);
        EXPECT_EQ(log.columns[k].name, c.columns[k].name);
        EXPECT_EQ(log.columns[k].unit, c.columns[k].unit);
        ASSERT_EQ(log.columns[k].values.size(), c.columns[k].values.size());
        for (std::size_t r = 0; r < c.columns[k].values.size(); ++r) {
            const double want = c.columns[k].values[r];
            if (std::isnan(want))
                EXPECT_FALSE(log.value(k, r)) << "row " << r;
            else
                EXPECT_FLOAT_EQ(static_cast<float>(*log.value(k, r)), static_cast<float>(want))
                    << "row " << r;
        }
    }
    EXPECT_EQ(log.notes, c.notes);
    ASSERT_EQ(log.markers.size(), c.markers.size());
    for (std::size_t i = 0; i < c.markers.size(); ++i) {
        EXPECT_DOUBLE_EQ(log.markers[i].time, c.markers[i].first);
        EXPECT_EQ(log.markers[i].label, c.markers[i].second);
    }
}

TEST(LogFile, ReadsEveryKnownShape) {
    const std::vector<FixtureCase> cases = {
        // The program's own export: epoch stamps, CR LF, units from the channel table, an empty
        // cell where a channel was not delivered.
        {"own_export.csv",
         "timestamp",
         LogTimeKind::epoch_seconds,
         {1765950000.25, 1765950000.5},
         {{"rpm", "rpm", {850, 900}},
          {"map", "kPa", {35, 36.5}},
          {"tps", "%", {0, 1.5}},
          {"clt", "°C", {80, 80}},
          {"afr", "AFR", {14.7, NO}},
          {"battery", "V", {12.6, 12.5}}},
         {},
         {}},
        // qz-logger: "Time" from the first block, the definition's own names, empty cells.
        {"qz_logger.csv",
         "Time",
         LogTimeKind::seconds,
         {0, 0.05, 0.1},
         {{"RPM", "rpm", {800, 820, 850}},
          {"MAP", "kPa", {34, NO, 36}},
          {"TPS", "%", {0, 0, 2}},
          {"coolant", "°C", {70.5, 70.5, 70.6}},
          {"AFR", "AFR", {14.2, 14.3, 14.4}},
          {"batteryVoltage", "V", {13.1, 13.1, 13.2}},
          {"dwell", "", {3.5, NO, 3.4}}},
         {},
         {}},
        // A tuning program's tab-separated log: quoted metadata lines, a units line, a marker.
        {"tuner_tab.msl",
         "Time",
         LogTimeKind::seconds,
         {0, 0.05, 0.1, 0.15},
         {{"SecL", "sec", {0, 0, 0, 0}},
          {"RPM", "rpm", {812, 815, 1900, 2400}},
          {"MAP", "kPa", {35.1, 35.3, 61, 78.4}},
          {"TPS", "%", {0, 0, 25.5, 40}},
          {"AFR", "AFR", {14.7, 14.68, 13.1, 12.9}},
          {"CLT", "C", {78, 78, 78.1, 78.1}},
          {"PW", "ms", {2.1, 2.11, 4.8, 6.02}}},
         {"MS3 Format 0435.12P", "Capture Date: Wed Dec 16 10:00:00 CET 2026"},
         {{0.05, "MARK 000 - Manual - Wed Dec 16 10:00:01 CET 2026"}}},
        // Comment lines, quoted names (one holding the separator), units in the names, time in
        // milliseconds, a quoted number, a blank cell, and a last line cut short: its complete
        // cells count, the cut one does not.
        {"comments_units.csv",
         "Time",
         LogTimeKind::seconds,
         {0, 0.1, 0.2, 0.3, 0.4},
         {{"Engine Speed", "rpm", {900, 950, 1010, 1100, 1200}},
          {"Boost, gauge", "psi", {-10.5, -9.8, NO, -8, NO}},
          {"Lambda", "", {1, 0.99, NO, 0.97, NO}}},
         {"# exported by a bench logger", "# vehicle: test car"},
         {}},
    };
    for (const FixtureCase& c : cases) {
        const auto log = read_log_file(DATA / c.file);
        ASSERT_TRUE(log) << c.file;
        expect_log(*log, c);
    }
}

TEST(LogFile, InlineShapes) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<double> time;
        std::size_t columns;
        std::size_t skipped;
        LogTimeKind kind;
    };
    const std::vector<Case> cases = {
        {"semicolons", "Time;RPM;MAP\n0;800;30\n1;900;31\n", {0, 1}, 2, 0, LogTimeKind::seconds},
        {"no time column: rows are numbered",
         "RPM,MAP\n800,30\n900,31\n",
         {0, 1},
         2,
         0,
         LogTimeKind::row_number},
        {"time that goes back keeps its values as a column",
         "Time,RPM\n5,800\n6,900\n1,950\n",
         {0, 1, 2},
         2,
         0,
         LogTimeKind::row_number},
        {"a mid-file line with too few cells is left out",
         "Time,A,B,C,D\n0,1,2,3,4\n7\n1,1,2,3,4\n",
         {0, 1},
         4,
         1,
         LogTimeKind::seconds},
        {"a row without a time is left out",
         "Time,A\n0,1\n,2\n1,3\n",
         {0, 1},
         1,
         1,
         LogTimeKind::seconds},
        {"an unterminated last line that is complete is kept whole",
         "Time,A\n0,1\n1,2",
         {0, 1},
         1,
         0,
         LogTimeKind::seconds},
        {"header only", "Time,RPM,MAP\r\n", {}, 2, 0, LogTimeKind::seconds},
        {"blank lines and CR LF",
         "\r\nTime,A\r\n\r\n0,1\r\n\r\n1,2\r\n",
         {0, 1},
         1,
         0,
         LogTimeKind::seconds},
        {"words in number cells are no value",
         "Time,A,B\n0,ON,1\n1,OFF,2\n",
         {0, 1},
         2,
         0,
         LogTimeKind::seconds},
        {"a line of channel numbers and section titles above the names",
         "Log File\n[Channel Information]\n4,10,12\nOffset,Engine RPM,Throttle\ns,rpm,%\n"
         "[Channel Data]\n0.000,800,1.5\n0.100,820,1.5\n",
         {0, 0.1},
         2,
         0,
         LogTimeKind::seconds},
        {"two rows, the last cut short",
         "Time,A,B\n0,1,2\n1,3,4",
         {0, 1},
         2,
         0,
         LogTimeKind::seconds},
        {"one row", "Time,A\n0,1\n", {0}, 1, 0, LogTimeKind::seconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LogData log = parse_log_text(c.text);
        EXPECT_EQ(log.time, c.time);
        EXPECT_EQ(log.columns.size(), c.columns);
        EXPECT_EQ(log.skipped_lines, c.skipped);
        EXPECT_EQ(log.time_kind, c.kind);
    }
    const LogData back = parse_log_text("Time,RPM\n5,800\n6,900\n1,950\n");
    EXPECT_EQ(back.columns[0].name, "Time");
    EXPECT_EQ(back.columns[0].values, (std::vector<float>{5, 6, 1}));
    const LogData complete = parse_log_text("Time,A\n0,1\n1,2");
    EXPECT_EQ(complete.value(0, 1), 2.0);
    const LogData sections = parse_log_text(
        "Log File\n[Channel Information]\n4,10,12\nOffset,Engine RPM,Throttle\ns,rpm,%\n"
        "[Channel Data]\n0.000,800,1.5\n0.100,820,1.5\n");
    EXPECT_EQ(sections.columns[0].name, "Engine RPM");
    EXPECT_EQ(sections.columns[1].unit, "%");
    EXPECT_EQ(sections.value(0, 1), 820.0);
    EXPECT_EQ(sections.notes,
              (std::vector<std::string>{"Log File", "[Channel Information]", "4 10 12"}));
    const LogData cut = parse_log_text("Time,A,B\n0,1,2\n1,3,4");
    EXPECT_EQ(cut.value(1, 1), 4.0) << "complete: only the line end is missing";
    const LogData words = parse_log_text("Time,A,B\n0,ON,1\n1,OFF,2\n");
    EXPECT_FALSE(words.value(0, 0));
    EXPECT_EQ(words.value(1, 1), 2.0);
}

// A value read back is the number the file holds, as the cards and a replay show it.
TEST(LogFile, ValuesReadBackAsWritten) {
    const LogData log = parse_log_text("Time,map,afr,rpm\n0,31.8,16.26,2000\n0.05,-0.1,1e-3,7\n");
    const struct {
        std::size_t column, row;
        double value;
    } cases[] = {{0, 0, 31.8}, {1, 0, 16.26}, {2, 0, 2000.0}, {0, 1, -0.1}, {1, 1, 0.001}};
    for (const auto& c : cases) EXPECT_EQ(log.value(c.column, c.row), c.value) << c.value;
}

TEST(LogFile, TextWithoutAHeaderIsADataError) {
    for (const char* text : {"", "\n\n", "# only a comment\n", "1,2,3\n4,5,6\n"}) {
        SCOPED_TRACE(text);
        try {
            parse_log_text(text);
            ADD_FAILURE() << "no error";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "El registro no tiene una línea de cabecera con los nombres de los canales.");
        }
    }
}

// A binary file (compressed bytes that happen to hold line feeds) is refused, not read as a log
// with NUL bytes in its channel names.
TEST(LogFile, BinaryHeadersAreRefused) {
    const std::string cases[] = {
        std::string("\x1f\x8b\x08\x00,abc,def\n1,2,3\n4,5,6\n", 25),
        std::string("Time,rp\0m,map\n1,2,3\n4,5,6\n", 26),
        std::string("Time,\x85rpm,map\n1,2,3\n4,5,6\n"),
    };
    for (const std::string& bytes : cases) {
        try {
            parse_log_text(bytes);
            ADD_FAILURE() << "read as a log";
        } catch (const DataError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("El archivo no es un registro de texto", 0), 0u)
                << e.what();
        }
    }
}

// A Latin-1 log's names and units read as the characters they are ("°C", not "�C").
TEST(LogFile, Latin1HeadersAreReadAsLatin1) {
    const LogData log = parse_log_text(
        "Time\tCLT\tA\xf1o\ns\t\xb0"
        "C\t\n0\t80\t1\n0.1\t81\t2\n");
    ASSERT_EQ(log.columns.size(), 2u);
    EXPECT_EQ(log.columns[0].name, "CLT");
    EXPECT_EQ(log.columns[0].unit, "°C");
    EXPECT_EQ(log.columns[1].name, "Año");
    // An ASCII header over a Latin-1 units line.
    EXPECT_EQ(parse_log_text("Time,CLT\ns,\xb0"
                             "C\n0,80\n1,81\n")
                  .columns[0]
                  .unit,
              "°C");
    // UTF-8 stays as it is.
    EXPECT_EQ(parse_log_text("Time,CLT\ns,°C\n0,80\n1,81\n").columns[0].unit, "°C");
}

TEST(LogFile, MissingFileIsAFileError) {
    test::TempDir dir;
    EXPECT_THROW(read_log_file(dir.file("nada.csv")), FileError);
}

// Names outside ASCII open on every system (on Windows a narrow name would pass through the ANSI
// code page and miss the file).
TEST(LogFile, NamesOutsideAsciiOpen) {
    test::TempDir dir;
    for (const char* name : {"registro ñ.csv", "Año ñ á € \xF0\x9F\x9A\x97.csv"}) {
        SCOPED_TRACE(name);
        const auto path = dir.file(name);
        test::write_file_bytes(path, "Time,RPM\n0,900\n0.05,2500\n");
        const auto log = read_log_file(path);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->value(0, 1), 2500.0);
    }
}

// A file much longer than one read, with a CR LF pair and rows split across reads, reads the
// same as the same bytes in memory; progress only grows and ends at the size; cancel stops it.
TEST(LogFile, LongFilesReadInPiecesAsAWhole) {
    test::TempDir dir;
    std::string text = "\"Time\",\"RPM\",\"MAP\"\r\ns,rpm,kPa\r\n";
    for (int i = 0; i < 120000; ++i)
        text += text::shortest(i * 0.02) + "," + text::integer(800 + i % 5000) + "," +
                (i % 7 ? text::shortest(30 + i % 70 * 0.5) : std::string()) + "\r\n";
    const auto path = dir.file("long.csv");
    test::write_file_bytes(path, text);

    std::vector<std::uint64_t> seen;
    LogReadOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, text.size());
        seen.push_back(done);
    };
    const auto from_file = read_log_file(path, options);
    ASSERT_TRUE(from_file);
    const LogData in_memory = parse_log_text(text);
    EXPECT_EQ(from_file->rows(), 120000u);
    EXPECT_EQ(from_file->time, in_memory.time);
    ASSERT_EQ(from_file->columns.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t r = 0; r < from_file->rows(); ++r)
            ASSERT_EQ(from_file->value(c, r), in_memory.value(c, r)) << c << " " << r;
    EXPECT_EQ(from_file->columns[1].unit, "kPa");
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), text.size());
    // Reserved by the first row's length: the columns hold little beyond their rows.
    EXPECT_LT(from_file->time.capacity(), from_file->rows() * 5 / 4);

    std::atomic<bool> cancel{true};
    LogReadOptions cancelled;
    cancelled.cancel = &cancel;
    EXPECT_FALSE(read_log_file(path, cancelled));
}

TEST(LogFile, LooksUpColumnsAndTimes) {
    const auto log = read_log_file(DATA / "qz_logger.csv");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->find_column("rpm"), 0u);
    EXPECT_EQ(log->find_column("DWELL"), 6u);
    EXPECT_FALSE(log->find_column("egt"));
    EXPECT_EQ(log->channel_column(Channel::clt), 3u);
    EXPECT_EQ(log->channel_column(Channel::battery), 5u);
    EXPECT_FALSE(log->channel_column(Channel::iat));
    EXPECT_EQ(log->row_at(-1.0), 0u);
    EXPECT_EQ(log->row_at(0.07), 1u);
    EXPECT_EQ(log->row_at(0.1), 2u);
    EXPECT_EQ(log->row_at(99.0), 2u);
    EXPECT_DOUBLE_EQ(log->duration(), 0.1);
}

}  // namespace
}  // namespace qz

/*
 * Pins the exact bytes of the CSV export: the header, the number forms, the empty cells and the
 * CRLF line ends. Samples built by one helper go through log_csv_text, or through write_log_csv to
 * a file that is read back. For replays the leading notes are compared too, and the text is then
 * fed to both the log parser and the replay reader, which must skip the notes and recover the same
 * times.
 */
#include "reports/csv_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "logs/log_file.h"
#include "reports/session_stats.h"
#include "simulator/sim_replay.h"
#include "support/temp_dir.h"

namespace qz {
namespace {

// Builds a valid sample from the seven exported columns, in the order of the file's header, and
// marks the line profile's channels as delivered.
Sample reading(double timestamp, double rpm, double map, double tps, double clt, double afr,
               double battery) {
    Sample s;
    s.timestamp = timestamp;
    s.rpm = rpm;
    s.map = map;
    s.tps = tps;
    s.clt = clt;
    s.afr = afr;
    s.battery = battery;
    // Fields the file leaves out; they must not leak into it.
    s.speed = 7;
    s.iat = 8;
    s.advance = 9;
    s.pulse = 10;
    s.valid = true;
    s.delivered = LINE_PROFILE_CHANNELS;
    return s;
}

TEST(CsvExport, AChannelTheSourceDidNotDeliverIsAnEmptyCell) {
    // Both removed channels still hold values, 14.7 and 900. The delivered set decides, not the
    // value, and the commas stay so that the later columns keep their places.
    Sample s = reading(2.5, 900, 40, 3, 85, 14.7, 13.5);
    s.delivered.remove(Channel::afr);
    s.delivered.remove(Channel::rpm);
    EXPECT_EQ(log_csv_text(std::vector<Sample>{s}),
              "timestamp,rpm,map,tps,clt,afr,battery\r\n2.5,,40.0,3.0,85.0,,13.5\r\n");
}

TEST(CsvExport, WritesTheHeaderAndOneLinePerSampleInTheShortestForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each value takes the shortest text that reads back to the same double, with .0 added to
    // whole numbers: 14 gives 14.0 and 0.1 + 0.2 needs all of 0.30000000000000004. The sign of
    // -0.0 is kept, and exponents carry a sign and at least two digits, as in 1e+16 and 1.5e-07.
    const std::vector<Sample> samples = {
        reading(1718028180.123456, 3250, 87.5, 42, 88.4, 14, 13.9),
        reading(1718028180.5, 0, -0.0, 1e-05, 1e16, 0.1 + 0.2, -40),
        reading(1718028181.0, 1e300, 1.5e-7, -inf, 2.5, 100, 12),
    };
    EXPECT_EQ(log_csv_text(samples),
              "timestamp,rpm,map,tps,clt,afr,battery\r\n"
              "1718028180.123456,3250.0,87.5,42.0,88.4,14.0,13.9\r\n"
              "1718028180.5,0.0,-0.0,1e-05,1e+16,0.30000000000000004,-40.0\r\n"
              "1718028181.0,1e+300,1.5e-07,-inf,2.5,100.0,12.0\r\n");
}

TEST(CsvExport, EveryLineEndsInCrLfWithNothingElse) {
    // No samples still give the header line, so the file has its columns.
    EXPECT_EQ(log_csv_text({}), "timestamp,rpm,map,tps,clt,afr,battery\r\n");

    const std::vector<Sample> full(2000, reading(1.5, 1, 2, 3, 4, 5, 6));
    const std::string text = log_csv_text(full);
    std::size_t lines = 0;
    // Checks the pairing from both sides, LF after CR and CR before LF. Counting LF alone then
    // gives the number of lines: 2000 samples and the header make 2001.
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '\n') {
            ++lines;
            ASSERT_TRUE(pos > 0 && text[pos - 1] == '\r') << "bare LF at " << pos;
        } else if (text[pos] == '\r') {
            ASSERT_TRUE(pos + 1 < text.size() && text[pos + 1] == '\n') << "bare CR at " << pos;
        }
    }
    EXPECT_EQ(lines, 2001u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find('"'), std::string::npos);
}

TEST(CsvExport, WriteReplacesAnExistingFileWhole) {
    test::TempDir dir;
    const auto path = dir.file("log.csv");
    // The old content is longer than the new, so a write that failed to shorten the file would
    // leave a tail of x.
    test::write_file_bytes(path, std::string(10000, 'x'));
    const std::vector<Sample> samples = {reading(2.0, 1, 2, 3, 4, 14, 12.5)};
    write_log_csv(path, samples);
    EXPECT_EQ(test::read_file_bytes(path), log_csv_text(samples));
    EXPECT_EQ(test::read_file_bytes(path),
              "timestamp,rpm,map,tps,clt,afr,battery\r\n2.0,1.0,2.0,3.0,4.0,14.0,12.5\r\n");
}

// A replay's export names the log it was played from and when that was recorded, in notes every
// reader of the export passes over; its times are the log's own and read back as such.
TEST(CsvExport, AReplaysExportNamesItsLogAndWhenItWasRecorded) {
    const double recorded = 1765950000.0;
    const std::vector<Sample> samples = {reading(recorded, 900, 40, 3, 85, 14.7, 13.5),
                                         reading(recorded + 0.05, 950, 41, 3, 85, 14.6, 13.5)};
    SampleSource source;
    source.kind = SampleSource::Kind::replay;
    source.file = "registro_2026-12-17_04-35-12.csv";
    source.recorded_start = recorded;
    // The date depends on the machine's time zone, so the expected text comes from the helper
    // instead of a literal.
    const std::string when = local_date_time_text(recorded);
    const struct {
        bool from_file_date;
        bool known;
        std::string second_note;
    } cases[] = {
        {false, true, "Grabado el " + when},
        {true, true, "Grabado hacia el " + when + " (según la fecha del archivo)"},
        {false, false, "Hora de grabación desconocida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second_note);
        source.start_from_file_date = c.from_file_date;
        // Without a start time the second note says the hour is unknown, and no date appears in
        // it.
        source.recorded_start = c.known ? std::optional<double>(recorded) : std::nullopt;
        const std::string text = log_csv_text(samples, source);
        // What stands before the header's first column name is exactly the two notes, each begun
        // with "# " and ended with CRLF.
        EXPECT_EQ(
            text.substr(0, text.find("timestamp")),
            "# Reproducción de registro_2026-12-17_04-35-12.csv\r\n# " + c.second_note + "\r\n");

        const LogData back = parse_log_text(text);
        ASSERT_EQ(back.rows(), 2u);
        EXPECT_EQ(back.time_kind, LogTimeKind::epoch_seconds);
        // Exact comparison of doubles works here because the shortest form reads back to the same
        // bits, even for the sum with 0.05.
        EXPECT_EQ(back.time, (std::vector<double>{recorded, recorded + 0.05}));
        const std::vector<sim::ReplayRow> rows = sim::read_replay_csv(text);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].timestamp, recorded + 0.05);
    }

    // A live session's export stays as it always was.
    source.kind = SampleSource::Kind::live;
    // The log's file name is still set in the source, so the kind alone must keep the notes out.
    EXPECT_EQ(log_csv_text(samples, source), log_csv_text(samples));
}

}  // namespace
}  // namespace qz

// The bench simulator's pure parts: the engine model, the line writer, the fault injector, the
// replay reader and the schedule of lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "reports/csv_export.h"
#include "simulator/sim_engine_model.h"
#include "simulator/sim_fault_injector.h"
#include "simulator/sim_line_writer.h"
#include "simulator/sim_replay.h"
#include "simulator/sim_stream.h"
#include "telemetry/protocols.h"
#include "text/errors.h"

namespace qz::sim {
namespace {

using ::testing::HasSubstr;

// Exact comparison without tolerance, as the round-trip tests need. A NaN in any field makes two
// frames differ, since NaN is not equal to itself.
bool same(const TelemetryFrame& a, const TelemetryFrame& b) {
    return a.rpm == b.rpm && a.map_kpa == b.map_kpa && a.tps == b.tps && a.clt == b.clt &&
           a.afr == b.afr && a.battery == b.battery;
}

// The model takes its time step in seconds, so a rate of 20 lines per second becomes 0.05. A new
// model is built on each call, so runs share no state.
std::vector<TelemetryFrame> run(std::uint64_t seed, double rate, std::size_t count) {
    EngineModel model(seed, 1.0 / rate);
    std::vector<TelemetryFrame> frames;
    for (std::size_t i = 0; i < count; ++i) frames.push_back(model.next());
    return frames;
}

TEST(EngineModel, SameSeedGivesTheSameRunAndAnotherSeedAnother) {
    const auto a = run(7, 20.0, 3000);
    const auto b = run(7, 20.0, 3000);
    const auto c = run(8, 20.0, 3000);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(same(a[i], b[i])) << "line " << i;
        // The bool adds 1 for each differing line. More than half must differ, here over 1500 of
        // 3000, so a few chance differences are not enough.
        differing += !same(a[i], c[i]);
    }
    EXPECT_GT(differing, a.size() / 2);
}

// Averages of the readings that satisfy a condition.
struct Mean {
    double sum = 0.0;
    std::size_t n = 0;
    void add(double v) {
        sum += v;
        ++n;
    }
    // With no readings the mean is NaN, and any comparison with NaN is false. A condition that no
    // line met therefore fails its check and does not pass unnoticed.
    double value() const { return n ? sum / static_cast<double>(n) : std::nan(""); }
};

TEST(EngineModel, TwelveMinutesLookLikeARealRun) {
    constexpr double RATE = 20.0;
    const MegaSquirtAdapter profile;
    for (std::uint64_t seed : {1u, 2u, 3u, 42u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Used only to ask for the ambient temperature; the frames come from a second model that
        // run() builds with the same seed.
        EngineModel model(seed, 1.0 / RATE);
        // Twelve minutes at 20 lines per second give 12 × 60 × 20 = 14400 frames.
        const auto frames = run(seed, RATE, static_cast<std::size_t>(12 * 60 * RATE));
        double top_rpm = 0.0;
        Mean warm_idle_rpm, warm_idle_map, warm_idle_afr, warm_idle_volts;
        Mean full_load_map, full_load_afr, full_load_volts, overrun_afr, cruise_volts;
        std::vector<double> idle_rpms;
        double closed_for = 0.0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const TelemetryFrame& f = frames[i];
            // Every reading is one the workstation reads back exactly.
            const auto back = profile.parse_line(telemetry_line(f));
            ASSERT_TRUE(back && same(*back, f)) << telemetry_line(f);
            top_rpm = std::max(top_rpm, f.rpm);
            const double t = static_cast<double>(i) / RATE;
            const bool closed = f.tps < 0.5;
            // Adds 0.05 s for each line with the throttle closed and starts again from zero as
            // soon as it opens. The idle condition of more than 6 s thus needs about 120 closed
            // lines in a row.
            closed_for = closed ? closed_for + 1.0 / RATE : 0.0;
            // Settled idle: throttle closed for a while, engine warm.
            if (t > 360.0 && closed_for > 6.0 && f.rpm < 1000.0) {
                warm_idle_rpm.add(f.rpm);
                warm_idle_map.add(f.map_kpa);
                warm_idle_afr.add(f.afr);
                warm_idle_volts.add(f.battery);
                idle_rpms.push_back(f.rpm);
            }
            if (f.tps > 70.0 && f.rpm > 3000.0) {
                // Pressure is averaged over all full-load lines, while mixture and voltage count
                // only above 90 kPa, once the manifold has filled.
                full_load_map.add(f.map_kpa);
                if (f.map_kpa > 90.0) {
                    full_load_afr.add(f.afr);
                    full_load_volts.add(f.battery);
                }
            }
            // Closed throttle at high speed and low pressure is the engine being driven by the
            // car, where a lean reading is expected.
            if (closed && f.rpm > 2500.0 && f.map_kpa < 35.0) overrun_afr.add(f.afr);
            if (f.tps > 5.0 && f.tps < 30.0 && f.rpm > 2500.0 && f.map_kpa < 60.0) {
                cruise_volts.add(f.battery);
            }
        }
        // Cold start: coolant at the air's temperature, the starter pulling the battery down.
        EXPECT_NEAR(frames.front().clt, model.ambient_celsius(), 0.5);
        // 0.8 s × 20 lines per second is frame 16, while the starter is still turning.
        EXPECT_LT(frames[static_cast<std::size_t>(0.8 * RATE)].battery, 11.5);
        // Warm-up over minutes to about 90 °C.
        const double clt_1min = frames[static_cast<std::size_t>(60 * RATE)].clt;
        const double clt_4min = frames[static_cast<std::size_t>(240 * RATE)].clt;
        EXPECT_LT(clt_1min, 55.0);
        EXPECT_GT(clt_4min, clt_1min + 15.0);
        EXPECT_NEAR(frames.back().clt, 90.0, 3.0);
        // A warm idle near 850 rpm that hunts a little.
        EXPECT_NEAR(warm_idle_rpm.value(), 850.0, 50.0);
        // Sorted so that the swing can be taken between the 5th and 95th percentiles, which
        // ignores a few extreme readings. With 200 readings those are positions 10 and 190.
        std::sort(idle_rpms.begin(), idle_rpms.end());
        const double swing =
            idle_rpms[idle_rpms.size() * 95 / 100] - idle_rpms[idle_rpms.size() * 5 / 100];
        EXPECT_GT(swing, 15.0);
        EXPECT_LT(swing, 100.0);
        EXPECT_NEAR(warm_idle_map.value(), 35.0, 7.0);
        EXPECT_NEAR(warm_idle_afr.value(), 14.7, 0.3);
        // Pulls to 6000-7000 rpm, with the manifold near the barometer and a rich mixture.
        EXPECT_GE(top_rpm, 6000.0);
        EXPECT_LE(top_rpm, 7100.0);
        EXPECT_GT(full_load_map.value(), 85.0);
        EXPECT_LT(full_load_afr.value(), 13.2);
        EXPECT_GT(overrun_afr.value(), 15.5);
        // Battery near 14 V, dipping under load.
        EXPECT_NEAR(warm_idle_volts.value(), 13.8, 0.4);
        EXPECT_NEAR(cruise_volts.value(), 14.1, 0.3);
        // The dip is measured against the same run's cruising voltage, so it does not depend on
        // where each seed's battery settles.
        EXPECT_LT(full_load_volts.value(), cruise_volts.value() - 0.15);
    }
}

TEST(LineWriter, WritesShortestFormsThatReadBackExactly) {
    struct Case {
        TelemetryFrame frame;
        const char* line;
    };
    // The first row shows that whole numbers keep a ".0". In the second, 0.1 + 0.2 is not exactly
    // 0.3 and needs 17 digits to read back, and very small or large values take an exponent of at
    // least two digits.
    const Case cases[] = {
        {{852.0, 35.7, 0.0, 21.3, 14.68, 13.82}, "852.0,35.7,0.0,21.3,14.68,13.82"},
        {{0.1 + 0.2, 1e-05, 1e16, -0.5, 14.7, 12.6},
         "0.30000000000000004,1e-05,1e+16,-0.5,14.7,12.6"},
    };
    const ProtocolAdapter profile;
    for (const Case& c : cases) {
        EXPECT_EQ(telemetry_line(c.frame), c.line);
        const auto back = profile.parse_line(c.line);
        ASSERT_TRUE(back);
        EXPECT_TRUE(same(*back, c.frame)) << c.line;
    }
    EXPECT_EQ(line_end_text(LineEnd::CrLf), "\r\n");
    EXPECT_EQ(line_end_text(LineEnd::Lf), "\n");
}

// The pieces of an emission as the transport reads them, one per line feed.
std::vector<std::string> received_pieces(const std::string& bytes) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // `end` finds the next line feed and `start` moves just past it. The line feed is left out of
    // the piece, but a carriage return before it is still passed to the decoder.
    for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
        pieces.push_back(
            decode_telemetry_bytes(std::string_view(bytes).substr(start, end - start)));
    }
    // After the last line feed `start` must equal the size; bytes beyond it would be an unfinished
    // line that is not among the pieces.
    EXPECT_EQ(start, bytes.size()) << "an emission ends with its line end";
    return pieces;
}

TEST(FaultInjector, EveryKindOfDamageLeavesNothingTheWorkstationWouldRead) {
    const ProtocolAdapter profile;
    for (const auto end : {LineEnd::CrLf, LineEnd::Lf}) {
        FaultInjector injector(99, 1.0);
        EngineModel model(4, 0.05);
        // Collects the kinds of damage seen, so the final count proves that all five occurred and
        // none escaped the check.
        std::set<LineFault> kinds;
        for (int i = 0; i < 4000; ++i) {
            const std::string line = telemetry_line(model.next());
            const Emission out = injector.apply(line, line_end_text(end));
            ASSERT_NE(out.fault, LineFault::None);
            kinds.insert(out.fault);
            // One damaged emission may hold several line feeds and arrive as several lines, so
            // each piece has to be refused on its own.
            for (const std::string& piece : received_pieces(out.bytes)) {
                EXPECT_FALSE(profile.parse_line(piece))
                    << "fault " << static_cast<int>(out.fault) << ": " << piece;
            }
        }
        EXPECT_EQ(kinds.size(), 5u);
    }
}

TEST(FaultInjector, DamagesTheAskedShareAndLeavesTheRestAlone) {
    const std::string line = "852.0,35.7,0.0,21.3,14.68,13.82";
    FaultInjector none(5, 0.0);
    FaultInjector some(5, 0.1);
    // Same seed and share as `some`, so the two must agree byte for byte on each line, damaged or
    // not.
    FaultInjector same_again(5, 0.1);
    int damaged = 0;
    for (int i = 0; i < 5000; ++i) {
        const Emission clean = none.apply(line, "\r\n");
        EXPECT_EQ(clean.fault, LineFault::None);
        EXPECT_EQ(clean.bytes, line + "\r\n");
        const Emission a = some.apply(line, "\r\n");
        const Emission b = same_again.apply(line, "\r\n");
        EXPECT_EQ(a.bytes, b.bytes);
        if (a.fault != LineFault::None) {
            ++damaged;
        } else {
            EXPECT_EQ(a.bytes, line + "\r\n");
        }
    }
    // 5000 × 0.1 = 500 expected. The standard deviation is about 21, so 80 either way is nearly
    // four of them.
    EXPECT_NEAR(damaged, 500, 80);
}

TEST(ReplayReader, ReadsTheExportAndOtherLayoutsByColumnName) {
    struct Case {
        const char* name;
        std::string text;
    };
    const TelemetryFrame first{1000.0, 50.0, 10.0, 80.0, 14.7, 12.6};
    const TelemetryFrame second{0.30000000000000004, 1e-05, 1e16, -0.5, 14.0, 13.25};
    // The second layout puts extra columns between the needed ones, so reading by position would
    // give wrong values. The third has a quoted note with a comma, doubled quotes and a line break
    // inside, which must still count as one field of one row.
    const Case cases[] = {
        {"the workstation's export",
         "timestamp,rpm,map,tps,clt,afr,battery\r\n"
         "1700000000.125,1000.0,50.0,10.0,80.0,14.7,12.6\r\n"
         "1700000000.175,0.30000000000000004,1e-05,1e+16,-0.5,14.0,13.25\r\n"},
        {"every sample field, LF ends, no final line end",
         "rpm,map,tps,speed,clt,iat,afr,advance,pulse,battery,valid,timestamp\n"
         "1000.0,50.0,10.0,0,80.0,0,14.7,0,0,12.6,True,1700000000.125\n"
         "0.30000000000000004,1e-05,1e+16,0,-0.5,0,14.0,0,0,13.25,True,1700000000.175"},
        {"byte-order mark, quotes, blanks, blank lines, names in capitals",
         "\xEF\xBB\xBF"
         "Timestamp, RPM ,map,tps,clt,afr,battery,note\r\n\r\n"
         "1700000000.125,\"1000.0\", 50.0 ,10.0,80.0,14.7,12.6,\"a, \"\"quoted\"\"\r\nnote\"\r\n"
         "1700000000.175,0.30000000000000004,1e-05,1e+16,-0.5,14.0,13.25,\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ReplayRow> rows = read_replay_csv(c.text);
        ASSERT_EQ(rows.size(), 2u);
        // Exact equality holds because the text and this literal round to the same double.
        EXPECT_EQ(rows[0].timestamp, 1700000000.125);
        EXPECT_EQ(rows[1].timestamp, 1700000000.175);
        EXPECT_TRUE(same(rows[0].frame, first));
        EXPECT_TRUE(same(rows[1].frame, second));
    }
}

TEST(ReplayReader, ReadsBackExactlyWhatTheWorkstationExported) {
    std::vector<Sample> logged;
    for (int i = 0; i < 200; ++i) {
        Sample s;
        s.rpm = 850.0 + i * 31.7;
        s.map = 0.1 * i + 0.2;
        // Each ninth row uses 1e-05, which is written with an exponent; the thirds have no finite
        // decimal form and need all their digits.
        s.tps = i % 9 == 0 ? 1e-05 : i / 3.0;
        s.clt = -40.0 + i * 0.65;
        // Runs from 1e16 down to 5e13, where a shortened number would be visibly wrong after
        // reading back.
        s.afr = 1e16 / (i + 1);
        s.battery = 12.0 + i / 70.0;
        s.valid = true;
        s.delivered = LINE_PROFILE_CHANNELS;
        // The added seventh gives each timestamp a long fraction, so rounding it to milliseconds
        // would fail the exact check.
        s.timestamp = 1700000000.0 + i / 20.0 + 1.0 / 7.0;
        logged.push_back(s);
    }
    const std::vector<ReplayRow> rows = read_replay_csv(log_csv_text(logged));
    ASSERT_EQ(rows.size(), logged.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Sample& s = logged[i];
        EXPECT_EQ(rows[i].timestamp, s.timestamp) << i;
        // The braces follow TelemetryFrame's field order: rpm, map, tps, clt, afr, battery.
        EXPECT_TRUE(same(rows[i].frame, {s.rpm, s.map, s.tps, s.clt, s.afr, s.battery})) << i;
    }
}

TEST(ReplayReader, RefusesWhatItCannotReplayNamingTheLine) {
    const std::string header = "timestamp,rpm,map,tps,clt,afr,battery\r\n";
    const std::pair<std::string, std::string> cases[] = {
        {"", "El fichero CSV está vacío"},
        {"\r\n\r\n", "El fichero CSV está vacío"},
        {header, "El CSV no tiene filas de datos"},
        {"timestamp,rpm,map,tps,clt,afr\r\n1,2,3,4,5,6\r\n", "Falta la columna battery"},
        {"rpm,timestamp,rpm,map,tps,clt,afr,battery\r\n", "La columna rpm aparece dos veces"},
        {header + "1,2,3,4,5,6,7\r\n1,2,3,4,5,6\r\n",
         "Línea 3 del CSV: tiene 6 campos y la cabecera 7"},
        {header + "1,abc,3,4,5,6,7\r\n", "Línea 2 del CSV: «abc» no es un número (columna rpm)"},
        {header + "1,2,3,4,5,\"14,7\",7\r\n", "«14,7» no es un número (columna afr)"},
        {header + "1,2,3,4,5,6,\xFF\x01\r\n", "«\xEF\xBF\xBD?» no es un número (columna battery)"},
        {header + "1,2,3,4,5,6,nan\r\n", "«nan» no es un número"},
        {header + "1,2,3,1e999,5,6,7\r\n", "Línea 2 del CSV: el valor de tps no es finito"},
        {header + "1,\"2,3,4,5,6,7\r\n", "Línea 2 del CSV: faltan las comillas de cierre"},
        {header + "1,\"2\"x,3,4,5,6,7\r\n", "Línea 2 del CSV: texto después de unas comillas"},
    };
    for (const auto& [text, message] : cases) {
        try {
            read_replay_csv(text);
            // Records the failure and goes on, so one wrongly accepted text does not hide the
            // other cases.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const DataError& error) {
            EXPECT_THAT(error.what(), HasSubstr(message));
        }
    }
}

TEST(SimulatorStream, ModelLinesAreDueAtExactMultiplesOfThePeriod) {
    StreamConfig config;
    config.seed = 3;
    config.rate_hz = 500.0;
    SimulatorStream stream(config);
    // Same seed and period as the stream, so this second model predicts each line.
    EngineModel model(3, 1.0 / 500.0);
    for (int i = 0; i < 5000; ++i) {
        const auto line = stream.next();
        ASSERT_TRUE(line);
        // Compared exactly over 5000 lines. A running sum of 0.002 would gather rounding errors
        // and drift away from i / 500.0.
        EXPECT_EQ(line->due_seconds, i / 500.0);
        const TelemetryFrame frame = model.next();
        EXPECT_TRUE(same(line->frame, frame));
        // No line end was set in the configuration, so this also pins carriage return and line
        // feed as the default.
        EXPECT_EQ(line->emission.bytes, telemetry_line(frame) + "\r\n");
    }
}

TEST(SimulatorStream, ReplayKeepsTheRecordedPaceScaledAndShortensLongPauses) {
    // Only time and rpm vary; the rpm numbers the rows from 1 to 5, so the order of replay can be
    // read from it.
    auto row = [](double t, double rpm) { return ReplayRow{t, {rpm, 50, 10, 80, 14.7, 12.6}}; };
    // A steady 50 ms, a ten-minute gap (a reconnect), a clock that stepped back, then 50 ms.
    const std::vector<ReplayRow> rows = {row(100.0, 1), row(100.05, 2), row(700.0, 3),
                                         row(699.0, 4), row(699.05, 5)};
    for (const bool loop : {false, true}) {
        StreamConfig config;
        config.line_end = LineEnd::Lf;
        config.replay = rows;
        config.replay_speed = 2.0;
        config.replay_loop = loop;
        SimulatorStream stream(config);
        std::vector<double> due, rpm;
        // Seven tries are enough to see two lines of the second round. Without looping the stream
        // ends after five, and the empty result leaves the loop.
        for (int i = 0; i < 7; ++i) {
            const auto line = stream.next();
            if (!line) break;
            due.push_back(line->due_seconds);
            rpm.push_back(line->frame.rpm);
        }
        const double gap = SimulatorStream::MAX_REPLAY_GAP;
        // At double speed each pause is halved: 0.05 s becomes 0.025, the ten-minute gap is first
        // cut to the maximum and then halved, and the backward step adds nothing, so rows 3 and 4
        // are due together.
        std::vector<double> want_due = {0.0, 0.025, 0.025 + gap / 2, 0.025 + gap / 2,
                                        0.05 + gap / 2};
        std::vector<double> want_rpm = {1, 2, 3, 4, 5};
        if (loop) {
            // Round again after the log's own mean interval.
            const double mean = (0.05 + gap + 0.0 + 0.05) / 4;
            // The sixth line is row 1 again, after half the mean, and the seventh is row 2, after
            // its usual 0.025 s.
            want_due.push_back(want_due.back() + mean / 2);
            want_due.push_back(want_due.back() + 0.025);
            want_rpm.insert(want_rpm.end(), {1, 2});
        }
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(due.size(), want_due.size());
        for (std::size_t i = 0; i < due.size(); ++i) EXPECT_NEAR(due[i], want_due[i], 1e-9);
        EXPECT_EQ(rpm, want_rpm);
    }
}

}  // namespace
}  // namespace qz::sim

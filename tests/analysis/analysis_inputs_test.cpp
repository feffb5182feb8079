/*
 * Checks the step that turns maps and log text into what the fuel analysis reads. Small maps built
 * in memory go through the table and AFR target conversions, which must keep a way back to the
 * map's own cells or throw a DataError naming the map. The rounding rules for proposed values are
 * checked on their own. Short logs are parsed from text and turned into samples, where a missing
 * reading must stay NaN.
 */
#include "analysis/analysis_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "text/errors.h"

namespace qz {
namespace {

// A 3 × 4 map whose cell (r, c) holds 10 r + c, so every cell says where it sits.
MapData map_with_axes(MapAxis rows, MapAxis cols) {
    // The cells are written by index below, so the map must have its 3 × 4 size from here on. The
    // axes are not checked against it: callers pass 3 row bins and 4 column bins, except where a
    // test wants a refusal.
    MapData map("VE", 3, 4);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) map.values[std::size_t(r)][std::size_t(c)] = 10.0 * r + c;
    map.row_axis = std::move(rows);
    map.col_axis = std::move(cols);
    return map;
}

const MapAxis RPM{"RPM", "rpm", {1000, 2000, 3000, 4000}};
const MapAxis KPA{"MAP", "kPa", {30, 60, 90}};

TEST(AnalysisTableFromMap, RisingAxesPassUnchanged) {
    const AnalysisTable t = analysis_table_from_map(map_with_axes(KPA, RPM), "mapa A");
    EXPECT_EQ(t.load, LoadChannel::Map);
    EXPECT_EQ(t.table.rpm.bins, RPM.values);
    EXPECT_EQ(t.table.load.bins, KPA.values);
    EXPECT_EQ(t.table.values[2][3], 23.0);
    EXPECT_EQ(t.map_row(2), 2);
    EXPECT_EQ(t.map_col(0), 0);
}

// Tables whose bins fall are turned round for the analysis, and each cell still finds its way
// back to the map cell it came from.
TEST(AnalysisTableFromMap, FallingAxesAreTurnedRoundAndBack) {
    const MapAxis falling_load{"TPS", "%", {100, 50, 0}};
    const MapAxis falling_rpm{"RPM", "rpm", {4000, 3000, 2000, 1000}};
    const MapData map = map_with_axes(falling_load, falling_rpm);
    const AnalysisTable t = analysis_table_from_map(map, "mapa A");
    EXPECT_EQ(t.load, LoadChannel::Tps);
    EXPECT_EQ(t.table.load.bins, (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(t.table.rpm.bins, (std::vector<double>{1000, 2000, 3000, 4000}));
    // Worked case: table cell (0, 3) leads to map row 2 and map column 0, which holds 10 × 2 + 0 =
    // 20.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(t.table.values[std::size_t(r)][std::size_t(c)],
                      map.values[std::size_t(t.map_row(r))][std::size_t(t.map_col(c))]);
            // table_row must undo map_row, whichever way the axis ran.
            EXPECT_EQ(t.table_row(t.map_row(r)), r);
        }
    // The lowest load at the highest rpm is the map's last row, first column.
    EXPECT_EQ(t.table.values[0][3], 20.0);
}

TEST(AnalysisTableFromMap, MapsThatCannotBeAnalysedSaySo) {
    MapData no_axes("VE", 3, 4);
    MapData other_load = map_with_axes({"IAT", "C", {0, 20, 40}}, RPM);
    // The bins neither rise nor fall throughout, so turning the axis round cannot mend them.
    MapData swapped = map_with_axes(KPA, {"RPM", "rpm", {1000, 3000, 2000, 4000}});
    MapData columns_not_rpm = map_with_axes(KPA, {"Lambda", "", {1, 2, 3, 4}});
    MapData not_finite = map_with_axes({"MAP", "kPa", {30, NAN, 90}}, RPM);
    for (const MapData* map : {&no_axes, &other_load, &swapped, &columns_not_rpm, &not_finite}) {
        // A try block instead of EXPECT_THROW, because the message must also carry the label the
        // caller gave.
        try {
            analysis_table_from_map(*map, "mapa A");
            ADD_FAILURE() << "accepted";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find("mapa A"), std::string::npos) << e.what();
        }
    }
}

// A target must be an AFR or lambda table: an ignition table read as ratios would propose −15 %
// everywhere.
TEST(AfrTargetFromMap, OnlyAfrOrLambdaTablesAreTargets) {
    // Cells run from low to low + 11 × step: 12.0 to 14.2 for AFR, 0.80 to 0.91 for lambda, 10 to
    // 39.7 for ignition. The last case has the AFR numbers, so its units alone must get it
    // refused. first_afr is not read for refused cases.
    const struct {
        const char* what;
        std::string units;
        double low;
        double step;
        bool accepted;
        double first_afr;
    } cases[] = {
        {"afr, no units", "", 12.0, 0.2, true, 12.0},
        {"afr units", "AFR", 12.0, 0.2, true, 12.0},
        {"lambda", "lambda", 0.8, 0.01, true, 0.8 * 14.7},
        {"ignition degrees", "deg", 10.0, 2.7, false, 0},
        {"ignition values, no units", "", 10.0, 2.7, false, 0},
        {"ve in %", "%", 12.0, 0.2, false, 0},
    };
    for (const auto& c : cases) {
        MapData map = map_with_axes(KPA, RPM);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                map.values[std::size_t(r)][std::size_t(k)] = c.low + c.step * (4 * r + k);
        map.units = c.units;
        try {
            const AnalysisTable t = afr_target_from_map(map, "mapa B");
            // Reached only when nothing was thrown, so a wrongly accepted map fails here.
            EXPECT_TRUE(c.accepted) << c.what;
            EXPECT_DOUBLE_EQ(t.table.values[0][0], c.first_afr) << c.what;
        } catch (const DataError& e) {
            EXPECT_FALSE(c.accepted) << c.what;
            EXPECT_NE(std::string(e.what()).find("mapa B"), std::string::npos) << e.what();
        }
    }
}

TEST(ProposalDecimals, AsTheMapsCellsAtLeastOneAtMostThree) {
    const struct {
        std::vector<double> cells;
        int decimals;
    } cases[] = {
        {{40, 52, NAN}, 1}, {{40.25, 52}, 2}, {{40.123456, 1}, 3}, {{1e-7}, 3}, {{}, 1},
    };
    for (const auto& c : cases) {
        MapData map("M", 1, int(c.cells.size()), {c.cells});
        EXPECT_EQ(proposal_decimals(map), c.decimals);
    }
    EXPECT_DOUBLE_EQ(round_to_decimals(47.409367, 1), 47.4);
    // The half goes away from zero, also below it.
    EXPECT_DOUBLE_EQ(round_to_decimals(-2.345, 2), -2.35);
    // Scaling 1e308 by 1000 would overflow to infinity; the value must come back unchanged.
    EXPECT_DOUBLE_EQ(round_to_decimals(1e308, 3), 1e308);
}

TEST(AnalysisSamplesFromLog, ChannelsFoundByNameAndLambdaAsAfr) {
    const LogData log = parse_log_text(
        "Time,RPM,MAP,TPS,CLT,Lambda\n"
        "0.0,2000,60,12,85,1.1\n"
        "0.1,2100,,12,85,1.0\n");
    const std::vector<AnalysisSample> map_load = analysis_samples_from_log(log, LoadChannel::Map);
    ASSERT_EQ(map_load.size(), 2u);
    EXPECT_DOUBLE_EQ(map_load[0].time, 0.0);
    EXPECT_DOUBLE_EQ(map_load[0].rpm, 2000);
    EXPECT_DOUBLE_EQ(map_load[0].load, 60);
    EXPECT_NEAR(map_load[0].afr, 1.1 * STOICHIOMETRIC_GASOLINE, 1e-5);
    EXPECT_DOUBLE_EQ(map_load[0].clt, 85);
    // A missing cell is no reading, not zero.
    EXPECT_TRUE(std::isnan(map_load[1].load));
    // With the throttle as load the same row has a reading: the gap in MAP spoils the load, not
    // the whole sample.
    EXPECT_DOUBLE_EQ(analysis_samples_from_log(log, LoadChannel::Tps)[1].load, 12);
}

TEST(AnalysisSamplesFromLog, AfrColumnWinsAndMissingChannelsAreNaN) {
    // The two mixture columns disagree on purpose: lambda 0.5 would give an AFR far below 13.2, so
    // the result shows which column was read.
    const LogData log = parse_log_text("Time,RPM,AFR,Lambda\n1.5,900,13.2,0.5\n");
    const std::vector<AnalysisSample> s = analysis_samples_from_log(log, LoadChannel::Map);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0].afr, 13.2, 1e-5);
    EXPECT_TRUE(std::isnan(s[0].load));
    EXPECT_TRUE(std::isnan(s[0].clt));
    EXPECT_TRUE(std::isnan(s[0].tps));
}

}  // namespace
}  // namespace qz

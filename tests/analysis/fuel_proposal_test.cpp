#include "analysis/fuel_proposal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "text/errors.h"

namespace qz {
namespace {

constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// A 4 × 5 VE table: load 30…90 kPa down the rows, 1000…5000 rpm across, every cell different.
RpmLoadTable ve_table() {
    RpmLoadTable t;
    t.rpm.bins = {1000, 2000, 3000, 4000, 5000};
    t.load.bins = {30, 50, 70, 90};
    for (int r = 0; r < 4; ++r) {
        t.values.emplace_back();
        for (int c = 0; c < 5; ++c) t.values.back().push_back(40.0 + 6.5 * r + 3.25 * c);
    }
    return t;
}

// A warm engine cruising steadily: the time step is a binary fraction so hold times add up
// exactly.
constexpr double STEP = 0.125;

AnalysisSample steady(double time, double rpm, double load, double afr) {
    return {time, rpm, load, afr, 85.0, 20.0};
}

// `count` samples at each operating point, AFR from `afr_at`.
std::vector<AnalysisSample> visit(const std::vector<std::pair<double, double>>& points, int count,
                                  const std::function<double(double, double)>& afr_at) {
    std::vector<AnalysisSample> out;
    for (const auto& [rpm, load] : points)
        for (int i = 0; i < count; ++i)
            out.push_back(steady(double(out.size()) * STEP, rpm, load, afr_at(rpm, load)));
    return out;
}

// One letter per cell, rows as lines: C changed, L limited, K locked, N no hits, T too few hits,
// X not a number.
std::string outcome_map(const FuelProposal& p) {
    std::string out;
    for (int r = 0; r < p.rows; ++r) {
        if (r > 0) out += '/';
        for (int c = 0; c < p.cols; ++c) out += "CLKNTX"[int(p.at(r, c).outcome)];
    }
    return out;
}

// ---- The known truth: every cell 10 % lean ------------------------------------------------------

struct Visit {
    double rpm;
    double load;
    int count;
};

struct LeanCase {
    std::string name;
    std::vector<Visit> visits;
    bool target_table = false;
    std::string expected;  // outcome_map
};

// The target on axes of its own, coarser and wider than the VE table's: 15.0 at 20 kPa falling
// linearly to 12.0 at 100 kPa, whatever the rpm.
RpmLoadTable target_table() {
    RpmLoadTable t;
    t.rpm.bins = {500, 7000};
    t.load.bins = {20, 100};
    t.values = {{15.0, 15.0}, {12.0, 12.0}};
    return t;
}

// 12 samples on each bin of the first three rows; 5 on two bins of the last.
std::vector<Visit> centres() {
    std::vector<Visit> out;
    const RpmLoadTable t = ve_table();
    for (int r = 0; r < 3; ++r)
        for (double rpm : t.rpm.bins) out.push_back({rpm, t.load.bins[r], 12});
    out.push_back({1000, 90, 5});
    out.push_back({2000, 90, 5});
    return out;
}

// 20 samples midway between the bins of the first three rows.
std::vector<Visit> midpoints() {
    std::vector<Visit> out;
    for (double load : {40.0, 60.0})
        for (double rpm : {1500.0, 2500.0, 3500.0, 4500.0}) out.push_back({rpm, load, 20});
    return out;
}

class LeanEverywhere : public ::testing::TestWithParam<LeanCase> {};

TEST_P(LeanEverywhere, CellsWithEnoughHitsGetTenPercentMoreFuelAndTheRestStay) {
    const LeanCase& c = GetParam();
    const RpmLoadTable ve = ve_table();
    AfrTarget target;
    if (c.target_table) target.table = target_table();
    // The engine got 10 % too little fuel: its AFR reads 10 % above the target.
    auto lean = [&](double rpm, double load) {
        const double wanted = target.table ? interpolate(*target.table, rpm, load) : target.value;
        return wanted * 1.1;
    };
    std::vector<AnalysisSample> samples;
    for (const Visit& v : c.visits)
        for (int i = 0; i < v.count; ++i)
            samples.push_back(
                steady(double(samples.size()) * STEP, v.rpm, v.load, lean(v.rpm, v.load)));

    const FuelProposal p = propose_fuel_table(ve, target, samples);
    EXPECT_EQ(outcome_map(p), c.expected);
    EXPECT_EQ(p.accepted, samples.size());
    for (int r = 0; r < p.rows; ++r) {
        for (int col = 0; col < p.cols; ++col) {
            const CellProposal& cell = p.at(r, col);
            const double current = ve.values[r][col];
            EXPECT_EQ(cell.current, current);
            if (cell.outcome == CellOutcome::Changed) {
                EXPECT_GE(cell.hit_weight, 10.0);
                EXPECT_NEAR(cell.proposed, current * 1.1, 1e-9) << r << "," << col;
                EXPECT_GT(cell.proposed, current);  // more fuel: a larger VE
                EXPECT_NEAR(cell.change_percent, 10.0, 1e-9);
                EXPECT_NEAR(cell.spread, 0.0, 1e-9);
            } else {
                EXPECT_LT(cell.hit_weight, 10.0);
                EXPECT_EQ(cell.proposed, current);
                EXPECT_EQ(cell.change_percent, 0.0);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeanEverywhere,
    ::testing::Values(LeanCase{"centres", centres(), false, "CCCCC/CCCCC/CCCCC/TTNNN"},
                      // Midway between bins each sample puts 0.25 on four cells: a corner cell gets
                      // 5 (too few), an edge cell 10 and an inner cell 20.
                      LeanCase{"between", midpoints(), false, "TCCCT/CCCCC/TCCCT/NNNNN"},
                      LeanCase{"centres_target_table", centres(), true, "CCCCC/CCCCC/CCCCC/TTNNN"},
                      LeanCase{"between_target_table", midpoints(), true,
                               "TCCCT/CCCCC/TCCCT/NNNNN"}),
    [](const auto& info) { return info.param.name; });

TEST(FuelProposal, MeanAndSpreadOfTheVotesOfOneCell) {
    const RpmLoadTable ve = ve_table();
    std::vector<AnalysisSample> samples;
    // Half the votes say 0 % leaner, half 20 %: mean +10 %, spread 10 % of the cell.
    for (int i = 0; i < 20; ++i)
        samples.push_back(steady(i * STEP, 2000, 50, i % 2 ? 14.7 * 1.2 : 14.7));
    const FuelProposal p = propose_fuel_table(ve, AfrTarget{}, samples);
    const CellProposal& cell = p.at(1, 1);
    EXPECT_DOUBLE_EQ(cell.hit_weight, 20.0);
    EXPECT_NEAR(cell.mean_correction, ve.values[1][1] * 1.1, 1e-9);
    EXPECT_NEAR(cell.spread, ve.values[1][1] * 0.1, 1e-9);
    EXPECT_TRUE(std::isnan(p.at(0, 0).mean_correction));
}

// ---- Authority limit ----------------------------------------------------------------------------

struct AuthorityCase {
    double afr_ratio;  // measured ÷ target
    double authority;
    double factor;  // proposed ÷ current
    CellOutcome outcome;
};

class AuthorityLimit : public ::testing::TestWithParam<AuthorityCase> {};

TEST_P(AuthorityLimit, ChangeIsHeldWithinThePercentOfTheCell) {
    const AuthorityCase& c = GetParam();
    FuelAnalysisOptions options;
    options.authority_percent = c.authority;
    const RpmLoadTable ve = ve_table();
    const auto samples =
        visit({{3000, 70}}, 12, [&](double, double) { return 14.7 * c.afr_ratio; });
    const FuelProposal p = propose_fuel_table(ve, AfrTarget{}, samples, options);
    const CellProposal& cell = p.at(2, 2);
    EXPECT_EQ(cell.outcome, c.outcome);
    EXPECT_NEAR(cell.proposed, ve.values[2][2] * c.factor, 1e-9);
    EXPECT_NEAR(cell.change_percent, (c.factor - 1) * 100, 1e-9);
    EXPECT_NEAR(cell.mean_correction, ve.values[2][2] * c.afr_ratio, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthorityLimit,
                         ::testing::Values(AuthorityCase{1.30, 15, 1.15, CellOutcome::Limited},
                                           AuthorityCase{0.70, 15, 0.85, CellOutcome::Limited},
                                           AuthorityCase{1.10, 15, 1.10, CellOutcome::Changed},
                                           AuthorityCase{1.10, 5, 1.05, CellOutcome::Limited},
                                           AuthorityCase{0.90, 0, 1.00, CellOutcome::Limited}));

// ---- Filters ------------------------------------------------------------------------------------

struct FilterCase {
    std::string name;
    std::function<void(std::vector<AnalysisSample>&)> change;
    std::function<void(FuelAnalysisOptions&)> turn_off;  // everything the case rejects
    std::map<SampleFilter, std::size_t> rejected;
    std::function<void(FuelAnalysisOptions&)> setup = nullptr;  // both runs
};

// 80 samples (10 s) at one point, warm and steady, exactly on target.
std::vector<AnalysisSample> cruise() {
    std::vector<AnalysisSample> out;
    for (int i = 0; i < 80; ++i) out.push_back(steady(i * STEP, 3000, 70, 14.7));
    return out;
}

class Filters : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filters, EachRejectsWhatItNamesAndNothingWhenTurnedOff) {
    const FilterCase& c = GetParam();
    std::vector<AnalysisSample> samples = cruise();
    c.change(samples);

    FuelAnalysisOptions options;
    if (c.setup) c.setup(options);
    const FuelProposal p = propose_fuel_table(ve_table(), AfrTarget{}, samples, options);
    std::size_t total = 0;
    for (int f = 0; f < SAMPLE_FILTER_COUNT; ++f) {
        const auto it = c.rejected.find(SampleFilter(f));
        const std::size_t expected = it == c.rejected.end() ? 0 : it->second;
        EXPECT_EQ(p.rejected[f], expected) << filter_label(SampleFilter(f));
        total += expected;
    }
    EXPECT_EQ(p.accepted, samples.size() - total);

    if (c.turn_off) {
        FuelAnalysisOptions off = options;
        c.turn_off(off);
        EXPECT_EQ(propose_fuel_table(ve_table(), AfrTarget{}, samples, off).accepted,
                  samples.size());
    }
}

void set_range(std::vector<AnalysisSample>& s, std::size_t from, std::size_t to,
               const std::function<void(AnalysisSample&)>& f) {
    for (std::size_t i = from; i < to; ++i) f(s[i]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Filters,
    ::testing::Values(
        FilterCase{"low_rpm",
                   [](auto& s) { set_range(s, 0, 7, [](auto& x) { x.rpm = 499; }); },
                   [](auto& o) { o.filter_rpm = false; },
                   {{SampleFilter::LowRpm, 7}}},
        FilterCase{"cold_engine",
                   [](auto& s) { set_range(s, 10, 30, [](auto& x) { x.clt = 69.9; }); },
                   [](auto& o) { o.filter_coolant = false; },
                   {{SampleFilter::ColdEngine, 20}}},
        FilterCase{"railed_sensor",
                   [](auto& s) {
                       set_range(s, 0, 4, [](auto& x) { x.afr = 9.9; });
                       set_range(s, 40, 46, [](auto& x) { x.afr = 20.1; });
                   },
                   [](auto& o) { o.filter_afr_range = false; },
                   {{SampleFilter::AfrOutOfRange, 10}}},
        // Throttle closed at 3000 rpm is an overrun; closed at 900 rpm is idle and is used. (The
        // throttle's jumps here would trip the transient filter, so it is off.)
        FilterCase{"fuel_cut",
                   [](auto& s) {
                       set_range(s, 0, 8, [](auto& x) { x.tps = 1.5; });
                       set_range(s, 8, 16, [](auto& x) {
                           x.tps = 0.0;
                           x.rpm = 900;
                       });
                   },
                   [](auto& o) { o.filter_fuel_cut = false; },
                   {{SampleFilter::FuelCut, 8}},
                   [](auto& o) { o.filter_tps_rate = false; }},
        // A stab from 20 to 40 % in one step (160 %/s) at sample 40: it and the samples up to
        // 0.5 s later are out; a slow 4 %/s ramp before it is not.
        FilterCase{"throttle_transient",
                   [](auto& s) {
                       set_range(s, 10, 30,
                                 [&](auto& x) { x.tps = 20 + 4 * (x.time - s[10].time); });
                       set_range(s, 30, 40, [](auto& x) { x.tps = 30; });
                       set_range(s, 40, 80, [](auto& x) { x.tps = 50; });
                   },
                   [](auto& o) { o.filter_tps_rate = false; },
                   {{SampleFilter::ThrottleTransient, 5}}},
        // Stopped (0 rpm) for 10 samples, then running from t = 1.25 s: 60 s of after-start
        // enrichment reaches past the end of this 10 s log.
        FilterCase{"after_start",
                   [](auto& s) { set_range(s, 0, 10, [](auto& x) { x.rpm = 0; }); },
                   [](auto& o) {
                       o.filter_after_start = false;
                       o.filter_rpm = false;
                   },
                   {{SampleFilter::LowRpm, 10}, {SampleFilter::AfterStart, 70}}},
        // A log that begins with the engine running holds no start.
        FilterCase{"running_from_the_first_sample", [](auto&) {}, nullptr, {}},
        // A channel that is not a number spoils a sample only when a filter in use needs it.
        FilterCase{"invalid_data",
                   [](auto& s) {
                       s[3].afr = NAN_VALUE;
                       s[4].rpm = NAN_VALUE;
                       s[5].afr = 0.0;
                       set_range(s, 20, 30, [](auto& x) { x.clt = NAN_VALUE; });
                   },
                   nullptr,
                   {{SampleFilter::InvalidData, 13}}},
        FilterCase{"coolant_missing_with_its_filter_off",
                   [](auto& s) { set_range(s, 0, 80, [](auto& x) { x.clt = NAN_VALUE; }); },
                   [](auto& o) { o.filter_coolant = false; },
                   {{SampleFilter::InvalidData, 80}}}),
    [](const auto& info) { return info.param.name; });

TEST(FuelProposal, EngineStartsAgainAfterAStopAndAfterStartRunsFromThere) {
    // Runs 100 s, stops 10 s, runs again: only the 60 s after the restart are out.
    std::vector<AnalysisSample> samples;
    for (int i = 0; i < 2000; ++i) {
        const double t = i * STEP;
        samples.push_back(steady(t, t >= 100 && t < 110 ? 300 : 3000, 70, 14.7));
    }
    FuelAnalysisOptions options;
    options.filter_rpm = false;
    const FuelProposal p = propose_fuel_table(ve_table(), AfrTarget{}, samples, options);
    EXPECT_EQ(p.rejected_by(SampleFilter::AfterStart), std::size_t(60 / STEP));
}

// ---- Lag ----------------------------------------------------------------------------------------

TEST(FuelProposal, LagPairsEachOperatingPointWithTheAfrMeasuredLater) {
    // Blocks of 10 samples alternate between a cell 10 % lean and a cell 10 % rich; the sensor
    // shows each block's AFR three samples late.
    const int lag = 3;
    std::vector<AnalysisSample> samples;
    for (int i = 0; i < 200; ++i) {
        const bool first = (i / 10) % 2 == 0;
        samples.push_back(steady(i * STEP, first ? 2000 : 4000, first ? 50 : 70, 0));
    }
    for (int i = 0; i < 200; ++i) {
        const int source = std::max(0, i - lag);
        samples[i].afr = samples[source].rpm == 2000 ? 14.7 * 1.1 : 14.7 * 0.9;
    }
    const RpmLoadTable ve = ve_table();

    FuelAnalysisOptions options;
    options.lag_samples = lag;
    const FuelProposal p = propose_fuel_table(ve, AfrTarget{}, samples, options);
    EXPECT_NEAR(p.at(1, 1).proposed, ve.values[1][1] * 1.1, 1e-9);
    EXPECT_NEAR(p.at(2, 3).proposed, ve.values[2][3] * 0.9, 1e-9);
    EXPECT_NEAR(p.at(1, 1).spread, 0.0, 1e-9);
    EXPECT_EQ(p.rejected_by(SampleFilter::NoLaggedAfr), std::size_t(lag));

    // Without the lag the votes mix: neither cell gets its truth.
    const FuelProposal unlagged = propose_fuel_table(ve, AfrTarget{}, samples);
    EXPECT_LT(unlagged.at(1, 1).proposed, ve.values[1][1] * 1.09);
    EXPECT_GT(unlagged.at(1, 1).spread, 0.5);

    // A lag longer than the log leaves nothing to pair.
    options.lag_samples = 500;
    EXPECT_EQ(propose_fuel_table(ve, AfrTarget{}, samples, options).accepted, 0u);
}

// ---- Bilinear weights ---------------------------------------------------------------------------

struct WeightCase {
    std::string name;
    double rpm;
    double load;
    std::map<std::pair<int, int>, double> weights;  // (row, col) → weight; the rest 0
};

class BilinearWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(BilinearWeights, SplitAsTheEcuInterpolates) {
    const WeightCase& c = GetParam();
    const RpmLoadTable ve = ve_table();
    std::map<std::pair<int, int>, double> got;
    double sum = 0.0;
    for (const CellWeight& w : bilinear_weights(ve, c.rpm, c.load)) {
        got[{w.row, w.col}] += w.weight;
        sum += w.weight;
    }
    EXPECT_DOUBLE_EQ(sum, 1.0);
    for (const auto& [cell, weight] : got) {
        const auto it = c.weights.find(cell);
        EXPECT_NEAR(weight, it == c.weights.end() ? 0.0 : it->second, 1e-12)
            << cell.first << "," << cell.second;
    }
    for (const auto& [cell, weight] : c.weights) EXPECT_TRUE(got.count(cell)) << cell.first;

    // The analysis adds the same weights to the hit counts.
    const auto samples = visit({{c.rpm, c.load}}, 4, [](double, double) { return 14.7; });
    const FuelProposal p = propose_fuel_table(ve, AfrTarget{}, samples);
    for (int r = 0; r < p.rows; ++r)
        for (int col = 0; col < p.cols; ++col) {
            const auto it = c.weights.find({r, col});
            EXPECT_NEAR(p.at(r, col).hit_weight, 4 * (it == c.weights.end() ? 0.0 : it->second),
                        1e-12);
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BilinearWeights,
    ::testing::Values(WeightCase{"on_a_bin", 3000, 70, {{{2, 2}, 1.0}}},
                      WeightCase{
                          "quarter_and_half",
                          2250,
                          60,
                          {{{1, 1}, 0.375}, {{1, 2}, 0.125}, {{2, 1}, 0.375}, {{2, 2}, 0.125}}},
                      WeightCase{"on_the_last_rpm_bin", 5000, 40, {{{0, 4}, 0.5}, {{1, 4}, 0.5}}},
                      WeightCase{"on_the_first_load_bin", 1500, 30, {{{0, 0}, 0.5}, {{0, 1}, 0.5}}},
                      WeightCase{"rpm_above_the_axis", 9000, 40, {{{0, 4}, 0.5}, {{1, 4}, 0.5}}},
                      WeightCase{"rpm_below_the_axis", 600, 80, {{{2, 0}, 0.5}, {{3, 0}, 0.5}}},
                      WeightCase{"load_below_the_axis", 3500, 5, {{{0, 2}, 0.5}, {{0, 3}, 0.5}}},
                      WeightCase{"outside_both_axes", 9000, 250, {{{3, 4}, 1.0}}}),
    [](const auto& info) { return info.param.name; });

TEST(FuelProposal, OneBinAxisAndTargetInterpolation) {
    RpmLoadTable single;
    single.rpm.bins = {3000};
    single.load.bins = {20, 100};
    single.values = {{15.0}, {12.0}};
    EXPECT_DOUBLE_EQ(interpolate(single, 99999, 60), 13.5);
    EXPECT_DOUBLE_EQ(interpolate(single, -5, 0), 15.0);
    EXPECT_DOUBLE_EQ(interpolate(target_table(), 4000, 40), 14.25);
    const AxisPoint far = locate(Axis{{-1e308, 1e308}}, 0.0);
    EXPECT_DOUBLE_EQ(far.fraction, 0.5);
}

// ---- Locked and odd cells -----------------------------------------------------------------------

TEST(FuelProposal, LockedCellsAndCellsThatAreNotNumbersStayAsTheyAre) {
    RpmLoadTable ve = ve_table();
    ve.values[0][3] = NAN_VALUE;
    std::vector<std::vector<bool>> locked = {{false, true}, {false, false, true, true, true, true}};
    std::vector<std::pair<double, double>> points;
    for (double load : ve.load.bins)
        for (double rpm : ve.rpm.bins) points.push_back({rpm, load});
    const auto samples = visit(points, 12, [](double, double) { return 14.7 * 1.1; });
    const FuelProposal p = propose_fuel_table(ve, AfrTarget{}, samples, {}, locked);
    EXPECT_EQ(outcome_map(p), "CKCXC/CCKKK/CCCCC/CCCCC");
    EXPECT_EQ(p.at(0, 1).proposed, ve.values[0][1]);
    EXPECT_DOUBLE_EQ(p.at(0, 1).hit_weight, 12.0);  // still counted, so the user sees them
    EXPECT_TRUE(std::isnan(p.at(0, 3).proposed));
    const auto table = p.proposed_values();
    EXPECT_NEAR(table[3][4], ve.values[3][4] * 1.1, 1e-9);
    EXPECT_EQ(table[1][2], ve.values[1][2]);
}

// ---- Refusals and the input side ----------------------------------------------------------------

TEST(FuelProposal, TablesAndOptionsThatMeanNothingAreRefused) {
    const std::vector<AnalysisSample> none;
    auto refused_table = [&](const std::function<void(RpmLoadTable&)>& spoil) {
        RpmLoadTable ve = ve_table();
        spoil(ve);
        EXPECT_THROW(propose_fuel_table(ve, AfrTarget{}, none), DataError);
    };
    refused_table([](auto& t) { t.rpm.bins = {1000, 3000, 2000, 4000, 5000}; });
    refused_table([](auto& t) { t.load.bins = {30, 30, 70, 90}; });
    refused_table([](auto& t) { t.rpm.bins[0] = NAN_VALUE; });
    refused_table([](auto& t) { t.values.pop_back(); });
    refused_table([](auto& t) { t.values[2].push_back(1.0); });
    refused_table([](auto& t) {
        t.rpm.bins.clear();
        for (auto& row : t.values) row.clear();
    });

    AfrTarget bad_target;
    bad_target.table = target_table();
    bad_target.table->values[1].pop_back();
    EXPECT_THROW(propose_fuel_table(ve_table(), bad_target, none), DataError);

    auto refused_options = [&](const std::function<void(FuelAnalysisOptions&)>& spoil) {
        FuelAnalysisOptions o;
        spoil(o);
        EXPECT_THROW(propose_fuel_table(ve_table(), AfrTarget{}, none, o), DataError);
    };
    refused_options([](auto& o) { o.lag_samples = -1; });
    refused_options([](auto& o) { o.min_afr = 21; });
    refused_options([](auto& o) { o.min_rpm = NAN_VALUE; });
    refused_options([](auto& o) { o.authority_percent = -1; });
    refused_options([](auto& o) { o.min_hit_weight = -1; });
    refused_options([](auto& o) { o.tps_hold_seconds = -1; });

    EXPECT_NO_THROW(propose_fuel_table(ve_table(), AfrTarget{}, none));
}

TEST(FuelProposal, TargetsNotAboveZeroMakeTheSampleInvalid) {
    AfrTarget zero;
    zero.value = 0.0;
    const auto samples = visit({{3000, 70}}, 5, [](double, double) { return 14.7; });
    const FuelProposal p = propose_fuel_table(ve_table(), zero, samples);
    EXPECT_EQ(p.rejected_by(SampleFilter::InvalidData), 5u);
    EXPECT_EQ(p.accepted, 0u);
}

TEST(FuelProposal, BufferSamplesAndLambda) {
    auto reading = [](double rpm, double map, double tps, double clt, double afr, double time) {
        Sample s;
        s.rpm = rpm;
        s.map = map;
        s.tps = tps;
        s.clt = clt;
        s.afr = afr;
        s.valid = true;
        s.delivered = LINE_PROFILE_CHANNELS;
        s.timestamp = time;
        return s;
    };
    std::vector<Sample> buffer = {reading(2500, 60, 12, 88, 13.2, 100.0), Sample{},
                                  reading(3000, 70, 15, 90, 14.0, 100.5)};
    const auto by_map = analysis_samples(buffer, LoadChannel::Map);
    ASSERT_EQ(by_map.size(), 2u);
    EXPECT_EQ(by_map[0].time, 100.0);
    EXPECT_EQ(by_map[0].load, 60.0);
    EXPECT_EQ(by_map[0].afr, 13.2);
    EXPECT_EQ(by_map[0].clt, 88.0);
    EXPECT_EQ(by_map[1].tps, 15.0);
    EXPECT_EQ(analysis_samples(buffer, LoadChannel::Tps)[1].load, 15.0);
    // A source that sends no coolant gives NaN there, never a cold 0 °C.
    buffer[0].delivered.remove(Channel::clt);
    EXPECT_TRUE(std::isnan(analysis_samples(buffer, LoadChannel::Map)[0].clt));
    EXPECT_DOUBLE_EQ(afr_from_lambda(0.9), 13.23);
    EXPECT_DOUBLE_EQ(afr_from_lambda(1.0, 9.0), 9.0);  // ethanol's ratio, given by the caller
}

TEST(FuelProposal, EveryFilterAndOutcomeHasASpanishName) {
    for (int f = 0; f < SAMPLE_FILTER_COUNT; ++f)
        EXPECT_FALSE(filter_label(SampleFilter(f)).empty());
    for (int o = 0; o <= int(CellOutcome::NotFinite); ++o)
        EXPECT_FALSE(outcome_label(CellOutcome(o)).empty());
}

}  // namespace
}  // namespace qz

#pragma once
// A proposed fuel (VE) table from logged air-fuel ratios. Every accepted sample votes, with the
// bilinear weights the ECU itself interpolates with, for the four cells around its operating
// point; a cell's vote is its own VE × measured AFR ÷ target AFR at that point. A cell changes only
// once its votes weigh enough, and never by more than the authority limit. Nothing here writes
// anywhere: the caller shows the proposal and applies what the user accepts.
//
// The inputs are small types of their own, so the analysis does not depend on how a map keeps its
// axes. From a map with axes: `rpm.bins` are the column axis bins, `load.bins` the row axis bins
// (MAP in kPa, or TPS in % when the table's load is the throttle), `values` the map's rows
// unchanged. Axes must rise strictly; a table whose axis falls is given reversed (and its rows or
// columns with it) by the caller.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "telemetry/sample.h"

namespace qz {

struct Axis {
    std::vector<double> bins;  // strictly rising, finite, at least one
};

// values[row][col]: row r lies at load.bins[r], column c at rpm.bins[c].
struct RpmLoadTable {
    Axis rpm;
    Axis load;
    std::vector<std::vector<double>> values;
    // The decimals its file keeps for each cell, when the file says; the proposal is shown and
    // written at them.
    std::optional<int> digits;
};

// Where a value falls on an axis: the two bins around it and the share of the upper one. Outside
// the axis the value is taken as the end bin (the whole weight on it), as ECUs do; a one-bin axis
// gives lower = upper = 0.
struct AxisPoint {
    int lower = 0;
    int upper = 0;
    double fraction = 0.0;  // weight of `upper`; `lower` has 1 − fraction
};
AxisPoint locate(const Axis& axis, double value);

struct CellWeight {
    int row = 0;
    int col = 0;
    double weight = 0.0;
};
// The four cells around (rpm, load) and their weights, which add up to 1. Cells of zero weight
// are listed too (an operating point on a bin, or outside the axes).
std::array<CellWeight, 4> bilinear_weights(const RpmLoadTable& table, double rpm, double load);
// The table's value at (rpm, load) by those weights. The table must be valid (see check_table).
double interpolate(const RpmLoadTable& table, double rpm, double load);

// Throws DataError unless both axes rise strictly with finite bins and `values` has one row per
// load bin of one cell per rpm bin. `what` names the table in the message ("VE", "objetivo").
void check_table(const RpmLoadTable& table, std::string_view what);

// One logged moment, in the units of the analysis: time in seconds (any origin, rising), rpm, load
// on the table's load axis (kPa or % TPS), air-fuel ratio, coolant °C, throttle %. A channel a log
// lacks may be NaN when the filters that use it are off (see FuelAnalysisOptions).
struct AnalysisSample {
    double time = 0.0;
    double rpm = 0.0;
    double load = 0.0;
    double afr = 0.0;
    double clt = 0.0;
    double tps = 0.0;
};

inline constexpr double STOICHIOMETRIC_GASOLINE = 14.7;

// A wideband that logs lambda: the AFR it stands for.
inline double afr_from_lambda(double lambda, double stoichiometric = STOICHIOMETRIC_GASOLINE) {
    return lambda * stoichiometric;
}

enum class LoadChannel { Map, Tps };

// The buffer's valid samples as analysis samples, load from the manifold pressure or the throttle;
// a channel the sample's source did not deliver is NaN.
std::vector<AnalysisSample> analysis_samples(std::span<const Sample> samples, LoadChannel load);

// The AFR the engine should have had: one number everywhere, or a table on its own axes.
struct AfrTarget {
    double value = STOICHIOMETRIC_GASOLINE;
    std::optional<RpmLoadTable> table;  // when set, wins over `value`
};

// Why a sample was not used. A sample is counted once, under the first reason in this order.
enum class SampleFilter : int {
    InvalidData,        // a needed channel not a number, AFR or target not above 0
    NoLaggedAfr,        // the lag looks past the last sample
    LowRpm,             // rpm below the minimum
    ColdEngine,         // coolant below the minimum
    AfterStart,         // within the first seconds after the engine started
    FuelCut,            // throttle closed above idle rpm
    ThrottleTransient,  // throttle moving fast, or just after it did
    AfrOutOfRange,      // outside the plausible range: a railed sensor
};
inline constexpr int SAMPLE_FILTER_COUNT = 8;

// The Spanish name of a filter, as the result lists it.
std::string_view filter_label(SampleFilter filter);

// A fast log's throttle noise between neighbouring samples would read as a fast change; over
// this span it does not, and a real stab of the pedal still does.
inline constexpr double TPS_RATE_WINDOW_SECONDS = 0.1;

struct FuelAnalysisOptions {
    // Each filter can be turned off; the two first reasons above always apply.
    bool filter_rpm = true;
    double min_rpm = 500.0;

    bool filter_coolant = true;
    double min_coolant = 70.0;  // °C

    // An engine start is the first sample above `cranking_rpm` after one at or below it (a log
    // that begins with the engine running has no start).
    bool filter_after_start = true;
    double cranking_rpm = 400.0;
    double after_start_seconds = 60.0;

    bool filter_fuel_cut = true;
    double closed_tps = 2.0;   // % at or below: throttle closed
    double idle_rpm = 1500.0;  // above it with the throttle closed: fuel cut

    // |ΔTPS ÷ Δt| above the limit, measured against the newest sample at least
    // TPS_RATE_WINDOW_SECONDS older (the previous one in a slow log), and the hold after it.
    bool filter_tps_rate = true;
    double max_tps_rate = 50.0;  // %/s
    double tps_hold_seconds = 0.5;

    bool filter_afr_range = true;
    double min_afr = 10.0;
    double max_afr = 20.0;

    // The AFR of sample i + lag belongs to the operating point of sample i.
    int lag_samples = 0;

    double min_hit_weight = 10.0;
    double authority_percent = 15.0;  // largest change of a cell, ± % of its value
};

// Throws DataError with a Spanish message for options that mean nothing (a negative lag, a
// minimum above its maximum, a limit that is not a number).
void check_options(const FuelAnalysisOptions& options);

enum class CellOutcome {
    Changed,     // proposed = mean correction
    Limited,     // changed, held at the authority limit
    Locked,      // the user locked it
    NoHits,      // no sample weighed on it
    TooFewHits,  // hit weight below the minimum
    NotFinite,   // its value is not a number; nothing to scale
};

// The Spanish reason shown for a cell.
std::string_view outcome_label(CellOutcome outcome);

inline bool is_changed(CellOutcome outcome) {
    return outcome == CellOutcome::Changed || outcome == CellOutcome::Limited;
}

struct CellProposal {
    double current = 0.0;
    double proposed = 0.0;         // current when left alone
    double change_percent = 0.0;   // (proposed − current) ÷ |current| × 100; 0 when left alone
    double hit_weight = 0.0;       // sum of the bilinear weights of its votes
    double mean_correction = 0.0;  // weighted mean vote, VE units; NaN without hits
    double spread = 0.0;           // weighted standard deviation of the votes, VE units
    CellOutcome outcome = CellOutcome::NoHits;
};

struct FuelProposal {
    int rows = 0;
    int cols = 0;
    Axis rpm;  // the VE table's axes and the options, so the result explains itself
    Axis load;
    std::optional<int> digits;  // the VE table's own, as RpmLoadTable::digits
    FuelAnalysisOptions options;
    std::vector<CellProposal> cells;  // row by row
    std::array<std::size_t, SAMPLE_FILTER_COUNT> rejected{};
    std::size_t samples = 0;
    std::size_t accepted = 0;

    const CellProposal& at(int row, int col) const { return cells[std::size_t(row) * cols + col]; }
    std::size_t rejected_by(SampleFilter filter) const { return rejected[std::size_t(filter)]; }
    // The proposed table, rows × cols.
    std::vector<std::vector<double>> proposed_values() const;
};

// The analysis. `locked[r][c]` true keeps that cell (missing rows or cells count as unlocked).
// Throws DataError for a table, target table or options that check_table / check_options refuse.
FuelProposal propose_fuel_table(const RpmLoadTable& ve, const AfrTarget& target,
                                std::span<const AnalysisSample> samples,
                                const FuelAnalysisOptions& options = {},
                                const std::vector<std::vector<bool>>& locked = {});

}  // namespace qz

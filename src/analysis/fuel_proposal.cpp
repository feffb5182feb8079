/*
 * Computes a proposed VE table from logged samples in two passes. The first walks the samples in
 * order, tracks engine starts and throttle movement, rejects a sample under one reason or spreads
 * its measured ÷ target ratio over the surrounding VE cells. The second turns the collected votes
 * of a cell into a mean, a spread and a limited proposal with an outcome. Table lookups share one
 * bin search, locate_near, which remembers its last position while a TableCursor lives. The checks
 * on tables and options run before either pass, since the later indexing and comparisons rely on
 * them.
 */
#include "analysis/fuel_proposal.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "text/clamp.h"
#include "text/errors.h"

namespace qz {

namespace {

// Also marks "has not happened yet" for the start and transient times below: a comparison with NaN
// is false, so those filters stay quiet until a real time is stored.
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

bool finite(double value) {
    return std::isfinite(value);
}

bool rises_strictly(const Axis& axis) {
    if (axis.bins.empty()) return false;
    for (std::size_t i = 0; i < axis.bins.size(); ++i) {
        if (!finite(axis.bins[i])) return false;
        if (i > 0 && !(axis.bins[i] > axis.bins[i - 1])) return false;
    }
    return true;
}

[[noreturn]] void refuse_options(std::string_view why) {
    throw DataError("Las opciones del análisis no son válidas: " + std::string(why));
}

// The weighted sums of one cell's votes (ratios measured ÷ target), taken about the cell's first
// vote: shifted so, the spread keeps its digits without a division per vote.
struct CellVotes {
    double weight = 0.0;
    double shift = 0.0;
    double sum = 0.0;
    double squares = 0.0;

    void add(double ratio, double w) {
        // Zero weight identifies the first vote, so callers must pass weights above zero. Votes
        // 1.1 and 1.2 at weight 0.5 each give shift 1.1, sum 0.05 and squares 0.005: mean 1.1 +
        // 0.05 = 1.15, deviation √(0.005 − 0.0025) = 0.05.
        if (weight == 0.0) shift = ratio;
        const double d = ratio - shift;
        weight += w;
        sum += w * d;
        squares += w * d * d;
    }
    // Divides by the weight, so it needs at least one vote; propose_fuel_table tests for that
    // first.
    double mean_ratio() const { return shift + sum / weight; }
    double ratio_deviation() const {
        const double mean = sum / weight;
        // Rounding can leave the variance a hair below zero when the votes agree; the floor keeps
        // sqrt from returning NaN.
        return std::sqrt(std::max(0.0, squares / weight - mean * mean));
    }
};

}  // namespace

namespace {

// locate(), starting from the pair of bins found last time: logged operating points move
// slowly, so the search is nearly always skipped.
AxisPoint locate_near(const std::vector<double>& bins, double value, int& hint) {
    const int n = int(bins.size());
    // A single bin gives lower = upper = 0 with fraction 0, so the cursor puts the full weight on
    // the lower entry and zero on its duplicate.
    if (n <= 1) return {};
    // Written as a negation so that a NaN also lands on the first bin instead of reaching the
    // search.
    if (!(value > bins.front())) return {0, 1, 0.0};
    if (value >= bins.back()) return {n - 2, n - 1, 1.0};
    int lower = hint;
    // The hint is used only if it is in range and its pair still encloses the value; the initial
    // −1 therefore forces a search.
    if (lower < 0 || lower >= n - 1 || !(bins[lower] <= value && value < bins[lower + 1])) {
        // upper_bound finds the first bin above the value, so the one before it is the last bin
        // not above it. For bins 1000, 2000, 3000 and value 2500 it finds index 2, lower becomes 1
        // and the fraction 500 ÷ 1000 = 0.5.
        lower = int(std::upper_bound(bins.begin(), bins.end(), value) - bins.begin()) - 1;
        hint = lower;
    }
    const double low = bins[lower];
    const double high = bins[lower + 1];
    double offset = value - low;
    double span = high - low;
    // Bins far apart overflow the differences; halved, they do not.
    if (!finite(span) || !finite(offset)) {
        offset = value / 2 - low / 2;
        span = high / 2 - low / 2;
    }
    return {lower, lower + 1, clamp(offset / span, 0.0, 1.0)};
}

// Where one table is looked up again and again.
struct TableCursor {
    // Held by reference: the table must outlive the cursor and its bins must not change while the
    // hints are in use.
    const RpmLoadTable& table;
    int rpm_hint = -1;
    int load_hint = -1;

    std::array<CellWeight, 4> weights(double rpm, double load) {
        const AxisPoint x = locate_near(table.rpm.bins, rpm, rpm_hint);
        const AxisPoint y = locate_near(table.load.bins, load, load_hint);
        return {{
            {y.lower, x.lower, (1.0 - y.fraction) * (1.0 - x.fraction)},
            {y.lower, x.upper, (1.0 - y.fraction) * x.fraction},
            {y.upper, x.lower, y.fraction * (1.0 - x.fraction)},
            {y.upper, x.upper, y.fraction * x.fraction},
        }};
    }

    double value(double rpm, double load) {
        double sum = 0.0;
        for (const CellWeight& cell : weights(rpm, load))
            if (cell.weight > 0.0) sum += cell.weight * table.values[cell.row][cell.col];
        return sum;
    }
};

}  // namespace

AxisPoint locate(const Axis& axis, double value) {
    int hint = -1;
    return locate_near(axis.bins, value, hint);
}

std::array<CellWeight, 4> bilinear_weights(const RpmLoadTable& table, double rpm, double load) {
    // A fresh cursor carries no hint, so a one-off call searches the bins anew; loops over many
    // points should keep a TableCursor.
    return TableCursor{table}.weights(rpm, load);
}

double interpolate(const RpmLoadTable& table, double rpm, double load) {
    return TableCursor{table}.value(rpm, load);
}

void check_table(const RpmLoadTable& table, std::string_view what) {
    const std::string name(what);
    // Only the axes and the shape are checked. A NaN cell value passes, and is dealt with later as
    // a NotFinite cell in the VE table or an InvalidData sample when it comes from the target.
    if (!rises_strictly(table.rpm) || !rises_strictly(table.load))
        throw DataError("La tabla " + name +
                        " no tiene ejes válidos: cada eje necesita valores numéricos crecientes");
    bool fits = table.values.size() == table.load.bins.size();
    for (const auto& row : table.values) fits = fits && row.size() == table.rpm.bins.size();
    if (!fits) throw DataError("La tabla " + name + " no coincide con el tamaño de sus ejes");
}

std::vector<AnalysisSample> analysis_samples(std::span<const Sample> samples, LoadChannel load) {
    std::vector<AnalysisSample> out;
    out.reserve(samples.size());
    for (const Sample& s : samples) {
        // Dropped samples leave no gap in the output, so a lag given in samples counts valid
        // samples only.
        if (!s.valid) continue;
        // A channel the source does not send is not a reading of zero.
        auto got = [&s](Channel c) { return s.has(c) ? field_of(s, c) : NOT_A_NUMBER; };
        out.push_back({s.timestamp, got(Channel::rpm),
                       got(load == LoadChannel::Tps ? Channel::tps : Channel::map),
                       got(Channel::afr), got(Channel::clt), got(Channel::tps)});
    }
    return out;
}

std::string_view filter_label(SampleFilter filter) {
    switch (filter) {
        case SampleFilter::InvalidData:
            return "Datos no válidos";
        case SampleFilter::NoLaggedAfr:
            return "Sin AFR tras el retardo";
        case SampleFilter::LowRpm:
            return "RPM bajo el mínimo";
        case SampleFilter::ColdEngine:
            return "Motor frío (refrigerante bajo el mínimo)";
        case SampleFilter::AfterStart:
            return "Primeros segundos tras el arranque";
        case SampleFilter::FuelCut:
            return "Corte de combustible (TPS cerrado sobre ralentí)";
        case SampleFilter::ThrottleTransient:
            return "TPS cambiando rápido (aceleración)";
        case SampleFilter::AfrOutOfRange:
            return "AFR fuera de rango (sonda saturada)";
    }
    return "";
}

std::string_view outcome_label(CellOutcome outcome) {
    switch (outcome) {
        case CellOutcome::Changed:
            return "Cambiada";
        case CellOutcome::Limited:
            return "Cambiada, limitada por la autoridad";
        case CellOutcome::Locked:
            return "Bloqueada";
        case CellOutcome::NoHits:
            return "Sin muestras";
        case CellOutcome::TooFewHits:
            return "Pocas muestras (peso bajo el mínimo)";
        case CellOutcome::NotFinite:
            return "Valor no numérico";
    }
    return "";
}

void check_options(const FuelAnalysisOptions& o) {
    // NaN has to be caught first: it would slip through the comparisons below, which are all false
    // for it.
    for (double limit : {o.min_rpm, o.min_coolant, o.cranking_rpm, o.after_start_seconds,
                         o.closed_tps, o.idle_rpm, o.max_tps_rate, o.tps_hold_seconds, o.min_afr,
                         o.max_afr, o.min_hit_weight, o.authority_percent})
        if (std::isnan(limit)) refuse_options("un límite no es un número");
    if (o.lag_samples < 0) refuse_options("el retardo no puede ser negativo");
    if (o.min_afr > o.max_afr) refuse_options("el AFR mínimo supera al máximo");
    if (o.authority_percent < 0) refuse_options("el límite de autoridad no puede ser negativo");
    if (o.min_hit_weight < 0) refuse_options("el peso mínimo no puede ser negativo");
    if (o.after_start_seconds < 0 || o.tps_hold_seconds < 0 || o.max_tps_rate < 0)
        refuse_options("un tiempo o un ritmo no puede ser negativo");
}

std::vector<std::vector<double>> FuelProposal::proposed_values() const {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(rows),
                                         std::vector<double>(static_cast<std::size_t>(cols)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out[r][c] = at(r, c).proposed;
    return out;
}

FuelProposal propose_fuel_table(const RpmLoadTable& ve, const AfrTarget& target,
                                std::span<const AnalysisSample> samples,
                                const FuelAnalysisOptions& o,
                                const std::vector<std::vector<bool>>& locked) {
    check_table(ve, "VE");
    if (target.table) check_table(*target.table, "objetivo");
    check_options(o);

    FuelProposal result;
    result.rows = int(ve.load.bins.size());
    result.cols = int(ve.rpm.bins.size());
    result.rpm = ve.rpm;
    result.load = ve.load;
    result.digits = ve.digits;
    result.options = o;
    result.samples = samples.size();
    // One entry per VE cell, row by row, the same layout as `cells` and FuelProposal::at.
    std::vector<CellVotes> votes(std::size_t(result.rows) * result.cols);

    const std::size_t n = samples.size();
    const std::size_t lag = std::size_t(o.lag_samples);
    // A channel is demanded only when an enabled filter reads it, so a log without coolant or
    // throttle can still be used with those filters off.
    const bool needs_time = o.filter_after_start || o.filter_tps_rate;
    const bool needs_tps = o.filter_fuel_cut || o.filter_tps_rate;

    TableCursor ve_cursor{ve};
    std::optional<TableCursor> target_cursor;
    // The target has its own axes and so its own hints. It is looked up with the sample's rpm and
    // load, so its load axis must be in the same unit as the VE table's.
    if (target.table) target_cursor.emplace(TableCursor{*target.table});

    // What the engine was doing, followed over every sample whatever becomes of it.
    bool rpm_seen = false;
    bool stopped = false;
    double start_time = NOT_A_NUMBER;
    std::deque<std::pair<double, double>> recent_tps;  // (time, tps)
    double transient_time = NOT_A_NUMBER;

    for (std::size_t i = 0; i < n; ++i) {
        const AnalysisSample& s = samples[i];

        if (o.filter_after_start && finite(s.rpm)) {
            const bool running = s.rpm > o.cranking_rpm;
            // With rpm 0, 200, 800 the start is at the 800 sample. A stall sets `stopped` again,
            // so a restart begins the waiting time afresh.
            if (running && rpm_seen && stopped) start_time = s.time;
            stopped = !running;
            rpm_seen = true;
        }
        if (o.filter_tps_rate && finite(s.tps) && finite(s.time)) {
            // Keep the newest earlier sample at least the window before this one as reference.
            while (recent_tps.size() >= 2 &&
                   (recent_tps[1].first <= s.time - TPS_RATE_WINDOW_SECONDS ||
                    recent_tps.size() > 256))
                recent_tps.pop_front();
            if (!recent_tps.empty()) {
                const double dt = s.time - recent_tps.front().first;
                // Compared without a division: a zero or backwards step in time judges nothing.
                if (dt > 0 && std::fabs(s.tps - recent_tps.front().second) > o.max_tps_rate * dt)
                    transient_time = s.time;
            }
            // Stored after the comparison, so that a sample is not its own reference.
            recent_tps.push_back({s.time, s.tps});
        }

        // Indexes the counters by the enum's number, so a new SampleFilter value also needs
        // SAMPLE_FILTER_COUNT raised. A rejected sample is followed by `continue`, which keeps
        // `samples` equal to `accepted` plus the rejections.
        auto reject = [&](SampleFilter why) { ++result.rejected[std::size_t(why)]; };

        bool valid = finite(s.rpm) && finite(s.load);
        valid = valid && (!needs_time || finite(s.time));
        valid = valid && (!o.filter_coolant || finite(s.clt));
        valid = valid && (!needs_tps || finite(s.tps));
        double afr = NOT_A_NUMBER;
        double afr_target = NOT_A_NUMBER;
        // Subtracting keeps the test free of overflow for a huge lag, where i + lag could wrap; n
        // − i is at least 1 inside the loop.
        const bool lagged_exists = lag < n - i;
        if (valid && lagged_exists) {
            // The ratio is paired with the earlier operating point: with a lag of 3, sample 10
            // supplies rpm and load and sample 13 the AFR.
            afr = samples[i + lag].afr;
            afr_target = target.table ? target_cursor->value(s.rpm, s.load) : target.value;
            valid = finite(afr) && afr > 0 && finite(afr_target) && afr_target > 0;
        }
        // A sample whose lag runs past the end has had no AFR check, so it can pass here and be
        // counted as NoLaggedAfr; with a bad rpm it counts as InvalidData instead.
        if (!valid) {
            reject(SampleFilter::InvalidData);
            continue;
        }
        if (!lagged_exists) {
            reject(SampleFilter::NoLaggedAfr);
            continue;
        }
        if (o.filter_rpm && s.rpm < o.min_rpm) {
            reject(SampleFilter::LowRpm);
            continue;
        }
        if (o.filter_coolant && s.clt < o.min_coolant) {
            reject(SampleFilter::ColdEngine);
            continue;
        }
        const double since_start = s.time - start_time;
        // The lower bound lets through samples stamped before the start, as when a log's clock
        // steps back.
        if (o.filter_after_start && since_start >= 0 && since_start < o.after_start_seconds) {
            reject(SampleFilter::AfterStart);
            continue;
        }
        // Both conditions are needed: a closed throttle at 900 rpm is ordinary idle and still
        // votes, while at 3000 rpm it is rejected with the default limits.
        if (o.filter_fuel_cut && s.tps <= o.closed_tps && s.rpm > o.idle_rpm) {
            reject(SampleFilter::FuelCut);
            continue;
        }
        const double since_transient = s.time - transient_time;
        // The sample that shows the fast change has 0 s elapsed, so it is rejected even with a
        // hold of zero.
        if (o.filter_tps_rate && since_transient >= 0 && since_transient <= o.tps_hold_seconds) {
            reject(SampleFilter::ThrottleTransient);
            continue;
        }
        if (o.filter_afr_range && (afr < o.min_afr || afr > o.max_afr)) {
            reject(SampleFilter::AfrOutOfRange);
            continue;
        }

        ++result.accepted;
        // Above 1 means leaner than wanted, which raises VE: 14.7 measured against 12.25 gives
        // 1.2, a vote for 20 % more.
        const double ratio = afr / afr_target;
        // The weights of one sample add up to 1. A point midway between four cells gives each
        // 0.25, so the default minimum of 10 takes 40 such samples, or 10 exactly on a cell.
        for (const CellWeight& cell : ve_cursor.weights(s.rpm, s.load))
            if (cell.weight > 0.0)
                votes[std::size_t(cell.row) * result.cols + cell.col].add(ratio, cell.weight);
    }

    result.cells.resize(votes.size());
    for (int r = 0; r < result.rows; ++r) {
        for (int c = 0; c < result.cols; ++c) {
            const CellVotes& v = votes[std::size_t(r) * result.cols + c];
            CellProposal& cell = result.cells[std::size_t(r) * result.cols + c];
            const double current = ve.values[r][c];
            cell.current = current;
            cell.proposed = current;
            cell.hit_weight = v.weight;
            if (v.weight > 0) {
                // Votes are kept as ratios and scaled by the cell's VE only here, so mean and
                // spread come out in VE units. The spread uses the absolute value to stay
                // non-negative.
                cell.mean_correction = current * v.mean_ratio();
                cell.spread = std::fabs(current) * v.ratio_deviation();
            } else {
                cell.mean_correction = NOT_A_NUMBER;
                cell.spread = NOT_A_NUMBER;
            }

            const bool is_locked =
                std::size_t(r) < locked.size() && std::size_t(c) < locked[r].size() && locked[r][c];
            // The order sets which reason is shown: a lock hides any other. Testing for no weight
            // separately from the minimum matters when that minimum is 0, since the NaN mean would
            // otherwise reach the clamp.
            if (is_locked) {
                cell.outcome = CellOutcome::Locked;
            } else if (!finite(current)) {
                cell.outcome = CellOutcome::NotFinite;
            } else if (v.weight <= 0) {
                cell.outcome = CellOutcome::NoHits;
            } else if (v.weight < o.min_hit_weight) {
                cell.outcome = CellOutcome::TooFewHits;
            } else {
                // A cell of 80 with 15 % authority has room 12. A mean ratio of 1.25 wants 100 and
                // is held at 92 as Limited; 1.05 wants 84 and passes as Changed, a change of 5 %.
                const double room = std::fabs(current) * o.authority_percent / 100.0;
                const double wanted = cell.mean_correction;
                const bool beyond = wanted > current + room || wanted < current - room;
                const double proposed = clamp(wanted, current - room, current + room);
                if (!finite(proposed)) {
                    // Only at the very top of the double range: nothing sensible to offer.
                    cell.outcome = CellOutcome::NotFinite;
                } else {
                    cell.proposed = proposed;
                    cell.outcome = beyond ? CellOutcome::Limited : CellOutcome::Changed;
                    // A zero cell stays zero, as correction and room both scale with it; the test
                    // avoids 0 ÷ 0 and leaves the percentage at 0.
                    if (current != 0)
                        cell.change_percent = (proposed - current) / std::fabs(current) * 100.0;
                }
            }
        }
    }
    return result;
}

}  // namespace qz

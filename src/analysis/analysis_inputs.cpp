/*
 * Turns the program's own maps and logs into the plain types that propose_fuel_table takes. A map
 * goes through analysis_table_from_map, which identifies its axes, turns falling ones round and
 * copies the cells to match; afr_target_from_map builds on that result and brings lambda cells to
 * air-fuel ratios. The two reversal flags stay with the table so that a result cell can be traced
 * back to its map cell. Log rows become samples one for one, with NaN standing for a reading that
 * is absent.
 */
#include "analysis/analysis_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "maps/operating_point.h"
#include "maps/table_operations.h"
#include "text/errors.h"
#include "text/number_format.h"

namespace qz {

namespace {

constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

// The bins rising, and whether they had to be turned round; nothing when they do not run one way.
std::optional<std::pair<Axis, bool>> rising_axis(const std::vector<double>& bins) {
    if (bins.empty()) return std::nullopt;
    // Tested before any comparison of bins, because a NaN at either end would make the direction
    // test below meaningless.
    for (double b : bins)
        if (!std::isfinite(b)) return std::nullopt;
    // The two end bins alone decide the direction, and the loop below then checks the rest. Bins
    // 100, 60, 20 come back as 20, 60, 100 with true; 20, 60, 60 is refused because equal bins
    // leave no span to interpolate over.
    const bool falling = bins.size() > 1 && bins.front() > bins.back();
    Axis axis{falling ? std::vector<double>(bins.rbegin(), bins.rend()) : bins};
    for (std::size_t i = 1; i < axis.bins.size(); ++i)
        if (!(axis.bins[i] > axis.bins[i - 1])) return std::nullopt;
    return std::pair{std::move(axis), falling};
}

}  // namespace

int AnalysisTable::map_row(int table_row) const {
    const int rows = static_cast<int>(table.load.bins.size());
    // With 16 reversed rows, table row 0 is map row 15 and table row 15 is map row 0. The formula
    // is its own inverse, which is why table_row can simply call it.
    return rows_reversed ? rows - 1 - table_row : table_row;
}

int AnalysisTable::map_col(int table_col) const {
    const int cols = static_cast<int>(table.rpm.bins.size());
    return cols_reversed ? cols - 1 - table_col : table_col;
}

AnalysisTable analysis_table_from_map(const MapData& map, std::string_view what) {
    const std::string name(what);
    if (!map.row_axis || !map.col_axis || axis_quantity(*map.col_axis) != AxisQuantity::rpm)
        throw DataError("El " + name +
                        " no tiene ejes de rpm y carga: ábrelo desde un tune con su definición "
                        "o un mapa con ejes.");
    AnalysisTable out;
    switch (axis_quantity(*map.row_axis)) {
        case AxisQuantity::map_kpa:
            out.load = LoadChannel::Map;
            break;
        case AxisQuantity::tps_percent:
            out.load = LoadChannel::Tps;
            break;
        default:
            throw DataError("El eje de carga del " + name + " no es MAP (kPa) ni TPS (%).");
    }
    const auto rpm = rising_axis(map.col_axis->values);
    const auto load = rising_axis(map.row_axis->values);
    if (!rpm || !load || static_cast<int>(rpm->first.bins.size()) != map.cols ||
        static_cast<int>(load->first.bins.size()) != map.rows)
        throw DataError("Los ejes del " + name + " no van en un solo sentido.");
    // Axes and flags must be set before the cells are copied: map_row and map_col read the bin
    // counts and the flags from `out`.
    out.table.rpm = rpm->first;
    out.table.load = load->first;
    out.cols_reversed = rpm->second;
    out.rows_reversed = load->second;
    out.table.digits = map.digits;
    out.table.values.assign(static_cast<std::size_t>(map.rows),
                            std::vector<double>(static_cast<std::size_t>(map.cols)));
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c)
            out.table.values[std::size_t(r)][std::size_t(c)] =
                map.values[std::size_t(out.map_row(r))][std::size_t(out.map_col(c))];
    check_table(out.table, what);
    return out;
}

AnalysisTable afr_target_from_map(const MapData& map, std::string_view what) {
    AnalysisTable target = analysis_table_from_map(map, what);
    const std::string name(what);
    std::string units = map.units;
    // Folds ASCII letters only, so the bytes of a λ pass through untouched. The error message
    // still quotes the units as the map spells them.
    for (char& c : units)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!units.empty() && units.find("afr") == std::string::npos &&
        units.find("lambda") == std::string::npos && units.find("λ") == std::string::npos &&
        units.find(":1") == std::string::npos)
        throw DataError("El " + name + " no es una tabla de AFR ni de lambda (unidades «" +
                        map.units + "»).");
    bool all_afr = true;
    bool all_lambda = true;
    for (const std::vector<double>& row : target.table.values)
        for (double v : row) {
            // A NaN cell fails both ranges, so a single one gets the table refused, as does a mix
            // of ratios and lambdas.
            all_afr = all_afr && v >= 6.0 && v <= 25.0;
            all_lambda = all_lambda && v >= 0.5 && v <= 1.6;
        }
    // The values decide the scale, not the units text. The ranges do not overlap and check_table
    // has ensured at least one cell, so both flags cannot be true; a lambda of 0.85 becomes 0.85 ×
    // 14.7 = 12.495.
    if (all_lambda)
        for (std::vector<double>& row : target.table.values)
            for (double& v : row) v = afr_from_lambda(v);
    else if (!all_afr)
        throw DataError("El " + name +
                        " no es una tabla de AFR ni de lambda: sus valores salen de 6–25 "
                        "(AFR) y de 0.5–1.6 (lambda).");
    return target;
}

int proposal_decimals(const MapData& map) {
    return table_decimals(map);
}

double round_to_decimals(double value, int decimals) {
    return text::round_decimal(value, decimals);
}

std::vector<AnalysisSample> analysis_samples_from_log(const LogData& log, LoadChannel load) {
    const auto rpm = log.channel_column(Channel::rpm);
    const auto load_column =
        log.channel_column(load == LoadChannel::Tps ? Channel::tps : Channel::map);
    const auto afr = log.channel_column(Channel::afr);
    // Lambda is looked up only when there is no AFR column at all. An empty cell in an existing
    // AFR column stays NaN and is not filled from lambda.
    const auto lambda = afr ? std::nullopt : log.find_column("lambda");
    const auto clt = log.channel_column(Channel::clt);
    const auto tps = log.channel_column(Channel::tps);
    auto cell = [&log](const std::optional<std::size_t>& column, std::size_t row) {
        if (!column) return NO_VALUE;
        return log.value(*column, row).value_or(NO_VALUE);
    };
    std::vector<AnalysisSample> out;
    out.reserve(log.rows());
    for (std::size_t row = 0; row < log.rows(); ++row) {
        // NaN times the stoichiometric ratio is still NaN, so a missing lambda reading does not
        // turn into a number.
        const double measured = afr ? cell(afr, row) : afr_from_lambda(cell(lambda, row));
        out.push_back({log.time[row], cell(rpm, row), cell(load_column, row), measured,
                       cell(clt, row), cell(tps, row)});
    }
    return out;
}

}  // namespace qz

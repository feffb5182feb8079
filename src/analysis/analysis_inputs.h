#pragma once
// What the fuel analysis needs, taken from the program's own data: a map with axes as the table
// to correct (or as a target), and an opened log as samples.

#include <string_view>
#include <vector>

#include "analysis/fuel_proposal.h"
#include "logs/log_file.h"
#include "maps/map_data.h"

namespace qz {

// A map as an analysis table. The analysis wants rising axes; a map whose axis falls is turned
// round here, and `map_row` / `map_col` turn a cell of the table back into the map's cell.
struct AnalysisTable {
    RpmLoadTable table;
    LoadChannel load = LoadChannel::Map;
    bool rows_reversed = false;
    bool cols_reversed = false;

    int map_row(int table_row) const;
    int map_col(int table_col) const;
    // The same turn both ways: a map cell's place in the table.
    int table_row(int map_row) const { return this->map_row(map_row); }
    int table_col(int map_col) const { return this->map_col(map_col); }
};

// Map `map` as a table on rpm columns and load rows (kPa or % TPS). DataError, in Spanish and
// naming `what` ("mapa A"), when the map has no such axes or its bins do not run one way.
AnalysisTable analysis_table_from_map(const MapData& map, std::string_view what);

// Map `map` as an air-fuel ratio target: a table on rpm and load (as above) whose cells are all
// air-fuel ratios (6 to 25) or all lambdas (0.5 to 1.6, turned into ratios), and whose units, when
// it has any, speak of either. Anything else (an ignition table in degrees, a VE table in %) is
// refused with a DataError naming `what`: read as ratios it would skew every proposal.
AnalysisTable afr_target_from_map(const MapData& map, std::string_view what);

// How many decimals a proposal for `map` is written with: the table's own resolution
// (table_decimals). Unrounded proposals would fill the table with long fractions no ECU stores.
int proposal_decimals(const MapData& map);
// `value` rounded to `decimals` places, as text::round_decimal.
double round_to_decimals(double value, int decimals);

// An opened log's rows as analysis samples: the standard channels found by their names, the AFR
// from a lambda column (× stoichiometric ratio of gasoline) when the log has no AFR column.
std::vector<AnalysisSample> analysis_samples_from_log(const LogData& log, LoadChannel load);

}  // namespace qz

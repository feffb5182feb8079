/*
 * Runs the fuel analysis dialog on map A and writes what the user accepts back through the map
 * editor. open() turns map A into a table with rising axes, offers the samples in memory and each
 * log as sources, adds map B as a target when it fits, and shows the dialog without blocking. An
 * accepted proposal goes back through the same axis mapping to map A's cells, and the dialog is
 * then given the changed table. The references taken by the constructor must outlive this object.
 */
#include "workspace/app/ve_analysis_launcher.h"

#include <QFileInfo>
#include <set>

#include "analysis/analysis_inputs.h"
#include "text/errors.h"
#include "text/number_format.h"
#include "widgets/fuel_analysis_dialog.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/maps/map_editor_tab.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

namespace {

// The cells of `analysis` that map A's locks cover, on the table's own (rising) axes.
std::vector<std::vector<bool>> locked_table_cells(const AnalysisTable& analysis,
                                                  const std::set<CellIndex>& locked) {
    const std::size_t rows = analysis.table.load.bins.size();
    const std::size_t cols = analysis.table.rpm.bins.size();
    // The locks use map A's own row and column order while the result is indexed by the table's,
    // so table_row() and table_col() translate each cell. If map A lists 16 loads from high to
    // low, its row 0 lands at table row 15. Locks outside the table are skipped, which keeps both
    // indexes in range.
    std::vector<std::vector<bool>> out(rows, std::vector<bool>(cols, false));
    for (const auto& [row, col] : locked)
        if (row >= 0 && col >= 0 && std::size_t(row) < rows && std::size_t(col) < cols)
            out[std::size_t(analysis.table_row(row))][std::size_t(analysis.table_col(col))] = true;
    return out;
}

}  // namespace

VeAnalysisLauncher::VeAnalysisLauncher(MapEditorTab& editor, const MapData& map_a,
                                       const MapData& map_b, TelemetrySession& session,
                                       StatusLines& lines, Dialogs& dialogs, QWidget& window)
    : QObject(&window),
      editor_(editor),
      map_a_(map_a),
      map_b_(map_b),
      session_(session),
      lines_(lines),
      dialogs_(dialogs),
      window_(window) {}

void VeAnalysisLauncher::open(const std::vector<ReviewedLog>& logs) {
    // The dialog deletes itself on close and the QPointer then turns null, so a later call builds
    // a new one with the logs of that moment. While a dialog is open, the logs passed in are not
    // looked at.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    AnalysisTable ve;
    try {
        ve = analysis_table_from_map(map_a_, "mapa A");
    } catch (const DataError& e) {
        dialogs_.show_error("Análisis no disponible", QString::fromUtf8(e.what()));
        return;
    }
    const LoadChannel load = ve.load;
    std::vector<AnalysisSource> sources;
    // Sources carry functions, so samples are read when one is called and not here. The memory
    // source takes the buffer as it is then; a log source shares ownership of its log, which
    // therefore stays alive as long as the function does.
    sources.push_back({"Muestras en memoria", [this, load] {
                           const std::vector<Sample> held = session_.samples().all();
                           return analysis_samples(held, load);
                       }});
    for (const ReviewedLog& reviewed : logs) {
        std::shared_ptr<const LogData> log = reviewed.log;
        sources.push_back({"Registro · " + QFileInfo(reviewed.file).fileName(),
                           [log, load] { return analysis_samples_from_log(*log, load); }});
    }
    std::vector<AnalysisTarget> targets;
    try {
        AnalysisTable target = afr_target_from_map(map_b_, "mapa B");
        // A target on the other load axis would be read at the wrong points.
        if (target.load == load)
            targets.push_back(
                {"Mapa B · " + QString::fromStdString(map_b_.name), std::move(target.table)});
    } catch (const DataError&) {  // map B is no AFR table with axes: the number target stays
    }
    auto* dialog = new FuelAnalysisDialog(ve.table, std::move(sources), std::move(targets),
                                          locked_table_cells(ve, editor_.locked_cells()), &window_);
    dialog->setObjectName("fuel_analysis_dialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    // ve is captured by value because the local is gone by the time the dialog emits. Its
    // map_row() and map_col() turn table cells back into map A's own order.
    connect(dialog, &FuelAnalysisDialog::proposal_accepted, this,
            [this, ve](const std::vector<ProposedCell>& cells) {
                std::vector<std::pair<CellIndex, double>> writes;
                writes.reserve(cells.size());
                // Values are rounded to the decimals that map A calls for: with one decimal, 63.27
                // is written as 63.3.
                const int decimals = proposal_decimals(map_a_);
                for (const ProposedCell& cell : cells)
                    writes.push_back({{ve.map_row(cell.row), ve.map_col(cell.col)},
                                      round_to_decimals(cell.value, decimals)});
                editor_.write_cells("Propuesta de VE", writes);
                lines_.set_status_text(
                    "PROPUESTA DE VE APLICADA · " +
                    QString::fromStdString(text::integer(std::int64_t(writes.size()))) +
                    (writes.size() == 1 ? " celda" : " celdas"));
                // The next run starts from the corrected table.
                try {
                    // This must come after write_cells(), so that the table is built from the
                    // changed map. If the map no longer gives a table, the dialog keeps the one it
                    // has.
                    const AnalysisTable now = analysis_table_from_map(map_a_, "mapa A");
                    if (dialog_)
                        dialog_->set_ve_table(now.table,
                                              locked_table_cells(now, editor_.locked_cells()));
                } catch (const DataError&) {
                }
            });
    dialog->show();
}

}  // namespace qz

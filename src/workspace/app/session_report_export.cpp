/*
 * Writes a PDF report of the recorded samples to a file the user picks. run() checks that there is
 * something to write, asks for the name, and only then copies the buffer and gathers maps, output
 * channels, profile, port and signature into one input for write_session_report(). The class holds
 * references only, so the objects given to the constructor must outlive it.
 */
#include "workspace/app/session_report_export.h"

#include <QFileInfo>

#include "reports/qt/session_report.h"
#include "text/errors.h"
#include "text/qt/qt_path.h"
#include "workspace/app/program_info.h"
#include "workspace/common/dialogs.h"
#include "workspace/common/status_lines.h"
#include "workspace/session/connection_bar.h"
#include "workspace/session/definition_state.h"
#include "workspace/session/telemetry_session.h"

namespace qz {

SessionReportExport::SessionReportExport(const TelemetrySession& session, const MapData& map_a,
                                         const MapData& map_b, const DefinitionState& definition,
                                         const ConnectionBar& connection, Dialogs& dialogs,
                                         StatusLines& lines)
    : session_(session),
      map_a_(map_a),
      map_b_(map_b),
      definition_(definition),
      connection_(connection),
      dialogs_(dialogs),
      lines_(lines) {}

void SessionReportExport::run() {
    if (session_.samples().size() == 0) {
        dialogs_.show_info("Sin datos", "No hay muestras para exportar.");
        return;
    }
    dialogs_.propose_name(dated_file_name("qz_informe", ".pdf"));
    const auto chosen = dialogs_.save_file(".pdf", {{"PDF", "*.pdf"}});
    // A cancelled dialog ends the run with no message.
    if (!chosen) return;
    // The buffer as it is when the dialog closes, copied under one hold of its lock.
    SampleBuffer::Session held = session_.samples().session();
    SessionReportInput input =
        session_report_input(APP_NAME + " " + VERSION, std::move(held.samples), map_a_, map_b_,
                             definition_.output_channels().get());
    // The samples were moved out of held above, but source is a separate member and still whole,
    // so it can be moved in its turn.
    input.source = std::move(held.source);
    input.profile = connection_.protocol();
    input.port = connection_.port();
    const auto& definition = definition_.definition();
    // With no definition loaded the signature is left empty and the report is still written.
    input.signature = definition ? QString::fromStdString(definition->signature()) : QString();
    try {
        write_session_report(to_fs_path(*chosen), input);
    } catch (const FileError& e) {
        dialogs_.show_error("No se pudo exportar", QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after a write that did not throw, so the status line never announces a file
    // that failed.
    lines_.set_status_text("INFORME EXPORTADO · " + QFileInfo(*chosen).fileName());
}

}  // namespace qz

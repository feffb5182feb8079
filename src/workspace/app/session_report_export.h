#pragma once
// "Exportar informe…": the multi-page PDF report of the samples in the buffer, with the profile,
// port, maps and definition they were read with.

namespace qz {

class ConnectionBar;
class DefinitionState;
class Dialogs;
class StatusLines;
class TelemetrySession;
struct MapData;

class SessionReportExport {
public:
    SessionReportExport(const TelemetrySession& session, const MapData& map_a, const MapData& map_b,
                        const DefinitionState& definition, const ConnectionBar& connection,
                        Dialogs& dialogs, StatusLines& lines);

    // Asks for the file and writes it; a box says why when there is nothing to write or the file
    // cannot be written.
    void run();

private:
    const TelemetrySession& session_;
    const MapData& map_a_;
    const MapData& map_b_;
    const DefinitionState& definition_;
    const ConnectionBar& connection_;
    Dialogs& dialogs_;
    StatusLines& lines_;
};

}  // namespace qz

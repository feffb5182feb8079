#pragma once
// The session report: a multi-page A4 PDF in Spanish that a tuner can hand to a customer. Page 1
// holds the session's header and the lowest, mean and highest value of every channel; the next
// page the graphs of engine speed, manifold pressure, air-fuel ratio, throttle and coolant over
// time; then map A as a colored table, and the cells where map B differs. Every page carries its
// number. The pages are built as scenes (points on the page, origin top left) and painted with the
// window's own painter, so text stays text that a viewer can select and search.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "definitions/output_channels.h"
#include "maps/map_data.h"
#include "telemetry/sample.h"
#include "telemetry/sample_buffer.h"
#include "widgets/scene.h"

namespace qz {

// The bins of one side of map A and what they measure; every part may be left empty.
struct ReportAxis {
    std::string name;   // "RPM"
    std::string units;  // "rpm"
    std::vector<double> values;
};

// A definition link's output channel, as the samples' `extra` values hold it, by index.
struct ReportChannel {
    QString title;
    QString unit;
    std::optional<int> decimals;  // its resolution; none: the finer one its values use
};

struct SessionReportInput {
    QString program;      // "QZ MOTOR GARAGE 0.1.0"
    QString exported_at;  // local date and time of the export, "2026-12-17 04:25"
    // Where the samples come from. A replay is named by its file and the time it was recorded,
    // never by a port; a live source's own profile and port stand before `profile` and `port`.
    SampleSource source;
    QString profile;              // the protocol profile's name
    QString port;                 // the serial port, or empty when none was chosen
    QString signature;            // the loaded definition's signature, or empty when none is loaded
    std::vector<Sample> samples;  // the session, oldest first
    std::vector<ReportChannel> extra_channels;  // names for Sample::extra, in its order
    const MapData* map_a = nullptr;             // no map: no map page
    std::optional<ReportAxis> row_axis;         // map A's bins down its rows, when it has them
    std::optional<ReportAxis> col_axis;         // … and across its columns
    const MapData* map_b = nullptr;             // compared with map A when given
};

// The report's input from the session's parts: `program` and the export time now, the samples,
// map A with its axes, map B, and names for the samples' extra values from `channels` (none
// without a definition). The profile, port and signature are left for the caller.
SessionReportInput session_report_input(const QString& program, std::vector<Sample> samples,
                                        const MapData& map_a, const MapData& map_b,
                                        const OutputChannelDefinition* channels);

// A4 in points.
inline constexpr double REPORT_PAGE_WIDTH = 595.0;
inline constexpr double REPORT_PAGE_HEIGHT = 842.0;

// Where the graphs stand on their page, in points.
Box session_report_graph_area();

struct SessionReportPages {
    std::vector<Scene> pages;    // every page in order, page numbers included
    std::size_t graph_page = 0;  // the index of the page with the graphs
};
SessionReportPages session_report_pages(const SessionReportInput& input);

// The pages as a PDF file's bytes.
QByteArray session_report_pdf(const SessionReportInput& input);

// Writes session_report_pdf(input) to `path`, creating or replacing it whole; a failure leaves an
// existing file as it was and throws FileError with the system's message.
void write_session_report(const std::filesystem::path& path, const SessionReportInput& input);

}  // namespace qz

#pragma once
// The live telemetry graph as a pure function of the recent samples and the surface size: the
// rate line's text and the picture (four grid lines, three curves, by default rpm, afr and map in
// fixed ranges, the legend), or the waiting text while fewer than two samples have a finite time
// stamp.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/sample.h"
#include "widgets/palette.h"
#include "widgets/scene.h"

namespace qz {

// The graph looks at no more than this many of the newest samples.
inline constexpr std::size_t LIVE_GRAPH_SAMPLES = 100;

struct LiveGraph {
    Scene scene;
    std::string rate_text;  // for the rate line above the graph
};

// One curve: a standard channel, or a definition channel by its place in Sample::extra. A curve
// with `low` not below `high` takes its range from the samples it draws.
struct GraphCurve {
    std::string legend;
    Color color;
    double low = 0.0;
    double high = 0.0;
    std::optional<Channel> channel;
    // Without a standard channel: the named channel of that source (SampleChannels).
    std::optional<std::string> extra;
    std::string source;
};

// RPM, AFR and MAP in their fixed ranges.
const std::vector<GraphCurve>& default_graph_curves();

// How the user wants the graph: fixed ranges or each curve spanning what the window shows, and
// the last LIVE_GRAPH_SAMPLES samples or the last `seconds` of them.
struct GraphView {
    bool auto_scale = false;
    double seconds = 0.0;     // 0: the last LIVE_GRAPH_SAMPLES samples
    bool show_scale = false;  // each legend followed by the curve's range ("500–2500")
    bool operator==(const GraphView&) const = default;
};

// The time windows offered besides the last LIVE_GRAPH_SAMPLES samples, in seconds.
inline constexpr double GRAPH_WINDOWS[] = {10.0, 30.0, 60.0};

// `recent` is the tail of the sample buffer, oldest first. Without a time window it is cut to
// its last LIVE_GRAPH_SAMPLES; with one, to the samples at most `seconds` older than the newest.
// Of those, the samples with a finite time stamp form the window. width and height are taken as
// at least 1. A field that is not a number draws on the bottom line.
LiveGraph live_graph(std::span<const Sample> recent, double width, double height,
                     std::span<const GraphCurve> curves = default_graph_curves(),
                     const GraphView& view = {});

// A range end as the legend shows it: whole values without a point, others with one decimal.
std::string graph_scale_text(double value);

}  // namespace qz

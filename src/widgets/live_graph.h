#pragma once
// The live telemetry graph as a pure function of the recent samples and the surface size: the
// rate line's text and the picture (four grid lines, the rpm, afr and map curves in fixed ranges,
// the legend), or the waiting text while fewer than two samples have a finite time stamp.

#include <cstddef>
#include <span>
#include <string>

#include "telemetry/sample.h"
#include "widgets/scene.h"

namespace qz {

// The graph looks at no more than this many of the newest samples.
inline constexpr std::size_t LIVE_GRAPH_SAMPLES = 100;

struct LiveGraph {
    Scene scene;
    std::string rate_text;  // for the rate line above the graph
};

// `recent` is the tail of the sample buffer, oldest first (the caller copies the last
// LIVE_GRAPH_SAMPLES under the buffer lock; a longer span is cut to its last
// LIVE_GRAPH_SAMPLES). Of those, the samples with a finite time stamp form the window. width and
// height are taken as at least 1. A field that is not a number draws on the bottom line.
LiveGraph live_graph(std::span<const Sample> recent, double width, double height);

}  // namespace qz

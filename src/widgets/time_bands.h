#pragma once
// Channels over time as stacked bands on one shared time axis: each band scales its channel
// between the lowest and highest reading it holds, names the channel with its unit and range, and
// the axis below the last band counts minutes and seconds from the first sample. A pure builder,
// like the window's graphs, so a report draws it with the same painter.

#include <span>
#include <string>
#include <vector>

#include "telemetry/sample.h"
#include "widgets/scene.h"

namespace qz {

struct TimeBand {
    Channel channel;
    std::string title;  // "RPM"
    std::string unit;   // "rpm"
    Color color;
};

// Engine speed, manifold pressure, air-fuel ratio, throttle and coolant, each with its title,
// unit and color from the channel table.
std::vector<TimeBand> standard_time_bands();

// Where band k's curve is drawn inside a width × height picture of `count` bands.
std::vector<Box> time_band_plot_boxes(std::size_t count, double width, double height);

// The whole picture. A sample stands at its time stamp; samples without a finite stamp, or that
// did not deliver a band's channel, or whose reading is no number, leave a gap in that band, and
// so does a pause of more than TIME_BAND_GAP seconds. A reading that stands alone is a dot. A
// band whose channel never arrived says so instead.
inline constexpr double TIME_BAND_GAP = 5.0;
Scene time_bands_scene(std::span<const Sample> samples, std::span<const TimeBand> bands,
                       double width, double height);

// An elapsed time as the axis writes it: "0:00", "2:05", "1:02:05" (whole seconds).
std::string elapsed_text(double seconds);

}  // namespace qz
